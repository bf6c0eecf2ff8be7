/*
 * Turns the screen size, the card size and the cards into positions by plain arithmetic, keeping
 * no state between calls. scaleForScreen gives the scale s that the caller hands to the rest.
 * layoutHand sorts and places the hand and returns the first deal's counts, which the caller
 * passes back on later calls. Its handMargin feeds humanBadge, whose position sets the row of
 * roundTitle, whose position in turn bounds roundReminder. The badge and the reminder measure
 * against handBaseY and tableSlot, so moving either row moves them too.
 */
#include "table/table_layout.h"

#include <algorithm>

namespace dravel::layout {

double scaleForScreen(QSizeF screen, CardSize size) {
    const double fit = std::min(screen.width() / 740.0, screen.height() / 420.0);
    // A low table (the smallest window, whose menu bar takes part of its 400) has no room
    // for its rows at 1.0: the badge row would lie over the hand's corner indices.
    const double lowest = std::min(kMinScale, screen.height() / 420.0);
    // On 1480 × 840 the fit is 2, so small is 1.2, medium 1.6 and large 2. On 740 × 378 the lowest
    // drops to 0.9 and all three sizes give 0.9.
    const double small = std::clamp(fit, lowest, kSmallMaxScale);
    const double large = std::max(fit, lowest);
    switch (size) {
    case CardSize::small: return small;
    // small never exceeds large, as std::clamp requires of its bounds.
    case CardSize::medium: return std::clamp(kMediumShare * fit, small, large);
    case CardSize::large: return large;
    }
    return small;
}

int suitDisplayOrder(int type, bool alternateSuitColours) {
    if (type < 1 || type > 4) return -1;
    if (!alternateSuitColours) return type;
    static constexpr int kAlternating[] = {kSpades, kDiamonds, kClubs, kHearts};
    // Alternating keys run 0 to 3 and plain ones 1 to 4, so compare only keys made with the same
    // flag.
    return static_cast<int>(std::find(std::begin(kAlternating), std::end(kAlternating), type) -
                            std::begin(kAlternating));
}

double seatCenterX(int seat, double width) {
    switch (seat) {
    case 2: return width / 4;
    case 3: return width / 2;
    case 4: return 3 * width / 4;
    default: return 0;
    }
}

QPointF tableSlot(int j, QSizeF screen, double s) {
    const double w = kCardWidth * s;
    const double y = std::max(screen.height() / 2 - 106 * s, 2 * 5 * s + 39 * s);
    double c = w + 5; // the 5 pixels between places do not grow with the scale
    // When the row is too wide the places overlap. At s = 1 and width 320 the full row needs 375
    // of the 300 available, so c falls from 95 to 70 and the row starts at x = 10.
    if (3 * c + w > screen.width() - 20 * s) c = std::max((screen.width() - 20 * s - w) / 3, 0.0);
    return {(screen.width() - (w + 3 * c)) / 2 + j * c, y};
}

double handBaseY(QSizeF screen, double s) {
    return screen.height() - kCardHeight * s - kCardBottomOffset * s;
}

HandLayout layoutHand(std::span<const GameCard> hand, QSizeF screen, double s,
                      int initialHandSize, int initialSuitCount, HandOrder order,
                      bool alternateSuitColours) {
    const double W = screen.width();
    const double e = kGap * s, w = kCardWidth * s, p = kSuitStep * s;

    std::vector<GameCard> sorted(hand.begin(), hand.end());
    std::stable_sort(sorted.begin(), sorted.end(), [&](const GameCard& a, const GameCard& b) {
        const int sa = suitDisplayOrder(a.type, alternateSuitColours);
        const int sb = suitDisplayOrder(b.type, alternateSuitColours);
        if (sa != sb) return sa < sb;
        return order == HandOrder::ascending ? a.num < b.num : a.num > b.num;
    });
    const int n = static_cast<int>(sorted.size());
    int k = 0;
    for (int i = 0; i < n; ++i)
        if (i == 0 || sorted[i].type != sorted[i - 1].type) ++k;

    HandLayout out;
    // Zero means first layout. Later calls must pass the stored counts, or the margin would shift
    // as cards are played.
    out.initialHandSize = initialHandSize == 0 ? n : initialHandSize;
    out.initialSuitCount = initialSuitCount == 0 ? k : initialSuitCount;
    out.baseY = handBaseY(screen, s);

    // The left edge of the deal's first layout keeps the badge and the title steady.
    const int n0 = out.initialHandSize, s0 = out.initialSuitCount;
    double left0 = W / 2 - (s0 * w + e + (n0 - s0) * p + (s0 - 1) * e) / 2 + e / 2;
    if (left0 < e) left0 = e;

    const double needed = k * w + e + (n - k) * p + (k - 1) * e;
    // Needing n > 1 keeps the division by n - 1 below from hitting zero. At s = 1, 13 cards in 4
    // suits need 1120; on a width of 740 the step becomes 635 / 12, about 52.9, and the row spans
    // 7.5 to 732.5.
    out.compressed = needed > W && n > 1;
    out.step = out.compressed ? (W - e - w - e / 2) / (n - 1) : p;
    out.handMargin = out.compressed ? e : left0;

    const double t = out.step;
    const double rowWidth = out.compressed ? w + (n - 1) * t : k * w + (n - k) * t + (k - 1) * e;
    double x = W / 2 - rowWidth / 2;
    out.places.reserve(sorted.size());
    for (int i = 0; i < n; ++i) {
        // x has already moved one step t, so this brings the stride across a suit change to w + e:
        // 100 instead of 80 at s = 1.
        if (!out.compressed && i > 0 && sorted[i].type != sorted[i - 1].type) x += w - t + e;
        out.places.push_back({sorted[i], x, i == n - 1 ? w : t, 10 * (i + 1)});
        x += t;
    }
    return out;
}

QPointF opponentCard(int seat, int k, int count, double width, double s) {
    const double X = seatCenterX(seat, width);
    // Centres the whole stack, not its first card: 13 cards at s = 1 take 36 + 30 = 66, so card 0
    // starts 33 left of the seat's centre.
    return {X - ((count - 1) * kStackStep * s + 30 * s) / 2 + k * kStackStep * s, kStackTop * s};
}

QPointF sweepTarget(int winner, QSizeF screen, double s) {
    if (winner == 1) return {screen.width() / 2, screen.height() + kCardHeight * s + 10};
    return {seatCenterX(winner, screen.width()), -2 * kCardHeight * s};
}

double parkedX(double s) { return kParkedX * s; }

double clampToScreen(double x, double itemWidth, double screenWidth, double s) {
    const double lo = kGap * s;
    // An item too wide for the screen would put hi below lo; raising hi pins it to the left gap
    // instead.
    const double hi = std::max(lo, screenWidth - kGap * s - itemWidth);
    return std::clamp(x, lo, hi);
}

QPointF humanBadge(double handMargin, QSizeF screen, double s, double badgeHeight) {
    // Clear of a lifted card where the height allows, never into the trick's row.
    const double aboveLifted = handBaseY(screen, s) - kRaise * s - badgeHeight - kBadgeClearance;
    const double belowTrick = tableSlot(0, screen, s).y() + kCardHeight * s + kBadgeClearance;
    return {handMargin, std::max(aboveLifted, belowTrick)};
}

QPointF roundTitle(double handMargin, double titleWidth, QPointF humanBadgePos, QSizeF screen,
                   double s) {
    const double x = screen.width() - handMargin - titleWidth;
    return {clampToScreen(x, titleWidth, screen.width(), s), humanBadgePos.y() + 2};
}

ReminderRoom roundReminder(QPointF titlePos, double titleWidth, QSizeF screen, double s) {
    const double e = kGap * s;
    ReminderRoom room;
    room.right = titlePos.x() + titleWidth;
    const double liftedTop = handBaseY(screen, s) - kRaise * s;
    room.bottom = std::min(titlePos.y() - 2, liftedTop) - 4;
    const double trickBottom = tableSlot(0, screen, s).y() + kCardHeight * s;
    const double trickRight = tableSlot(3, screen, s).x() + kCardWidth * s;
    // Negative room becomes 0. At s = 1, height 600 and a title at y = 396, bottom is 390 and the
    // trick ends at 329, leaving 57.
    room.belowTrick = std::max(room.bottom - trickBottom - 4, 0.0);
    room.wideWidth = std::max(room.right - e, 0.0);
    room.besideTrick = std::max(room.right - trickRight - e, 0.0);
    return room;
}

double opponentMaxNameWidth(double screenWidth, double s) {
    const double column = (screenWidth - 2 * kGap * s) / 3;
    return std::max(column - 18, 0.0);
}

QPointF opponentBadge(int seat, double badgeWidth, double screenWidth, double s) {
    const double e = kGap * s;
    const double column = (screenWidth - 2 * e) / 3;
    const double maxName = opponentMaxNameWidth(screenWidth, s);
    const int l = seat - 1; // 1, 2, 3 for seats 2, 3, 4
    const double lower = e + (l - 1) * column;
    // A badge wider than the name limit makes upper equal lower and starts at its column's left
    // edge. At s = 1 and width 740, a badge of 100 for seat 2 wants x = 135 but stops at 132.
    const double upper = lower + std::max(maxName - badgeWidth, 0.0);
    const double desired = seatCenterX(seat, screenWidth) - badgeWidth / 2;
    return {std::clamp(desired, lower, upper), kStackTop * s + 39 * s + 10};
}

} // namespace dravel::layout
