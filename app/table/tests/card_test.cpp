// The card item: its looks layer by layer, its two sizes and the scale, flights with delay,
// curve, cancellation and completion, and the growth to full size.

#include "table_test_support.h"

#include "table/card.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsScene>

#include <cmath>

namespace dravel::test {
namespace {

// The sprite maps are loaded once and shared by the whole suite, while each test makes its own
// cards and drives them through the virtual clock.
class CardTest : public TableTest {
protected:
    static void SetUpTestSuite() {
        sprites = new SpriteMap(loadDeckSprites());
        art = new SpriteMap(loadDeckArt(QLocale(QStringLiteral("en"))));
    }
    static void TearDownTestSuite() {
        delete sprites;
        delete art;
    }
    std::unique_ptr<Card> make(int num, int type, double s = 1.0) {
        return std::make_unique<Card>(*art, *sprites, num, type, s);
    }
    // The card drawn through a scene into a transparent image twice its size.
    static QImage render(Card& card) {
        QGraphicsScene scene;
        // The scene takes ownership of an added item. It must be removed again before the scene
        // goes out of scope, or the scene would delete a card that the test still owns.
        scene.addItem(&card);
        QImage image(240, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Source and target have the same size, so nothing is scaled. The source starts at (-20,
        // -20), which puts the card's corner at (20, 20) in the image and leaves room for the
        // shadows; tests that sample pixels add this 20.
        scene.render(&p, QRectF(0, 0, 240, 300), QRectF(-20, -20, 240, 300));
        p.end();
        scene.removeItem(&card);
        return image;
    }
    static int paintedPixels(const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 0) ++n;
        return n;
    }
    // The time is absolute, not a step: going from 100 to 199 advances the clock by 99. Calls
    // within a test therefore have to use rising times. The card is then stepped by hand with the
    // clock's new time.
    void advanceTo(qint64 ms, Card& card) {
        clock->clock().advance(ms - clock->clock().nowMs());
        card.step(clock->clock().nowMs());
    }

    static SpriteMap* sprites;
    static SpriteMap* art;
};
SpriteMap* CardTest::sprites = nullptr;
SpriteMap* CardTest::art = nullptr;

TEST_F(CardTest, LooksLayerByLayer) {
    struct Case {
        bool visible, back, dimmed;
        double shadow, body, backLayers;
        bool scrim;
    };
    const Case cases[] = {
        {true, false, false, 0.7, 1, 0, false},
        {true, true, false, 0.7, 1, 1, false},
        {true, false, true, 0, 1, 0, true}, // dimmed: the scrim and no shadows
        {false, true, true, 0, 0, 0, false}, // hidden: nothing, whatever the rest says
    };
    for (const Case& k : cases) {
        // A queen, because the court layer is checked too and a plain number card has none.
        auto card = make(12, 4);
        // Visibility is set first, so in the hidden case the later calls for the back and the
        // dimming must not bring a layer back. The next test sets them in the opposite order.
        card->setCardVisible(k.visible);
        card->setBackVisible(k.back);
        card->setDimmed(k.dimmed);
        EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).opacity, k.shadow);
        EXPECT_DOUBLE_EQ(card->layer(Card::shadowRight).opacity, k.shadow);
        EXPECT_DOUBLE_EQ(card->layer(Card::cover).opacity, k.body);
        EXPECT_DOUBLE_EQ(card->layer(Card::face).opacity, k.body);
        EXPECT_DOUBLE_EQ(card->layer(Card::courtTop).opacity, k.body);
        EXPECT_DOUBLE_EQ(card->layer(Card::back).opacity, k.backLayers);
        EXPECT_DOUBLE_EQ(card->layer(Card::backBase).opacity, k.backLayers);
        EXPECT_EQ(card->scrimShown(), k.scrim);
    }
}

TEST_F(CardTest, AHiddenCardDrawsNothing) {
    auto card = make(13, 3);
    // At least half of the card's 90 × 135 pixels, so that a few stray pixels cannot pass for a
    // drawn card.
    EXPECT_GT(paintedPixels(render(*card)), 90 * 135 / 2);
    card->setBackVisible(true);
    card->setDimmed(true);
    card->setCardVisible(false);
    EXPECT_EQ(paintedPixels(render(*card)), 0);
}

TEST_F(CardTest, DimmedCardIsDarker) {
    auto plain = make(10, 2);
    auto dimmed = make(10, 2);
    dimmed->setDimmed(true);
    const QColor a = render(*plain).pixelColor(20 + 45, 20 + 100);
    const QColor b = render(*dimmed).pixelColor(20 + 45, 20 + 100);
    EXPECT_LT(b.lightness(), a.lightness() * 0.7);
}

TEST_F(CardTest, OnlyJacksQueensAndKingsHaveCourtPictures) {
    for (int num = 7; num <= 14; ++num) {
        auto card = make(num, 1);
        const bool court = num >= 11 && num <= 13;
        EXPECT_EQ(card->layer(Card::courtTop).present, court) << num;
        EXPECT_EQ(card->layer(Card::courtBottom).present, court) << num;
    }
    auto king = make(13, 4, 1.0);
    EXPECT_EQ(king->layer(Card::courtTop).rect, QRectF(7, 6, 76, 61));
    // The upper picture turned half round within the 90 × 135 card: its lower edge at 6 + 61 = 67
    // becomes the new top at 135 - 67 = 68, and the x range 7 to 83 maps onto itself.
    EXPECT_EQ(king->layer(Card::courtBottom).rect, QRectF(7, 68, 76, 61)); // flipped about (83, 129)
    EXPECT_TRUE(king->layer(Card::courtBottom).mirrored);
}

TEST_F(CardTest, SizesAndScale) {
    auto card = make(8, 3, 1.0);
    EXPECT_EQ(card->layer(Card::cover).rect, QRectF(0, 0, 90, 135));
    // An inset of 3 on every side: 90 - 6 = 84 and 135 - 6 = 129.
    EXPECT_EQ(card->layer(Card::face).rect, QRectF(3, 3, 84, 129));
    EXPECT_EQ(card->layer(Card::shadowLeft).rect, QRectF(-3, 0, 10, 135));
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowRight).rect.right(), 92);

    card->setCardSize(false);
    // Two scales are kept apart: the item's own scale is 0.3 or 1 for the small and the full size,
    // while the table's scale goes into the layer rectangles.
    EXPECT_DOUBLE_EQ(card->scale(), 0.3);
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).rect.height(), 39);
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowRight).rect.right(), 32);

    card->applyCardScale(1.2); // keeps the small size
    EXPECT_DOUBLE_EQ(card->scale(), 0.3);
    // The small card's shadow height of 39 follows the table's scale, giving 46.8, although the
    // item's scale stays at 0.3.
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).rect.height(), 39 * 1.2);
    card->setCardSize(true);
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);
    EXPECT_EQ(card->layer(Card::cover).rect, QRectF(0, 0, 108, 162));
    // 84 × 1.2 and 3 × 1.2 have no exact binary form, hence the tolerance.
    EXPECT_NEAR(card->layer(Card::face).rect.width(), 100.8, 1e-9);
    EXPECT_NEAR(card->layer(Card::face).rect.x(), 3.6, 1e-9);
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).rect.width(), 10); // never scaled
}

