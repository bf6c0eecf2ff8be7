// The committed assets folder: found by the resolver, complete, and loadable by the loaders.

#include "art/app_fonts.h"
#include "art/asset_resolver.h"
#include "art/card_art_utils.h"
#include "art_fixture.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImageReader>

namespace dravel {
namespace {

// Runs the loaders on the assets folder of the source tree. The fixed ratio of 1 keeps the
// expected bitmap sizes independent of the screen.
class ShippedAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureGuiApp();
        AssetResolver::setRoot(QStringLiteral(DRAVEL_SOURCE_DIR "/assets"));
        CardArt::setPixelRatio(1);
    }
    void TearDown() override {
        AssetResolver::setRoot({});
        CardArt::setPixelRatio(0);
    }
};

TEST(AssetResolverTest, FindsTheAssetsFolderWithoutOverride) {
    testing::ensureGuiApp();
    // Drops any override first, since root() would return it without searching.
    AssetResolver::setRoot({});
    const QString root = AssetResolver::root();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_TRUE(QFile::exists(root + "/deck.json"));
    EXPECT_EQ(AssetResolver::path("images/deck.png"), root + "/images/deck.png");
}

TEST(AssetResolverTest, AnOverrideWinsAndCanBeCleared) {
    // The folder need not exist or hold deck.json: setRoot only cleans the path, which folds
    // "somewhere/.." away.
    AssetResolver::setRoot("/tmp/somewhere/../elsewhere");
    EXPECT_EQ(AssetResolver::root(), "/tmp/elsewhere");
    AssetResolver::setRoot({});
    EXPECT_NE(AssetResolver::root(), "/tmp/elsewhere");
}

TEST_F(ShippedAssets, BothLanguagesLoadCompletely) {
    for (const char* locale : {"en", "ru"}) {
        const SpriteMap art = loadDeckArt(QLocale(locale));
        EXPECT_EQ(art.size(), 54) << locale;
        // The face is 100.8 × 154.8 units at the default scale, rounded up to whole pixels; the
        // body is 108 × 162.
        EXPECT_EQ(art["12h"].image.size(), QSize(101, 155));
        EXPECT_EQ(art["back"].image.size(), QSize(108, 162));
    }
}

TEST_F(ShippedAssets, EnglishAndRussianCourtsDiffer) {
    const SpriteMap english = loadDeckArt(QLocale("en"));
    const SpriteMap russian = loadDeckArt(QLocale("ru"));
    // The king's letter is the same shape in both alphabets (K, К); the others differ.
    for (const char* key : {"11s", "12h", "14c"})
        EXPECT_NE(english[key].image, russian[key].image) << key;
    // Both languages read these from the same files, so the bitmaps must match pixel for pixel.
    for (const char* key : {"7s", "10h", "cover", "back"})
        EXPECT_EQ(english[key].image, russian[key].image) << key;
}

TEST_F(ShippedAssets, AtlasHasTheShadowAndTwelveCourtFigures) {
    const SpriteMap sprites = loadDeckSprites();
    ASSERT_TRUE(sprites.contains("shadow"));
    for (const char* suit : {"s", "c", "d", "h"}) {
        for (int rank = 11; rank <= 13; ++rank) {
            const QString key = QString::number(rank) + suit;
            ASSERT_TRUE(sprites.contains(key)) << key.toStdString();
            const QSizeF size = sprites[key].sourceSize();
            // Compares the shape, about 1.246 to 1, and not the size, so an atlas drawn at another
            // resolution still passes.
            EXPECT_NEAR(size.width() / size.height(), 76.0 / 61.0, 0.01) << key.toStdString();
        }
    }
}

TEST_F(ShippedAssets, ImagesHaveTheirSizes) {
    EXPECT_EQ(QImageReader(AssetResolver::path("logo/logo.png")).size(), QSize(1280, 463));
    // An unreadable file gives the invalid size -1 × -1, which passes as square; the minimum of
    // 512 is what catches it.
    const QSize icon = QImageReader(AssetResolver::path("icon/dravel_splash_icon.png")).size();
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_GE(icon.width(), 512);
    for (const char* sound : {"audio/move.mp3", "audio/shuffle.mp3", "audio/alert.mp3"}) {
        QFile file(AssetResolver::path(sound));
        EXPECT_TRUE(file.exists()) << sound;
        // The lower bound catches empty or stub files, the upper one (30720 bytes) keeps the
        // sounds small.
        EXPECT_GT(file.size(), 1000) << sound;
        EXPECT_LT(file.size(), 30 * 1024) << sound;
    }
}

TEST_F(ShippedAssets, FontFamiliesCoverLatinAndCyrillic) {
    // Has to run before the fonts below are looked up, as it installs the substitutions.
    EXPECT_TRUE(registerAppFonts().isEmpty());
    for (const QString& family : {kBodyFontFamily, kDisplayFontFamily}) {
        const QFont font(family);
        // QFontInfo tells the family really matched, not the one asked for. If the alias itself
        // comes back, it was not replaced.
        const QString real = QFontInfo(font).family();
        EXPECT_NE(real, family) << "no substitution for " << family.toStdString();
        // Asked of the real family, because the font database does not list the alias as a family
        // of its own.
        const auto systems = QFontDatabase::writingSystems(real);
        EXPECT_TRUE(systems.contains(QFontDatabase::Latin)) << real.toStdString();
        EXPECT_TRUE(systems.contains(QFontDatabase::Cyrillic)) << real.toStdString();
    }
}

} // namespace
} // namespace dravel
