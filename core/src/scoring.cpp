/*
 * Turns cards into points and finished rounds into totals. trickPoints values one trick and
 * pointsOfTaken sums it over the taken cards; isRoundDecided and isRoundOver tell when play may
 * stop, and the rest adds up the recorded rounds and finds the leader. Results are recomputed from
 * the arguments, with no state kept.
 */
#include "dravel/scoring.h"

#include "dravel/rules.h"

#include <algorithm>

namespace dravel {

int trickPoints(int round, std::span<const GameCard> table, int remainingTricks) {
    if (round < 1 || round > kRounds) return 0;
    int hearts = 0, boys = 0, girls = 0;
    bool kingOfHearts = false;
    for (const GameCard& c : table) {
        hearts += c.isHeart();
        boys += c.isBoy();
        girls += c.isGirl();
        kingOfHearts = kingOfHearts || c.isKingOfHearts();
    }
    // The count excludes this trick, so 1 and 0 mark the last two.
    const bool lastTwo = remainingTricks <= 1;
    int points = 0;
    if (isTrickDeal(round)) points += 2;
    if (isHeartsDeal(round)) points += 2 * hearts;
    if (isBoysDeal(round)) points += 2 * boys;
    if (isQueensDeal(round)) points += 4 * girls;
    if (isKingOfHeartsDeal(round) && kingOfHearts) points += 16;
    if (isLastTwoDeal(round) && lastTwo) points += 8;
    return isPenaltyRound(round) ? -points : points;
}

int pointsOfTaken(int round, std::span<const GameCard> cards) {
    CardList taken = DravelRules::cardsOf(cards, kTaken);
    int sum = 0;
    // Which cards share a trick does not change the sum, since the parts count cards or tricks; a
    // remainder below four is left out.
    const int tricks = static_cast<int>(taken.size()) / kSeats;
    for (int i = 0; i < tricks; ++i) {
        const std::span<const GameCard> trick(taken.data() + i * kSeats, kSeats);
        sum += trickPoints(round, trick, kHandSize - 1 - i);
    }
    return sum;
}

bool isRoundDecided(int round, std::span<const GameCard> cards) {
    // Round 9 gives 8 % 7 + 1 = 2, the same kind as round 2.
    const int kind = (round - 1) % 7 + 1; // 2..5 for the rounds that may end early
    if (round < 1 || round > kRounds || kind < 2 || kind > 5) return false;
    // Cards on the table are not yet taken, so their trick must finish first.
    for (const GameCard& c : cards)
        if (c.player == kOnTable) return false;
    for (const GameCard& c : cards) {
        if (!c.inHand()) continue;
        if ((kind == 2 && c.isHeart()) || (kind == 3 && c.isBoy()) || (kind == 4 && c.isGirl()) ||
            (kind == 5 && c.isKingOfHearts()))
            return false;
    }
    return true;
}

bool isRoundOver(int round, std::span<const GameCard> cards) {
    const bool allTaken = std::all_of(cards.begin(), cards.end(), [&](const GameCard& c) {
        return c.player == cards.front().player && c.player < 1;
    });
    // all_of is true for an empty span, hence the separate check.
    return (!cards.empty() && allTaken) || isRoundDecided(round, cards);
}

std::vector<int> historyTotals(std::span<const RoundResult> rounds) {
    std::vector<int> totals(kSeats, 0);
    for (const RoundResult& r : rounds)
        for (std::size_t i = 0; i < r.scores.size() && i < totals.size(); ++i)
            totals[i] += r.scores[i];
    return totals;
}

std::optional<int> winnerIndexOf(std::span<const int> totals) {
    if (totals.empty()) return std::nullopt;
    const auto best = std::max_element(totals.begin(), totals.end());
    // A shared top total, as in 5, 9, 9, has no single winner.
    if (std::count(totals.begin(), totals.end(), *best) > 1) return std::nullopt;
    return static_cast<int>(best - totals.begin());
}

GameSummary GameSummary::build(std::span<const RoundResult> history, bool isFinal) {
    GameSummary s;
    s.rounds.assign(history.begin(), history.end());
    s.totals = historyTotals(history);
    s.isFinal = isFinal;
    return s;
}

} // namespace dravel
