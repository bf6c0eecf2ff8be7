// Deck sprites: frames cut out of the atlas, number forms, and the failures that reject the file.

#include "art/card_art_utils.h"
#include "art_fixture.h"

#include <QBuffer>

namespace dravel {
namespace {

// Runs loadDeckSprites() against a small atlas and a frame list written as real files. SetUp()
// stores a 64 x 32 PNG whose left half is transparent and right half green, so a pixel's colour
// tells which half a sprite was cut from. The tests then write their own deck.json and load it; a
// list is expected either to give the whole map or to throw ArtError.
class DeckSpritesTest : public testing::ArtFolder {
  protected:
    void SetUp() override {
        ArtFolder::SetUp();
        QImage atlas(64, 32, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the left half is transparent only because of
        // this fill.
        atlas.fill(Qt::transparent);
        for (int y = 0; y < 32; ++y)
            for (int x = 32; x < 64; ++x)
                atlas.setPixelColor(x, y, Qt::green);
        // The picture is encoded in memory, so write() gets the bytes of a real PNG.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        atlas.save(&buffer, "PNG");
        write("images/deck.png", png);
    }
    void expectFailure(const QByteArray& json, const char* why) {
        write("deck.json", json);
        EXPECT_THROW((void)loadDeckSprites(), ArtError) << why;
    }
};

TEST_F(DeckSpritesTest, IntegerAndRealCoordinatesBothWork) {
    write("deck.json", R"({"frames": [
        {"filename": "shadow", "frame": {"x": 0, "y": 0, "w": 10, "h": 32}},
        {"filename": "11s", "frame": {"x": 32.5, "y": 1.25, "w": 30.0, "h": 20.5}}
    ], "meta": {"size": {"w": 64, "h": 32}}})");
    // The second frame ends at x = 32.5 + 30 = 62.5 and y = 1.25 + 20.5 = 21.75, inside the atlas,
    // so its fractions must come through unrounded.
    const SpriteMap sprites = loadDeckSprites();
    ASSERT_EQ(sprites.size(), 2);
    EXPECT_EQ(sprites["shadow"].source, QRectF(0, 0, 10, 32));
    EXPECT_EQ(sprites["11s"].source, QRectF(32.5, 1.25, 30, 20.5));
    // The sprite carries the whole atlas, not a cut-out; only toImage() applies the source
    // rectangle.
    EXPECT_EQ(sprites["11s"].image.size(), QSize(64, 32));
    EXPECT_EQ(sprites["11s"].toImage().pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(sprites["shadow"].toImage().pixelColor(5, 5).alpha(), 0);
}

TEST_F(DeckSpritesTest, ALaterFrameWithTheSameNameWins) {
    write("deck.json", R"({"frames": [
        {"filename": "shadow", "frame": {"x": 0, "y": 0, "w": 10, "h": 10}},
        {"filename": "shadow", "frame": {"x": 40, "y": 2, "w": 8, "h": 8}}
    ]})");
    const SpriteMap sprites = loadDeckSprites();
    ASSERT_EQ(sprites.size(), 1);
    EXPECT_EQ(sprites["shadow"].source, QRectF(40, 2, 8, 8));
}

TEST_F(DeckSpritesTest, SpritesShareTheAtlasBitmap) {
    write("deck.json", R"({"frames": [
        {"filename": "a", "frame": {"x": 0, "y": 0, "w": 10, "h": 10}},
        {"filename": "b", "frame": {"x": 10, "y": 0, "w": 10, "h": 10}}
    ]})");
    const SpriteMap sprites = loadDeckSprites();
    // Equal cache keys mean both sprites refer to the same pixel data; a copy per frame would give
    // different keys.
    EXPECT_EQ(sprites["a"].image.cacheKey(), sprites["b"].image.cacheKey());
}

TEST_F(DeckSpritesTest, BrokenFrameListsFailWhole) {
    // The first frame is good, yet the load must throw and not return a map with just that one.
    expectFailure(R"({"frames": [
        {"filename": "shadow", "frame": {"x": 0, "y": 0, "w": 10, "h": 10}},
        {"filename": "11s", "frame": {"x": 0, "y": 0, "h": 10}}
    ]})",
                  "a frame without w");
    expectFailure(R"({"frames": [{"frame": {"x": 0, "y": 0, "w": 1, "h": 1}}]})",
                  "a frame without filename");
    expectFailure(R"({"frames": [{"filename": "a"}]})", "an entry without frame");
    expectFailure(R"({"frames": [{"filename": "a", "frame": {"x": "0", "y": 0, "w": 1, "h": 1}}]})",
                  "a coordinate that is text");
    expectFailure(R"([{"filename": "a", "frame": {"x": 0, "y": 0, "w": 1, "h": 1}}])",
                  "a list, not an object");
    expectFailure(R"({"frames": )", "not JSON");
    expectFailure(R"({"meta": {}})", "no frame list");
    // x + w = 60 + 10 = 70, past the atlas width of 64.
    expectFailure(R"({"frames": [{"filename": "a", "frame": {"x": 60, "y": 0, "w": 10, "h": 1}}]})",
                  "a frame outside the atlas");
    // The corner (40, 2) lies inside the atlas, so the zero height is the only thing wrong.
    expectFailure(R"({"frames": [{"filename": "a", "frame": {"x": 40, "y": 2, "w": 10, "h": 0}}]})",
                  "a frame with no height");
    expectFailure(R"({"frames": [{"filename": "a", "frame": {"x": 40, "y": 2, "w": 0, "h": 10}}]})",
                  "a frame with no width");
}

TEST_F(DeckSpritesTest, MissingFilesFail) {
    write("deck.json", R"({"frames": []})");
    // The frame list is empty, so no frame can be the cause; first the picture is absent, then it
    // is there but cannot be decoded.
    remove("images/deck.png");
    EXPECT_THROW((void)loadDeckSprites(), ArtError);
    write("images/deck.png", "not a png");
    EXPECT_THROW((void)loadDeckSprites(), ArtError);
}

} // namespace
} // namespace dravel
