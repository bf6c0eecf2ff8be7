// dravel-assetgen: writes the game's generated assets into an assets folder.
//
//   dravel-assetgen [--assets DIR] [--only drawings|atlas|images|audio]
//
// DIR defaults to the source tree's assets/. Fonts are read from DIR/fonts.

#include "assetgen.h"
#include "audio.h"
#include "branding.h"
#include "court_figures.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <exception>

using namespace dravel::assetgen;

int main(int argc, char** argv) {
    // Has to happen before the QGuiApplication is built, which picks its platform plugin from this
    // variable. The default lets the tool run without a display; a value already set in the
    // environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Writes Dravel's generated assets.");
    parser.addHelpOption();
    parser.addOption({"assets", "The assets folder to write into.", "dir", DRAVEL_SOURCE_ASSETS});
    parser.addOption({"only", "Only one group: drawings, atlas, images or audio.", "group"});
    parser.process(app);

    const QString dir = QDir(parser.value("assets")).absolutePath();
    const QString only = parser.value("only");
    // A misspelt group would match none of the blocks below and end in apparent success, so it is
    // rejected here with exit code 2, apart from the 1 used for failures while generating.
    if (!only.isEmpty() && !QStringList{"drawings", "atlas", "images", "audio"}.contains(only)) {
        std::fprintf(stderr, "dravel-assetgen: unknown group \"%s\"\n", qPrintable(only));
        return 2;
    }
    // With no --only every group is wanted, so a plain run goes through all the blocks in order.
    auto wanted = [&](const char* group) { return only.isEmpty() || only == group; };
    try {
        // The atlas group writes the text files too, because deck.json holds the frame positions
        // inside deck.png and the two must come from the same layout.
        if (wanted("drawings") || wanted("atlas")) {
            writeFiles(dir, textAssets(dir));
            std::printf("drawings, deck.json, icon and logo SVGs, desktop entry written to %s\n",
                        qPrintable(dir));
        }
        if (wanted("atlas")) {
            QDir().mkpath(dir + "/images");
            // QImage::save() reports failure by returning false, so it is turned into an exception
            // to reach the common handler below.
            if (!atlasImage().save(dir + "/images/deck.png", "PNG", 9))
                throw std::runtime_error("cannot write images/deck.png");
            std::printf("images/deck.png written\n");
        }
        if (wanted("images")) {
            const GeneratedFiles text = textAssets(dir);
            // Looks a file up by its path relative to the assets folder. A path that textAssets()
            // does not produce throws and ends the run, instead of rasterising empty data.
            auto svgOf = [&](const QString& path) {
                for (const GeneratedFile& f : text)
                    if (f.path == path) return f.bytes;
                throw std::runtime_error("no " + path.toStdString());
            };
            // The SVGs are written from the same list that the PNGs are drawn from, so both show
            // the same drawing even when only this group runs.
            writeFiles(dir, text);
            QDir().mkpath(dir + "/icon");
            QDir().mkpath(dir + "/logo");
            if (!rasterise(svgOf("icon/dravel.svg"), QSize(768, 768))
                     .save(dir + "/icon/dravel_splash_icon.png", "PNG", 9) ||
                !rasterise(svgOf("logo/logo.svg"), QSize(1280, 463))
                     .save(dir + "/logo/logo.png", "PNG", 9))
                throw std::runtime_error("cannot write the icon or the logo");
            std::printf("icon/dravel_splash_icon.png and logo/logo.png written\n");
        }
        if (wanted("audio")) {
            // Holds the intermediate WAV files. Its destructor removes the folder at the end of
            // this block, also when an encoding throws, so just the MP3s go into the assets
            // folder.
            QTemporaryDir work;
            QDir().mkpath(dir + "/audio");
            const std::pair<const char*, Samples> sounds[] = {
                {"move", moveSound()}, {"shuffle", shuffleSound()}, {"alert", alertSound()}};
            for (const auto& [name, samples] : sounds) {
                const QString wav = work.filePath(QString(name) + ".wav");
                writeFiles(work.path(), {{QString(name) + ".wav", wavFile(samples)}});
                encodeMp3(wav, dir + "/audio/" + name + ".mp3");
                std::printf("audio/%s.mp3 written\n", name);
            }
        }
    } catch (const std::exception& error) {
        // Files written before the failure stay in place, so the assets folder may hold a mix of
        // new and old output.
        std::fprintf(stderr, "dravel-assetgen: %s\n", error.what());
        return 1;
    }
    return 0;
}
