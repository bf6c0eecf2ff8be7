/*
 * Turns asset names into paths below one root folder, which is either an explicit override or the
 * first candidate place that passes isAssetsFolder. Override and search result are kept in
 * separate statics, so setting and clearing an override leaves a folder found earlier in place.
 */
#include "art/asset_resolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dravel {
namespace {

QString& overrideRoot() {
    static QString root;
    return root;
}

QString cleaned(const QString& folder) {
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString search() {
    const QString fromEnvironment = qEnvironmentVariable("DRAVEL_ASSETS");
    if (!fromEnvironment.isEmpty() && AssetResolver::isAssetsFolder(fromEnvironment))
        return cleaned(fromEnvironment);

    // The executable's folder is known only once the application object exists.
    if (QCoreApplication::instance() != nullptr) {
        QDir dir(QCoreApplication::applicationDirPath());
        // From /p/build/app/bin the fourth pass reaches /p/assets; the fifth is the last.
        for (int level = 0; level < 5; ++level) {
            if (AssetResolver::isAssetsFolder(dir.filePath("assets")))
                return cleaned(dir.filePath("assets"));
            if (!dir.cdUp()) break;
        }
        const QString installed =
            QCoreApplication::applicationDirPath() + "/../share/dravel/assets";
        if (AssetResolver::isAssetsFolder(installed)) return cleaned(installed);
    }
#ifdef DRAVEL_SOURCE_ASSETS
    if (AssetResolver::isAssetsFolder(QStringLiteral(DRAVEL_SOURCE_ASSETS)))
        return cleaned(QStringLiteral(DRAVEL_SOURCE_ASSETS));
#endif
    return {};
}

} // namespace

QString AssetResolver::root() {
    if (!overrideRoot().isEmpty()) return overrideRoot();
    // Cached once found; a failed search is repeated, since it may have run before the
    // application object (and with it the executable's folder) existed.
    static QString found;
    if (found.isEmpty()) found = search();
    return found;
}

QString AssetResolver::path(const QString& relative) {
    return root() + '/' + relative;
}

void AssetResolver::setRoot(const QString& folder) {
    // A relative folder is made absolute here, so a later change of the working directory does not
    // move the root.
    overrideRoot() = folder.isEmpty() ? QString() : cleaned(folder);
}

bool AssetResolver::isAssetsFolder(const QString& folder) {
    return QFileInfo(folder + "/deck.json").isFile();
}

} // namespace dravel
