#pragma once
// Where everything on the card table goes, as pure functions of the screen size and the cards.
//
// One unit rules all lengths: the table scale s. Everything fits the screen while s is at most
// min(W / 740, H / 420) (the fit); how far the cards grow towards it is the player's card size:
// small stops at 1.2, medium at 0.8 of the fit, large takes the fit. Never below 1.0 (a window
// narrower than 740 squeezes the hand instead), except on a table lower than 420, where the
// cards shrink with the height so that the rows do not overlap. A card is 90s × 135s. The human's hand is a row along the bottom, grouped by suit (a full card
// width plus a gap between suits, a step of 80s inside a suit) and squeezed to a uniform step
// without gaps when the screen is too narrow. The trick is one centred row of four places across
// the middle; the opponents' hands are small face-down stacks along the top, centred on W/4, W/2
// and 3W/4; taken cards are parked off the left edge. The badges and the round title sit above
// the hand and below the stacks.
//
// Nothing here touches a scene: the deck view feeds these functions and moves its items, and the
// tests check the numbers.

#include "engine/settings_enums.h"

#include "dravel/game_card.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>

#include <span>
#include <vector>

namespace dravel::layout {

inline constexpr double kMinScale = 1.0;     // on a table at least 420 high
inline constexpr double kSmallMaxScale = 1.2; // the small card size's cap
inline constexpr double kMediumShare = 0.8;   // of the fit, for the medium card size
inline constexpr double kCardWidth = 90;       // × s
inline constexpr double kCardHeight = 135;     // × s
inline constexpr double kCardBottomOffset = 5; // × s
inline constexpr double kGap = 10;             // × s, between suits and at the edges
inline constexpr double kSuitStep = 80;        // × s, between two cards of one suit
inline constexpr double kRaise = 32;           // × s, the lifted card and the touch margin
inline constexpr double kBadgeClearance = 4;   // between the human's badge and the cards
inline constexpr double kSmallScale = 0.3;     // opponents' cards
inline constexpr double kStackStep = 3;        // × s, between the cards of an opponent's stack
inline constexpr double kStackTop = 5;         // × s
inline constexpr double kParkedX = -180;       // × s

// The table scale for a screen of logical size `screen` and the player's card size; small <=
// medium <= large on every screen.
double scaleForScreen(QSizeF screen, CardSize size = CardSize::medium);

// The sort key of a suit in the hand: the suit itself, or with alternating colours its place in
// spades, diamonds, clubs, hearts. -1 for anything that is not a suit.
int suitDisplayOrder(int type, bool alternateSuitColours);

// Centre x of an opponent's seat along the top (seats 2, 3, 4); 0 for anything else.
double seatCenterX(int seat, double width);

// Top-left corner of table slot j (0..3).
QPointF tableSlot(int j, QSizeF screen, double s);

// Resting y of the human's cards.
double handBaseY(QSizeF screen, double s);

struct HandSlot {
    GameCard card;
    double x = 0;
    double hitWidth = 0;
    int z = 0; // 10, 20, 30, ...
};

struct HandLayout {
    std::vector<HandSlot> places; // left to right
    double baseY = 0;
    double step = 0;        // between neighbours (the suit step, or the squeezed one)
    bool compressed = false;
    double handMargin = 0;  // left edge of the human's badge and reference of the round title
    int initialHandSize = 0;
    int initialSuitCount = 0;
};

// The human's hand (any order in, sorted out). `initialHandSize`/`initialSuitCount` are those of
// the deal's first layout, 0 when this is it; the result carries the values to keep.
HandLayout layoutHand(std::span<const GameCard> hand, QSizeF screen, double s,
                      int initialHandSize, int initialSuitCount, HandOrder order,
                      bool alternateSuitColours);

// Top-left corner of card k of an opponent's stack of `count` cards.
QPointF opponentCard(int seat, int k, int count, double width, double s);

// Where a swept trick flies: below the screen for seat 1, above its seat for the others.
QPointF sweepTarget(int winner, QSizeF screen, double s);

// x of a card parked after its trick was taken.
double parkedX(double s);

// x kept within 10s of both screen edges for something `itemWidth` wide.
double clampToScreen(double x, double itemWidth, double screenWidth, double s);

// The human's badge (top-left) for a badge `badgeHeight` tall.
QPointF humanBadge(double handMargin, QSizeF screen, double s, double badgeHeight);

// The round title's top-left, right-aligned to the hand's margin and kept on screen.
QPointF roundTitle(double handMargin, double titleWidth, QPointF humanBadgePos, QSizeF screen,
                   double s);

// Where the reminder of the round's scoring may go: right-aligned with the round title, its
// last line ending at `bottom` (above the title's row and a lifted card). Below the trick's row
// it has `belowTrick` of height and `wideWidth` across; climbing higher, it keeps beside the
// trick, right of it, within `besideTrick`.
struct ReminderRoom {
    double right = 0;
    double bottom = 0;
    double belowTrick = 0;
    double wideWidth = 0;
    double besideTrick = 0;
};
ReminderRoom roundReminder(QPointF titlePos, double titleWidth, QSizeF screen, double s);

// The widest name an opponent's badge may show (its column less a margin).
double opponentMaxNameWidth(double screenWidth, double s);

// An opponent's badge (seats 2..4) `badgeWidth` wide: centred over its stack, kept within its
// third of the screen.
QPointF opponentBadge(int seat, double badgeWidth, double screenWidth, double s);

} // namespace dravel::layout