TEST_F(CardTest, DelayedFlightWaitsThenMovesInAStraightLine) {
    auto card = make(9, 1);
    card->setPos(500, 500);
    int completed = 0;
    // The duration of 0.28 s comes before the curve and the delay of 0.2 s after it, so the card
    // moves from 200 to 480 ms.
    card->flyTo(QPointF(100, 300), [&] { ++completed; }, 0.28, curves::easeOutCubic, 0.2,
                QPointF(400, 600));
    EXPECT_EQ(card->pos(), QPointF(400, 600)); // moved to `from` at once
    advanceTo(100, *card);
    EXPECT_EQ(card->pos(), QPointF(400, 600));
    advanceTo(199, *card);
    EXPECT_EQ(card->pos(), QPointF(400, 600));
    // These times are 40, 100 and 200 ms into the movement. Both coordinates fall by 300 in all,
    // so their difference stays the same whatever the curve does to the speed.
    for (qint64 t : {240, 300, 400}) {
        advanceTo(t, *card);
        const QPointF p = card->pos();
        // On the line from (400, 600) to (100, 300): x - y = -200.
        EXPECT_NEAR(p.x() - p.y(), -200, 1e-9) << t;
        EXPECT_LT(p.x(), 400);
        EXPECT_GT(p.x(), 100);
    }
    EXPECT_EQ(completed, 0);
    EXPECT_TRUE(card->inFlight());
    advanceTo(480, *card);
    EXPECT_EQ(card->pos(), QPointF(100, 300));
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(card->inFlight());
    // Stepping on after the end must not report completion a second time.
    advanceTo(600, *card);
    EXPECT_EQ(completed, 1);
}

