/*
 * Works out which cards a seat has not yet seen and puts numbers on cards and tables for the move
 * evaluations. The card values rate a single card to win or to throw away, while the table values
 * rate the trick as it lies. All of them depend on the round's deal family, and in rounds 7 and 14
 * the families add up.
 */
#include "dravel/rules.h"
#include "dravel/strategies.h"

#include <algorithm>

namespace dravel {

bool MoveContext::canFollow() const {
    if (table.empty()) return false;
    const int suit = ledSuit();
    return std::any_of(legal.begin(), legal.end(),
                       [suit](const GameCard& c) { return c.type == suit; });
}

UnseenCards unseenCards(std::span<const GameCard> hand, std::span<const GameCard> table,
                        std::span<const GameCard> played) {
    // A bit per card (suit-major, rank 7..14) makes the three removals cheap.
    std::uint32_t seen = 0;
    // Type 3, rank 10 sets bit (3 - 1) * 8 + (10 - 7) = 19. Cards outside the deck are skipped,
    // since their shift could leave the 32 bits. A card listed twice just sets its bit again.
    auto mark = [&seen](std::span<const GameCard> cards) {
        for (const GameCard& c : cards)
            if (c.type >= kSpades && c.type <= kHearts && c.num >= kLowestRank && c.num <= kAce)
                seen |= 1u << ((c.type - 1) * 8 + (c.num - kLowestRank));
    };
    mark(hand);
    mark(table);
    mark(played);
    UnseenCards unseen;
    for (int type = kSpades; type <= kHearts; ++type)
        for (int num = kLowestRank; num <= kAce; ++num)
            if (!(seen & (1u << ((type - 1) * 8 + (num - kLowestRank)))))
                unseen.ids[unseen.size++] = CardId{num, type};
    return unseen;
}

int highestUnseenInSuit(int suit, const UnseenCards& unseen) {
    int best = 0;
    for (const CardId& id : unseen.span())
        if (id.type == suit && id.num > best) best = id.num;
    return best;
}

// Zero marks a card that counts for nothing in this round, which the bonus discard tests for. In
// round 14 a heart that is also a girl gets 5 + 10 = 15.
double cardBonusValue(const GameCard& card, int round) {
    double v = 0;
    if (isHeartsDeal(round) && card.isHeart()) v = 5;
    if (isBoysDeal(round) && card.isBoy()) v += 5;
    if (isQueensDeal(round) && card.isGirl()) v += 10;
    if (isKingOfHeartsDeal(round) && card.isKingOfHearts()) v += 50;
    return v;
}

// The rank is the base, so high cards are thrown first even when they carry no penalty. In round 2
// the lowest heart still gets 7 + 10 = 17, above another suit's ace at 14.
double cardPenaltyDumpValue(const GameCard& card, int round) {
    double v = card.num;
    if (isHeartsDeal(round) && card.isHeart()) v += 10;
    if (isBoysDeal(round) && card.isBoy()) v += 10;
    if (isQueensDeal(round) && card.isGirl()) v += 15;
    if (isKingOfHeartsDeal(round) && card.isKingOfHearts()) v += 50;
    return v;
}

namespace {

// The table value of the penalty rounds (offset 0: hearts in 2, boys in 3, queens in 4, the King
// of Hearts in 5, all of them in 7) or of the bonus rounds (offset 7: 9, 10, 11, 12 and 14),
// plus the trick term.
double tableValue(std::span<const GameCard> table, int round, int offset) {
    const int all = 7 + offset;
    double v = 0;
    for (const GameCard& c : table) {
        if ((round == 2 + offset || round == all) && c.isHeart()) v += 2;
        if ((round == 3 + offset || round == all) && c.isBoy()) v += 2;
        if ((round == 4 + offset || round == all) && c.isGirl()) v += 4;
        if ((round == 5 + offset || round == all) && c.isKingOfHearts()) v += 16;
    }
    // This term does not use the offset and does not look at the cards, so an empty table in round
    // 1 or 8 is already worth 2.
    if (isTrickDeal(round)) v += 2;
    return v;
}

} // namespace

double tableBonusValue(std::span<const GameCard> table, int round) {
    return tableValue(table, round, 7);
}

double tablePenaltyValue(std::span<const GameCard> table, int round) {
    return tableValue(table, round, 0);
}

} // namespace dravel
