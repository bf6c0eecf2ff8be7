// The table's geometry by numbers: scale, the hand with and without compression, the steady
// badge margin, the trick slots, the opponents' stacks, the sweep targets and the badges.

#include "table/table_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravel::layout {
namespace {

GameCard c(int num, int type) { return GameCard{num, type, 1, 1, 0}; }

// Two spades, two clubs, two diamonds, two hearts, dealt in no particular order.
const std::vector<GameCard> kEightInFour = {c(9, 4), c(7, 1), c(14, 2), c(8, 3),
                                            c(12, 1), c(7, 2), c(10, 3), c(11, 4)};

// The cards used to stop at 1.2 whatever the window: small still does; medium and large grow
// towards the fit min(W / 740, H / 420), never below 1 unless the table is lower than 420.
TEST(TableScale, EachCardSizeBetweenOneAndTheFit) {
    struct Case {
        QSizeF screen;
        double small, medium, large;
    };
    const Case cases[] = {
        {{720, 500}, 1.0, 1.0, 1.0},                      // below the fit: the lower bound
        {{700, 400}, 400 / 420.0, 400 / 420.0, 400 / 420.0}, // a low table: the height
        {{700, 374}, 374 / 420.0, 374 / 420.0, 374 / 420.0}, // the smallest window's table
        {{814, 462}, 1.1, 1.1, 1.1},                      // both ratios equal, under 1.2
        {{2000, 441}, 1.05, 1.05, 1.05},                  // the height decides
        {{777, 2000}, 1.05, 1.05, 1.05},                  // the width decides
        {{1024, 640}, 1.2, 1.2, 1024 / 740.0},            // medium never below small
        {{1480, 840}, 1.2, 1.6, 2.0},                     // the old cap for small
        {{1920, 1080}, 1.2, 0.8 * 1080 / 420, 1080 / 420.0},
    };
    for (const Case& k : cases) {
        EXPECT_NEAR(scaleForScreen(k.screen, CardSize::small), k.small, 1e-9) << k.screen.width();
        EXPECT_NEAR(scaleForScreen(k.screen, CardSize::medium), k.medium, 1e-9) << k.screen.width();
        EXPECT_NEAR(scaleForScreen(k.screen, CardSize::large), k.large, 1e-9) << k.screen.width();
    }
}

// At the largest cards, on any window from 740 × 420 up and on the smallest window's table, the
// deal's eight cards lie unsqueezed in one row and the rows do not meet: opponents' badges,
// trick, the badge row, a lifted card.
TEST(TableScale, TheLargestCardsStillFitTheHandAndTheSeats) {
    std::vector<QSizeF> screens = {{700, 374}, {700, 400}};
    for (double w : {740.0, 1024.0, 1280.0, 1480.0, 1920.0, 2560.0, 3840.0})
        for (double h : {420.0, 640.0, 800.0, 1080.0, 1440.0, 2160.0}) screens.emplace_back(w, h);
    for (const QSizeF screen : screens) {
        const double w = screen.width(), h = screen.height();
        const double s = scaleForScreen(screen, CardSize::large);
        const HandLayout hand = layoutHand(kEightInFour, screen, s, 0, 0, HandOrder::ascending, false);
        EXPECT_FALSE(hand.compressed) << w << "x" << h;
        EXPECT_GE(hand.places.front().x, 0) << w << "x" << h;
        EXPECT_LE(hand.places.back().x + kCardWidth * s, w) << w << "x" << h;
        const double opponentBadgeBottom = opponentBadge(3, 100, w, s).y() + 22;
        const QPointF slot = tableSlot(0, screen, s);
        EXPECT_LT(opponentBadgeBottom, slot.y()) << w << "x" << h;
        const QPointF badge = humanBadge(hand.handMargin, screen, s, 22);
        EXPECT_GT(badge.y(), slot.y() + kCardHeight * s) << w << "x" << h;
        EXPECT_LE(badge.y() + 22, hand.baseY) << w << "x" << h;
        EXPECT_GE(tableSlot(0, screen, s).x(), 0) << w << "x" << h;
        EXPECT_LE(tableSlot(3, screen, s).x() + kCardWidth * s, w) << w << "x" << h;
    }
}

TEST(HandLayout, EightCardsInFourSuitsFitAt1480) {
    const QSizeF screen(1480, 840);
    const HandLayout hand = layoutHand(kEightInFour, screen, 1.2, 0, 0, HandOrder::ascending, false);
    ASSERT_EQ(hand.places.size(), 8u);
    EXPECT_FALSE(hand.compressed);
    EXPECT_DOUBLE_EQ(hand.step, 96);
    // Needed width 4·108 + 12 + 4·96 + 3·12 = 864; the row itself is 852 wide and centred.
    EXPECT_DOUBLE_EQ(hand.places.front().x, 740 - 852.0 / 2);
    // Suit order spades, clubs, diamonds, hearts; ascending inside a suit.
    const std::vector<std::pair<int, int>> expected = {{7, 1}, {12, 1}, {7, 2}, {14, 2},
                                                       {8, 3}, {10, 3}, {9, 4}, {11, 4}};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(hand.places[i].card.num, expected[i].first);
        EXPECT_EQ(hand.places[i].card.type, expected[i].second);
        EXPECT_EQ(hand.places[i].z, 10 * static_cast<int>(i + 1));
    }
    // Inside a suit one step; between suits 24 pixels more.
    for (std::size_t i = 1; i < 8; ++i) {
        const double gap = hand.places[i].x - hand.places[i - 1].x;
        EXPECT_DOUBLE_EQ(gap, i % 2 == 1 ? 96 : 96 + 24) << i;
    }
    EXPECT_DOUBLE_EQ(hand.places.back().hitWidth, 108);
    EXPECT_DOUBLE_EQ(hand.places.front().hitWidth, 96);
    EXPECT_DOUBLE_EQ(hand.baseY, 840 - 162 - 6);
    EXPECT_EQ(hand.initialHandSize, 8);
    EXPECT_EQ(hand.initialSuitCount, 4);
}

