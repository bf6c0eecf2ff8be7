// Hard: the Normal evaluation plus card counting. Every term reads the unseen cards (the deck
// minus the own hand, the table and the memory of finished tricks).

#include "dravel/rules.h"
#include "dravel/strategies.h"

#include <algorithm>

namespace dravel {

namespace {

int countIf(std::span<const GameCard> cards, auto pred) {
    return static_cast<int>(std::count_if(cards.begin(), cards.end(), pred));
}

int countUnseen(const UnseenCards& unseen, auto pred) {
    const auto ids = unseen.span();
    return static_cast<int>(std::count_if(ids.begin(), ids.end(), pred));
}

// Depends on the suit of the card, not on its rank. In a bonus round it counts own cards that beat
// every unseen card of the suit: two of them with three unseen give 16 + 4.5 = 20.5. In a penalty
// round a suit with no unseen card costs 30, because nobody else can follow and the lead keeps the
// trick.
double leadTerm(const GameCard& card, const MoveContext& ctx, const UnseenCards& unseen) {
    const int suit = card.type;
    const int unseenInSuit = countUnseen(unseen, [suit](const CardId& id) { return id.type == suit; });
    if (isBonusRound(ctx.round)) {
        const int highestUnseen = highestUnseenInSuit(suit, unseen);
        const int masters = countIf(ctx.hand, [&](const GameCard& c) {
            return c.type == suit && c.num > highestUnseen;
        });
        return 8.0 * masters + 1.5 * unseenInSuit;
    }
    if (unseenInSuit == 0) return -30;
    const int lowCards = countIf(ctx.hand, [suit](const GameCard& c) {
        return c.type == suit && c.num < 10;
    });
    return 2.0 * unseenInSuit + 3.0 * lowCards;
}

double middlePositionTerm(const GameCard& card, const MoveContext& ctx, const UnseenCards& unseen) {
    const int led = ctx.ledSuit();
    if (card.type != led) return 0;
    const int winnerNum = DravelRules::currentWinnerNum(ctx.table);
    const int higher = countUnseen(unseen, [&](const CardId& id) {
        return id.type == led && id.num > card.num;
    });
    if (isPenaltyRound(ctx.round)) {
        if (card.num < winnerNum) return 5;
        if (higher == 0) return 0;
        const int k = static_cast<int>(ctx.table.size());
        // The more higher cards are unseen, the likelier someone overtakes. With three higher
        // cards, one card on the table gives 24 / 4 = 6, and two give 24 / 2 = 12. The max keeps
        // the divisor above zero.
        return 8.0 * higher / std::max(1, 2 * (3 - k));
    }
    return card.num > winnerNum && higher == 0 ? 15 : 0;
}

// With three tricks left the term applies to leading and following alike: a high rank gains in a
// penalty round and loses in a bonus round. With two or fewer it applies to leads alone and the
// signs turn round; rank 10 with two higher cards unseen scores -50 + 8 = -42 in a penalty round.
double endgameTerm(const GameCard& card, const MoveContext& ctx, const UnseenCards& unseen) {
    const int r = ctx.remainingTricks;
    const double n = card.num;
    if (r == 3) return isPenaltyRound(ctx.round) ? 2 * n : -2 * n;
    if (r > 2 || !ctx.isLead()) return 0;
    if (isPenaltyRound(ctx.round)) {
        const int higher = countUnseen(unseen, [&](const CardId& id) {
            return id.type == card.type && id.num > card.num;
        });
        return -5 * n + 4.0 * higher;
    }
    return 3 * n + (card.num > highestUnseenInSuit(card.type, unseen) ? 30 : 0);
}

double kingOfHeartsTerm(const GameCard& card, const MoveContext& ctx, const UnseenCards& unseen) {
    // Once the king lies in a finished trick, this term has nothing left to weigh.
    if (DravelRules::hasKingOfHearts(ctx.played)) return 0;
    const bool onTable = DravelRules::hasKingOfHearts(ctx.table);
    const bool holding = DravelRules::hasKingOfHearts(ctx.hand);
    const double n = card.num;
    double v = 0;
    if (isPenaltyRound(ctx.round)) {
        if (holding && !ctx.canFollow() && card.isKingOfHearts()) v = 100;
        if (onTable) v -= 5 * n;
        if (ctx.isLead() && card.isHeart()) v -= 30;
        return v;
    }
    if (onTable && ctx.canFollow()) v = 5 * n;
    if (ctx.isLead() && card.isHeart() && !holding) v += 20;
    // The king is in the own hand here, so a highest unseen heart below it means no unseen card
    // can beat it.
    if (holding && ctx.isLead() && card.isKingOfHearts())
        v += highestUnseenInSuit(kHearts, unseen) < kKing ? 50 : -20;
    return v;
}

} // namespace

// Adds its terms to the Normal score, so their sizes matter relative to that score and to each
// other. A seat that follows suit as last player gets no position term.
double evaluateCardHard(const GameCard& card, const MoveContext& ctx) {
    const UnseenCards unseen = unseenCards(ctx.hand, ctx.table, ctx.played);
    const bool penalty = isPenaltyRound(ctx.round);
    double score = evaluateCardNormal(card, ctx);

    if (ctx.isLead())
        score += leadTerm(card, ctx, unseen);
    else if (ctx.canFollow() && !ctx.isLast())
        score += middlePositionTerm(card, ctx, unseen);

    const int suit = card.type;
    // Playing the only card of a suit empties that suit. It is weighed only where the seat is free
    // to choose the suit.
    if ((ctx.isLead() || !ctx.canFollow()) &&
        countIf(ctx.hand, [suit](const GameCard& c) { return c.type == suit; }) == 1)
        score += penalty ? 15 : -5;

    // This comes on top of leadTerm(), which has already counted the same card among the masters
    // in a bonus round.
    if (ctx.isLead() && card.num > highestUnseenInSuit(suit, unseen))
        score += penalty ? -25 : 20 + 2 * tableBonusValue({}, ctx.round);

    if (isLastTwoDeal(ctx.round) && ctx.remainingTricks <= 3)
        score += endgameTerm(card, ctx, unseen);
    if (isKingOfHeartsDeal(ctx.round)) score += kingOfHeartsTerm(card, ctx, unseen);
    return score;
}

} // namespace dravel
