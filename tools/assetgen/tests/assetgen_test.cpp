// The committed text assets are exactly what the generator writes today: a change to the
// drawing code without regenerating (or a hand edit of an asset) fails here.

#include "assetgen.h"
#include "court_figures.h"

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace dravel::assetgen {
namespace {

const QString kAssets = QStringLiteral(DRAVEL_SOURCE_DIR "/assets");

void ensureApp() {
    if (QGuiApplication::instance() == nullptr) {
        // QGuiApplication keeps references to argc and argv, so they are static and outlive this
        // call; the application itself is never deleted and serves the later tests too.
        static int argc = 1;
        static char name[] = "assetgen_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}

TEST(AssetGenerator, CommittedTextAssetsAreCurrent) {
    ensureApp();
    const GeneratedFiles files = textAssets(kAssets);
    EXPECT_EQ(files.size(), 52u + 16u + 2u + 1u + 3u);
    QStringList stale;
    // Differences are collected before the check, so one failing run names each outdated file; a
    // file that cannot be opened counts as outdated too.
    for (const GeneratedFile& file : files) {
        QFile committed(kAssets + '/' + file.path);
        if (!committed.open(QIODevice::ReadOnly) || committed.readAll() != file.bytes)
            stale << file.path;
    }
    EXPECT_TRUE(stale.isEmpty()) << "regenerate with dravel-assetgen; stale: "
                                 << stale.join(", ").toStdString();
}

TEST(AssetGenerator, GenerationIsRepeatable) {
    ensureApp();
    const GeneratedFiles first = textAssets(kAssets);
    const GeneratedFiles second = textAssets(kAssets);
    // Must stop the test on a mismatch, because the loop below indexes second by the size of
    // first.
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].bytes, second[i].bytes) << first[i].path.toStdString();
}

TEST(AssetGenerator, EveryDrawingParses) {
    ensureApp();
    for (const GeneratedFile& file : textAssets(kAssets)) {
        if (!file.path.endsWith(".svg")) continue;
        QSvgRenderer renderer(file.bytes);
        EXPECT_TRUE(renderer.isValid()) << file.path.toStdString();
    }
}

TEST(AssetGenerator, CommittedAtlasMatchesTheLayout) {
    ensureApp();
    // Only the size of the committed image is compared with the layout, not its pixels.
    EXPECT_EQ(QImageReader(kAssets + "/images/deck.png").size(), atlasSize());
    for (const AtlasFrame& frame : atlasLayout()) {
        if (frame.name == "shadow") continue;
        // Every frame but the shadow must be 76 by 61 units times the scale; a scale of 2 would
        // give 152 by 122 pixels.
        EXPECT_EQ(frame.rect.size(), QSize(76 * kAtlasScale, 61 * kAtlasScale))
            << frame.name.toStdString();
    }
}

} // namespace
} // namespace dravel::assetgen
