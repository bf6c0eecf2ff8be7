// Card art: which file each face comes from, raster sizes and placement, all-or-nothing loads.

#include "art/card_art_utils.h"
#include "art_fixture.h"

#include <QSvgRenderer>
#include <cmath>

namespace dravel {
namespace {

using testing::ArtFolder;
using testing::centreColour;
using testing::solidSvg;

// The colour tells the folder: writeDeck paints top-level files in kTop and those in cards_en/ in
// kEnglish, so a centre pixel shows which file a face came from.
const QColor kTop(200, 0, 0);
const QColor kEnglish(0, 0, 200);

TEST(CardFaceAsset, PicksTheFileByRankAndLanguage) {
    struct Case {
        int rank;
        const char* suit;
        const char* locale;
        const char* file;
    };
    // Ukrainian is written in Cyrillic too but still takes the English faces, as does the "C"
    // locale: only Russian is special. The numbered ranks 2, 7 and 10 stay at the top level.
    const Case cases[] = {
        {12, "h", "en_US", "cards_en/12h.svg"},
        {10, "h", "en_US", "10h.svg"},
        {12, "h", "ru_RU", "12h.svg"},
        {14, "s", "ru", "14s.svg"},
        {11, "c", "de_DE", "cards_en/11c.svg"},
        {14, "d", "uk_UA", "cards_en/14d.svg"},
        {13, "s", "C", "cards_en/13s.svg"},
        {7, "s", "en", "7s.svg"},
        {2, "d", "fr", "2d.svg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cardFaceAsset(c.rank, c.suit, QLocale(c.locale)).toStdString(), c.file)
            << c.rank << c.suit << " " << c.locale;
}

TEST(SuitLetter, FollowsTheSuitCoding) {
    EXPECT_EQ(suitLetter(1), "s");
    EXPECT_EQ(suitLetter(2), "c");
    EXPECT_EQ(suitLetter(3), "d");
    EXPECT_EQ(suitLetter(4), "h");
    // 0 and 5 lie just outside the valid range at either end.
    EXPECT_TRUE(suitLetter(0).isEmpty());
    EXPECT_TRUE(suitLetter(5).isEmpty());
}

class DeckArtTest : public ArtFolder {};

TEST_F(DeckArtTest, EnglishTakesCourtsAndAcesFromTheEnglishFolder) {
    writeDeck(kTop, kEnglish);
    const SpriteMap art = loadDeckArt(QLocale("en_GB"));
    ASSERT_EQ(art.size(), 54);
    EXPECT_EQ(centreColour(art["12h"].image), kEnglish);
    EXPECT_EQ(centreColour(art["14s"].image), kEnglish);
    EXPECT_EQ(centreColour(art["11c"].image), kEnglish);
    EXPECT_EQ(centreColour(art["10h"].image), kTop);
    EXPECT_EQ(centreColour(art["2d"].image), kTop);
    EXPECT_EQ(centreColour(art["cover"].image), kTop);
}

TEST_F(DeckArtTest, RussianTakesEveryFaceFromTheTopLevel) {
    writeDeck(kTop, kEnglish);
    const SpriteMap art = loadDeckArt(QLocale("ru_RU"));
    ASSERT_EQ(art.size(), 54);
    // Goes through the whole map, so a single face wrongly taken from cards_en/ would show up in
    // kEnglish.
    for (auto it = art.cbegin(); it != art.cend(); ++it)
        EXPECT_EQ(centreColour(it->image), kTop) << it.key().toStdString();
}

TEST_F(DeckArtTest, KeysUseDecimalRanksAndSuitLetters) {
    writeDeck(kTop, kEnglish);
    const SpriteMap art = loadDeckArt(QLocale("en"));
    for (const char* key : {"2s", "7s", "10d", "14h", "13c", "back", "cover"})
        EXPECT_TRUE(art.contains(key)) << key;
    // Ranks are written without a leading zero, so the table must ask for "7s".
    EXPECT_FALSE(art.contains("07s"));
}

TEST_F(DeckArtTest, RasterSizesFollowThePixelRatioCappedAtThree) {
    write("face.svg", solidSvg(84, 129, kTop));
    struct Case {
        double ratio;
        QSize face;
        QSize body;
    };
    // At ratio 3 the face is 302.4 × 464.4 pixels, rounded up to 303 × 465; at 1.5 it is 151.2 ×
    // 232.2, so 152 × 233. Ratio 4 is capped and repeats the row for 3, and NaN counts as 1.
    const Case cases[] = {
        {4, {303, 465}, {324, 486}},
        {3, {303, 465}, {324, 486}},
        {2, {202, 310}, {216, 324}},
        {1.5, {152, 233}, {162, 243}},
        {1, {101, 155}, {108, 162}},
        {0, {101, 155}, {108, 162}}, // 0 means the screen's ratio: 1 on the offscreen platform
        {std::nan(""), {101, 155}, {108, 162}},
    };
    for (const Case& c : cases) {
        CardArt::setPixelRatio(c.ratio);
        EXPECT_EQ(CardArt::load("face.svg", faceSize()).image.size(), c.face) << c.ratio;
        // The face drawing serves for the body too: the bitmap's size follows the requested size,
        // not the shape of the drawing.
        EXPECT_EQ(CardArt::load("face.svg", bodySize()).image.size(), c.body) << c.ratio;
    }
}

TEST_F(DeckArtTest, SpriteCoversTheWholeBitmap) {
    write("face.svg", solidSvg(84, 129, kTop));
    CardArt::setPixelRatio(2);
    const Sprite sprite = CardArt::load("face.svg", faceSize());
    // The source is in bitmap pixels, 202 × 310, not in the 100.8 × 154.8 logical units asked for.
    EXPECT_EQ(sprite.source, QRectF(0, 0, 202, 310));
    EXPECT_DOUBLE_EQ(sprite.image.devicePixelRatio(), 2.0);
}

TEST_F(DeckArtTest, SquareDrawingIsFittedAndCentredVertically) {
    // 200 × 200 drawn at 100.8 × 100.8, 27 units from the top: at ratio 2 rows 54 to 255.6.
    write("square.svg", solidSvg(200, 200, kTop));
    CardArt::setPixelRatio(2);
    const QImage image = CardArt::load("square.svg", faceSize()).image;
    ASSERT_EQ(image.size(), QSize(202, 310));
    const int x = 101;
    // The square's top edge falls exactly between rows 53 and 54, so there is no half-covered row
    // at the top.
    EXPECT_EQ(image.pixelColor(x, 53).alpha(), 0);
    EXPECT_EQ(image.pixelColor(x, 54).alpha(), 255);
    EXPECT_EQ(image.pixelColor(x, 254).alpha(), 255);
    EXPECT_NEAR(image.pixelColor(x, 255).alpha(), 153, 3); // 0.6 of the last row is covered
    EXPECT_EQ(image.pixelColor(x, 256).alpha(), 0);
    // Full width (201.6 pixels): the fit is limited by the width.
    EXPECT_EQ(image.pixelColor(0, 150).alpha(), 255);
    EXPECT_EQ(image.pixelColor(200, 150).alpha(), 255);
    // The right edge at 201.6 covers 0.6 of the last column, and 0.6 × 255 = 153.
    EXPECT_NEAR(image.pixelColor(201, 150).alpha(), 153, 3);
}

TEST_F(DeckArtTest, WideDrawingIsCentredHorizontally) {
    // 200 × 100 into 100.8 × 154.8 at ratio 1: 100.8 × 50.4, from y = 52.2 to 102.6.
    write("wide.svg", solidSvg(200, 100, kTop));
    const QImage image = CardArt::load("wide.svg", faceSize()).image;
    // Rows 52 and 102 are only partly covered, so the test looks at the rows just outside and just
    // inside them.
    EXPECT_EQ(image.pixelColor(50, 51).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 53).alpha(), 255);
    EXPECT_EQ(image.pixelColor(50, 101).alpha(), 255);
    EXPECT_EQ(image.pixelColor(50, 103).alpha(), 0);
}

TEST_F(DeckArtTest, RasterizeDrawsAParsedPicture) {
    CardArt::setPixelRatio(3);
    QSvgRenderer picture(solidSvg(90, 135, kEnglish));
    const QImage image = CardArt::_rasterize(picture, bodySize());
    EXPECT_EQ(image.size(), QSize(324, 486));
    EXPECT_EQ(centreColour(image), kEnglish);
    // 90 × 135 has the same proportions as the body size, so the picture fills the bitmap right
    // into its corners.
    EXPECT_EQ(image.pixelColor(0, 0), kEnglish);
}

TEST_F(DeckArtTest, AMissingFaceFailsTheWholeLoad) {
    writeDeck(kTop, kEnglish);
    // Diamonds come third in the loading order, so the failure strikes when many faces are already
    // loaded.
    remove("cards_en/13d.svg");
    try {
        (void)loadDeckArt(QLocale("en"));
        // Reached only if the load wrongly succeeds. An exception of another type is not caught
        // here and fails the test as well.
        FAIL() << "expected a failure";
    } catch (const ArtError& error) {
        // The message has to name the file, so that a broken installation can be traced to it.
        EXPECT_NE(std::string(error.what()).find("cards_en/13d.svg"), std::string::npos)
            << error.what();
    }
    // The Russian set does not need that file.
    EXPECT_EQ(loadDeckArt(QLocale("ru")).size(), 54);
}

TEST_F(DeckArtTest, ABrokenDrawingFailsTheWholeLoad) {
    // Nothing at all, plain text, a tag cut off before its end, and well-formed XML that is not
    // SVG.
    const QByteArray broken[] = {"", "not svg at all", "<svg xmlns=\"http://www.w3.org/2000/svg\"",
                                 "<html><body/></html>"};
    for (const QByteArray& text : broken) {
        writeDeck(kTop, kEnglish);
        // The back is the last file loadDeckArt reads, so all 53 other pictures have loaded when
        // it fails.
        write("back.svg", text);
        EXPECT_THROW((void)loadDeckArt(QLocale("en")), ArtError) << text.toStdString();
    }
}

TEST_F(DeckArtTest, ADrawingWithoutSizeFails) {
    write("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"/>");
    // It does not matter whether the parser refuses the drawing or _rasterize finds no natural
    // size to scale from: both must end in ArtError.
    EXPECT_THROW((void)CardArt::load("empty.svg", faceSize()), ArtError);
}

TEST(RegularTextPaint, IsWhiteFifteenRopa) {
    const TextPaint paint = regularTextPaint();
    EXPECT_EQ(paint.color, QColor(Qt::white));
    EXPECT_DOUBLE_EQ(paint.size, 15);
    EXPECT_EQ(paint.family, "Ropa");
    // The size is set in pixels; a font set in points would report -1 here.
    EXPECT_EQ(paint.font().pixelSize(), 15);
}

TEST(RasterSizes, AreTheCardAtTheLargestTableScale) {
    // Calls without an argument must use kDefaultArtScale, which gives 100.8 × 154.8 for the face
    // and 108 × 162 for the body. The raster sizes expected in the tests above rest on this scale.
    EXPECT_EQ(faceSize(), QSizeF(84 * 1.2, 129 * 1.2));
    EXPECT_EQ(bodySize(), QSizeF(90 * 1.2, 135 * 1.2));
}

} // namespace
} // namespace dravel
