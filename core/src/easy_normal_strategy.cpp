/*
 * Chooses cards for the easy, normal and hard levels. Easy mixes a random pick with a plain
 * lowest-or-highest rule. Normal and hard score each legal card and keep the best, differing only
 * in the scoring function. The normal score splits by penalty or bonus round, then by leading,
 * following or discarding, and finally adjusts for the rounds that count the last two tricks.
 */
#include "dravel/random.h"
#include "dravel/rules.h"
#include "dravel/strategies.h"

#include <algorithm>
#include <limits>

namespace dravel {

GameCard easyMove(const MoveContext& ctx, Random& random) {
    // A second number is drawn only when the first falls below 0.3, so the order and number of
    // draws must stay the same for a seed to replay the same game.
    if (random.nextDouble() < 0.3)
        return ctx.legal[static_cast<std::size_t>(random.nextInt(static_cast<int>(ctx.legal.size())))];

    CardList sorted(ctx.legal);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GameCard& a, const GameCard& b) { return a.num < b.num; });
    const bool discarding = !ctx.isLead() && !ctx.canFollow();
    // Penalty rounds duck (lowest) unless discarding; bonus rounds do the opposite. Stable sort:
    // among equal ranks the first in hand order is taken at either end.
    const bool wantLowest = isPenaltyRound(ctx.round) != discarding;
    if (wantLowest) return sorted.front();
    const int top = sorted[sorted.size() - 1].num;
    return *std::find_if(sorted.begin(), sorted.end(),
                         [top](const GameCard& c) { return c.num == top; });
}

namespace {

int suitLength(std::span<const GameCard> hand, int suit) {
    return static_cast<int>(std::count_if(hand.begin(), hand.end(),
                                          [suit](const GameCard& c) { return c.type == suit; }));
}

double evalPenaltyNormal(const GameCard& card, const MoveContext& ctx, int winnerNum) {
    const double n = card.num;
    double score;
    if (ctx.isLead()) {
        score = -2 * n - 3 * suitLength(ctx.hand, card.type);
        if (isHeartsDeal(ctx.round) && card.isHeart()) score -= 20;
    } else if (ctx.canFollow()) {
        // The last seat knows the final trick. In round 2 with two hearts on the table, worth 4, a
        // winning king scores -2 * 4 - 13 = -21, while a losing 9 scores 13.5, so the highest
        // losing card is preferred.
        if (ctx.isLast())
            score = card.num > winnerNum ? -2 * tablePenaltyValue(ctx.table, ctx.round) - n : 1.5 * n;
        else
            score = card.num > winnerNum ? -2 * n : n;
    } else {
        score = 5 * cardPenaltyDumpValue(card, ctx.round);
    }
    if (isLastTwoDeal(ctx.round)) {
        // In the endgame this reverses the wish to shed high losing cards: for a seat that follows
        // but is not last, n - 3n = -2n, so the lowest is kept in front.
        if (ctx.endgame())
            score -= 3 * n;
        else if (!ctx.canFollow())
            score += n;
    }
    return score;
}

double evalBonusNormal(const GameCard& card, const MoveContext& ctx, int winnerNum) {
    const double n = card.num;
    double score;
    if (ctx.isLead()) {
        score = 2 * n + 1.5 * suitLength(ctx.hand, card.type);
        if (isHeartsDeal(ctx.round) && card.isHeart()) score += 10;
    } else if (ctx.canFollow()) {
        const double b = tableBonusValue(ctx.table, ctx.round);
        // Winning pays three times the table, less half the rank, so the cheapest winner is best.
        // With a table worth 2, an ace scores 6 - 7 = -1 and still beats a losing 7 at -7.
        if (ctx.isLast())
            score = card.num > winnerNum ? 3 * b - 0.5 * n : -n;
        else
            score = card.num > winnerNum ? n + b : -n;
    } else {
        const double v = cardBonusValue(card, ctx.round);
        score = -5 * v;
        // Worthless cards go first, lowest rank leading: a 7 scores 3 and an ace -4, while a card
        // worth 5 scores -25.
        if (v == 0) score += 10 - n;
    }
    if (isLastTwoDeal(ctx.round)) {
        if (ctx.endgame())
            score += 3 * n;
        else if (ctx.isLead())
            score -= 1.5 * n;
    }
    return score;
}

} // namespace

double evaluateCardNormal(const GameCard& card, const MoveContext& ctx) {
    // The winning rank is 0 on an empty table, but the lead branches do not use it.
    const int winnerNum = DravelRules::currentWinnerNum(ctx.table);
    return isPenaltyRound(ctx.round) ? evalPenaltyNormal(card, ctx, winnerNum)
                                     : evalBonusNormal(card, ctx, winnerNum);
}

namespace {
template <typename Score> GameCard bestByScore(const MoveContext& ctx, Score score) {
    const GameCard* best = nullptr;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (const GameCard& c : ctx.legal) {
        const double s = score(c);
        // The strict comparison keeps the first of equal scores in hand order, so the choice is
        // repeatable.
        if (s > bestScore) {
            bestScore = s;
            best = &c;
        }
    }
    return best ? *best : ctx.legal.front();
}
} // namespace

GameCard normalMove(const MoveContext& ctx) {
    return bestByScore(ctx, [&ctx](const GameCard& c) { return evaluateCardNormal(c, ctx); });
}

GameCard hardMove(const MoveContext& ctx) {
    return bestByScore(ctx, [&ctx](const GameCard& c) { return evaluateCardHard(c, ctx); });
}

} // namespace dravel