TEST_F(CardTest, CancelledFlightsNeverComplete) {
    auto card = make(9, 1);
    int completed = 0;
    card->setPos(0, 0);
    card->flyTo(QPointF(200, 100), [&] { ++completed; }, 0.2);
    advanceTo(100, *card);
    const QPointF midway = card->pos();
    EXPECT_NE(midway, QPointF(0, 0));
    card->cancelFlight();
    EXPECT_EQ(card->pos(), midway); // stays where the flight left it
    EXPECT_FALSE(card->inFlight());

    card->flyTo(QPointF(300, 50), [&] { ++completed; }, 0.2);
    // With true the card jumps to the target, but the callback is still not called: completion
    // means that the flight ran its course.
    card->cancelFlight(true);
    EXPECT_EQ(card->pos(), QPointF(300, 50)); // snapped to the end
    advanceTo(1000, *card);
    EXPECT_EQ(completed, 0);

    // A new flight replaces the running one; only the new one completes.
    int first = 0, second = 0;
    card->flyTo(QPointF(10, 10), [&] { ++first; }, 0.2);
    card->flyTo(QPointF(20, 20), [&] { ++second; }, 0.2);
    // Both flights began at 1000 ms and last 200, so by now the replaced one would have completed
    // too.
    advanceTo(1300, *card);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(card->pos(), QPointF(20, 20));
}

TEST_F(CardTest, LayoutLeavesAFlyingCardAlone) {
    auto card = make(7, 2);
    card->baseY = 400;
    card->setPos(50, 400);
    card->setUp(true);
    EXPECT_DOUBLE_EQ(card->pos().y(), 400 - 32);
    // Lowered again, so that the flight starts from the resting place at y = 400.
    card->setUp(false);
    card->flyTo(QPointF(300, 100), {}, 0.28);
    card->setUp(true);
    card->setLayoutX(999);
    // The clock has not moved since the flight began, so the card is still at its start; a change
    // here could only come from the layout calls.
    EXPECT_EQ(card->pos(), QPointF(50, 400));
}

TEST_F(CardTest, GrowsToFullSizeWithAnOvershoot) {
    auto card = make(12, 3, 1.0);
    card->setCardSize(false);
    card->setBackVisible(true);
    card->setDimmed(true);
    card->addCardSizeEffect(0.2);
    // The card counts as full size as soon as the effect starts, while its scale is still growing.
    // Back and dimming are cleared at once too, but the shadows stay off until the end.
    EXPECT_TRUE(card->fullSize());
    EXPECT_FALSE(card->backVisible());
    EXPECT_FALSE(card->dimmed());
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).opacity, 0);
    double largest = 0;
    // Frames of 16 ms, the last at 192, so the loop sees only the growth and not its final state.
    for (qint64 t = 16; t < 200; t += 16) {
        advanceTo(t, *card);
        largest = std::max(largest, card->scale());
        EXPECT_DOUBLE_EQ(card->layer(Card::shadowRight).opacity, 0) << t;
    }
    EXPECT_GT(largest, 1.0); // ease-out-back overshoots
    advanceTo(200, *card);
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);
    EXPECT_FALSE(card->growing());
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).opacity, 0.7);
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).rect.height(), 135);
    // Growth leaves this edge at 93, whereas a card built at full size has it at 92.
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowRight).rect.right(), 93);
}

TEST_F(CardTest, EffectsStopSnapsEverythingToItsEnd) {
    auto card = make(11, 4);
    card->setCardSize(false);
    int completed = 0;
    card->addCardSizeEffect(0.2);
    card->flyTo(QPointF(222, 111), [&] { ++completed; }, 0.28);
    // At 50 ms both effects are still running: the growth would end at 200 and the flight at 280.
    advanceTo(50, *card);
    card->effectsStop();
    EXPECT_EQ(card->pos(), QPointF(222, 111));
    EXPECT_DOUBLE_EQ(card->scale(), 1.0);
    EXPECT_FALSE(card->moving());
    // Stopping counts as cancelling, so the callback stays uncalled even though the card is at its
    // target.
    EXPECT_EQ(completed, 0);
    EXPECT_DOUBLE_EQ(card->layer(Card::shadowLeft).opacity, 0.7);
}

TEST_F(CardTest, TextFormAndFaceKey) {
    auto card = make(12, 4);
    EXPECT_EQ(card->toString(), QStringLiteral("[type: 4, num: 12]"));
    EXPECT_EQ(cardFaceKey(12, 4), QStringLiteral("12h"));
    EXPECT_EQ(cardFaceKey(7, 1), QStringLiteral("7s"));
}

TEST_F(CardTest, WithoutArtACardIsStillReadable) {
    // With empty maps there is no picture to draw, so whatever is painted comes from the card
    // itself.
    const SpriteMap none;
    Card card(none, none, 14, 4, 1.0);
    const QImage image = render(card);
    EXPECT_GT(paintedPixels(image), 90 * 135 / 2);
    EXPECT_EQ(image.pixelColor(20 + 45, 20 + 120), QColor(Qt::white));
}

} // namespace
} // namespace dravel::test
