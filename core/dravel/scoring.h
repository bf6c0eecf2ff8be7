#pragma once
// What a taken trick is worth in each round, when a round is over, and the records the round
// statistics and game-over views receive. Penalty rounds only subtract, bonus rounds only add;
// a game hands out -192 and +192 in all.

#include "dravel/game_card.h"

#include <optional>
#include <span>
#include <vector>

namespace dravel {

// Points for the winner of the trick on `table` (all four cards) in `round`. `remainingTricks`
// is DravelRules::remainingTricks over all cards while the trick is still on the table; the
// trick is one of the last two when it is 1 or less.
int trickPoints(int round, std::span<const GameCard> table, int remainingTricks);

// What the taken cards among `cards` (holder -1) are worth in `round` in all, whoever took them.
// Trick points are a sum over the cards plus a constant per trick and per last-two trick, so any
// cut of the taken cards into tricks of four, in any order, gives this sum.
int pointsOfTaken(int round, std::span<const GameCard> cards);

// Rounds 2-5 and 9-12 end as soon as no card of their kind is left in a hand, but never in the
// middle of a trick.
bool isRoundDecided(int round, std::span<const GameCard> cards);
// All 32 cards taken, or the round decided early.
bool isRoundOver(int round, std::span<const GameCard> cards);

struct RoundResult {
    int round = 0;
    std::vector<int> scores; // index = seat - 1; four entries (a stored one may have fewer)

    template <typename Self, typename F> static void fields(Self& r, F& f) {
        f("round", r.round);
        f("scores", r.scores);
    }

    friend bool operator==(const RoundResult&, const RoundResult&) = default;
};

// Per seat the sum over the rounds; an entry with fewer than four scores adds only those.
std::vector<int> historyTotals(std::span<const RoundResult> rounds);
// Index (seat - 1) of the single highest total; none when empty or when the top is shared.
std::optional<int> winnerIndexOf(std::span<const int> totals);

struct GameSummary {
    std::vector<RoundResult> rounds; // oldest first
    std::vector<int> totals;
    bool isFinal = false;

    static GameSummary build(std::span<const RoundResult> history, bool isFinal);
    std::optional<int> winnerIndex() const { return winnerIndexOf(totals); }
};

} // namespace dravel