TEST(HandLayout, OrderSettings) {
    const HandLayout down = layoutHand(kEightInFour, {1480, 840}, 1.2, 0, 0, HandOrder::descending, false);
    EXPECT_EQ(down.places[0].card.num, 12);
    EXPECT_EQ(down.places[1].card.num, 7);
    // Alternating colours: spades, diamonds, clubs, hearts.
    const HandLayout alt = layoutHand(kEightInFour, {1480, 840}, 1.2, 0, 0, HandOrder::ascending, true);
    const int suits[] = {1, 1, 3, 3, 2, 2, 4, 4};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(alt.places[i].card.type, suits[i]);
    EXPECT_EQ(suitDisplayOrder(3, false), 3);
    EXPECT_EQ(suitDisplayOrder(3, true), 1);
    EXPECT_EQ(suitDisplayOrder(0, true), -1);
    EXPECT_EQ(suitDisplayOrder(5, false), -1);
}

TEST(HandLayout, NarrowScreenCompressesToAUniformStepWithoutGaps) {
    // At 700 × 400 (s = 1) eight cards in four suits need 720 pixels.
    const QSizeF screen(700, 400);
    const HandLayout hand = layoutHand(kEightInFour, screen, 1.0, 0, 0, HandOrder::ascending, false);
    ASSERT_TRUE(hand.compressed);
    const double step = (700 - 10 - 90 - 5) / 7.0;
    EXPECT_DOUBLE_EQ(hand.step, step);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_DOUBLE_EQ(hand.places[i].x - hand.places[i - 1].x, step);
    // 0.75 of the gap on both sides.
    EXPECT_DOUBLE_EQ(hand.places.front().x, 7.5);
    EXPECT_DOUBLE_EQ(hand.places.back().x + 90, 700 - 7.5);
    EXPECT_DOUBLE_EQ(hand.handMargin, 10);
    EXPECT_DOUBLE_EQ(hand.places.front().hitWidth, step);
}

TEST(HandLayout, BadgeMarginStaysWhileTheHandShrinks) {
    const QSizeF screen(1480, 840);
    const HandLayout first = layoutHand(kEightInFour, screen, 1.2, 0, 0, HandOrder::ascending, false);
    const double margin = first.handMargin;
    EXPECT_DOUBLE_EQ(margin, 740 - 864.0 / 2 + 6);
    // Three cards later, two suits left: the row is narrower and moves, the margin does not.
    const std::vector<GameCard> rest = {c(7, 1), c(12, 1), c(9, 4), c(11, 4), c(8, 3)};
    const HandLayout later = layoutHand(rest, screen, 1.2, first.initialHandSize,
                                        first.initialSuitCount, HandOrder::ascending, false);
    EXPECT_DOUBLE_EQ(later.handMargin, margin);
    EXPECT_NE(later.places.front().x, first.places.front().x);
    // The same at 700: compressed, so the margin is the plain gap.
    const HandLayout narrow = layoutHand(kEightInFour, {700, 400}, 1.0, 0, 0, HandOrder::ascending, false);
    EXPECT_DOUBLE_EQ(narrow.handMargin, 10);
}

TEST(HandLayout, EmptyAndSingleCardHands) {
    const HandLayout none = layoutHand({}, {700, 400}, 1.0, 8, 4, HandOrder::ascending, false);
    EXPECT_TRUE(none.places.empty());
    const std::vector<GameCard> one = {c(10, 2)};
    const HandLayout single = layoutHand(one, {120, 400}, 1.0, 8, 4, HandOrder::ascending, false);
    ASSERT_EQ(single.places.size(), 1u);
    EXPECT_FALSE(single.compressed);
    EXPECT_DOUBLE_EQ(single.places[0].x, 60 - 45);
    EXPECT_DOUBLE_EQ(single.places[0].hitWidth, 90);
}

