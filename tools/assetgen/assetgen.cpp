/*
 * Collects the generated text assets in memory as pairs of relative path and bytes, then writes
 * such a list below a folder. Building and writing are separate, so a caller can inspect the bytes
 * without touching the disk. textAssets() reads both fonts from the assets folder.
 */
#include "assetgen.h"

#include "branding.h"
#include "card_faces.h"
#include "court_figures.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

namespace dravel::assetgen {

QString indexFontFile() {
    return QStringLiteral("fonts/PTS75F.ttf");
}
QString displayFontFile() {
    return QStringLiteral("fonts/Play-Bold.ttf");
}

GeneratedFiles textAssets(const QString& assetsDir) {
    const GlyphFont indexFont(assetsDir + '/' + indexFontFile());
    GeneratedFiles files = cardDrawings(indexFont);
    files.push_back({QStringLiteral("deck.json"), atlasJson()});
    files.push_back({QStringLiteral("icon/dravel.svg"), appIconSvg()});
    files.push_back(
        {QStringLiteral("logo/logo.svg"), logoSvg(GlyphFont(assetsDir + '/' + displayFontFile()))});
    files.push_back({QStringLiteral("desktop/dravel.desktop"), desktopEntry()});
    return files;
}

void writeFiles(const QString& outDir, const GeneratedFiles& files) {
    for (const GeneratedFile& file : files) {
        const QString path = outDir + '/' + file.path;
        QDir().mkpath(QFileInfo(path).path());
        QSaveFile out(path);
        // The commit must come last: QSaveFile replaces the target only then, so a failed or short
        // write leaves an existing file as it was.
        if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() ||
            !out.commit())
            throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                     out.errorString().toStdString());
    }
}

} // namespace dravel::assetgen