TEST(TableSlots, CentredRowAndTheTopLimit) {
    // 1480 × 840, s = 1.2: step 108 + 5, row centred.
    const double x0 = (1480 - (108 + 3 * 113)) / 2.0;
    for (int j = 0; j < 4; ++j) {
        const QPointF slot = tableSlot(j, {1480, 840}, 1.2);
        EXPECT_DOUBLE_EQ(slot.x(), x0 + j * 113);
        EXPECT_DOUBLE_EQ(slot.y(), 420 - 106 * 1.2);
    }
    // A short screen: never above 49s.
    EXPECT_DOUBLE_EQ(tableSlot(0, {700, 400}, 1.0).y(), 94);
    EXPECT_DOUBLE_EQ(tableSlot(0, {700, 180}, 1.0).y(), 49);
    EXPECT_DOUBLE_EQ(tableSlot(2, {2000, 250}, 1.0).y(), 49);
    // A narrow screen squeezes the step.
    const double c = (300 - 20 - 90) / 3.0;
    EXPECT_DOUBLE_EQ(tableSlot(1, {300, 400}, 1.0).x() - tableSlot(0, {300, 400}, 1.0).x(), c);
    EXPECT_DOUBLE_EQ(tableSlot(0, {300, 400}, 1.0).x(), (300 - (90 + 3 * c)) / 2);
}

TEST(Opponents, StacksAlongTheTop) {
    EXPECT_DOUBLE_EQ(seatCenterX(2, 740), 185);
    EXPECT_DOUBLE_EQ(seatCenterX(3, 740), 370);
    EXPECT_DOUBLE_EQ(seatCenterX(4, 740), 555);
    const QPointF first = opponentCard(2, 0, 8, 740, 1.0);
    EXPECT_DOUBLE_EQ(first.x(), 185 - (7 * 3 + 30) / 2.0);
    EXPECT_DOUBLE_EQ(first.y(), 5);
    EXPECT_DOUBLE_EQ(opponentCard(2, 7, 8, 740, 1.0).x() - first.x(), 21);
    EXPECT_DOUBLE_EQ(opponentCard(4, 0, 1, 1480, 1.2).x(), 1110 - 18);
}

TEST(Sweep, TargetsOffScreenAndParking) {
    const QSizeF screen(1480, 840);
    EXPECT_EQ(sweepTarget(1, screen, 1.2), QPointF(740, 840 + 162 + 10));
    EXPECT_EQ(sweepTarget(3, screen, 1.2), QPointF(740, -324)); // up at W / 2
    EXPECT_EQ(sweepTarget(2, screen, 1.2), QPointF(370, -324));
    EXPECT_EQ(sweepTarget(4, screen, 1.2), QPointF(1110, -324));
    EXPECT_DOUBLE_EQ(parkedX(1.2), -216);
    EXPECT_DOUBLE_EQ(parkedX(1.0), -180);
}

TEST(Badges, HumanBadgeTitleAndOpponentColumns) {
    const QSizeF screen(1480, 840);
    const QPointF human = humanBadge(314, screen, 1.2, 22);
    EXPECT_DOUBLE_EQ(human.x(), 314);
    // Above the hand with a card lifted (38.4) ...
    EXPECT_DOUBLE_EQ(human.y(), 840 - 162 - 6 - 38.4 - 22 - 4);
    // ... unless that would reach into the trick's row (its foot at 420 - 106 + 135 on a short
    // screen): then just below it, and drawn over the hand.
    EXPECT_DOUBLE_EQ(humanBadge(10, {740, 420}, 1.0, 22).y(), 210 - 106 + 135 + 4);
    const QPointF title = roundTitle(314, 80, human, screen, 1.2);
    EXPECT_DOUBLE_EQ(title.x(), 1480 - 314 - 80);
    EXPECT_DOUBLE_EQ(title.y(), human.y() + 2);
    // A title wider than the room is kept 10s from the left edge.
    EXPECT_DOUBLE_EQ(roundTitle(400, 900, human, {1000, 600}, 1.0).x(), 10);
    EXPECT_DOUBLE_EQ(clampToScreen(-5, 50, 700, 1.0), 10);
    EXPECT_DOUBLE_EQ(clampToScreen(690, 50, 700, 1.0), 640);

    // Columns of (W - 2e) / 3 = 240 at 740 wide; names up to 222.
    EXPECT_DOUBLE_EQ(opponentMaxNameWidth(740, 1.0), 222);
    const QPointF centred = opponentBadge(3, 100, 740, 1.0);
    EXPECT_DOUBLE_EQ(centred.x(), 370 - 50);
    EXPECT_DOUBLE_EQ(centred.y(), 5 + 39 + 10);
    // Seat 2 centred at 185 would stick out of its column to the left: clamped to e.
    EXPECT_DOUBLE_EQ(opponentBadge(2, 400, 740, 1.0).x(), 10);
    // At most at its column's start plus the room the badge leaves in it.
    EXPECT_DOUBLE_EQ(opponentBadge(2, 150, 740, 1.0).x(), 10 + 222 - 150);
    // Seat 4 never left of its column.
    EXPECT_DOUBLE_EQ(opponentBadge(4, 200, 740, 1.0).x(), 10 + 2 * 240);
    EXPECT_DOUBLE_EQ(opponentMaxNameWidth(40, 1.0), 0);
}

} // namespace
} // namespace dravel::layout
