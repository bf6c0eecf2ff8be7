#pragma once
// Plays whole games headless between four computer seats: the arena's engine and the source of
// positions for tests and training. Round 1's leader is random; later leaders are random or
// rotate; the trick winner leads; decided rounds end early. Everything random comes from the
// game's seed, so a seed replays the same game.

#include "dravel/card_list.h"
#include "dravel/difficulty.h"
#include "dravel/game_card.h"
#include "dravel/scoring.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace dravel {

class NeuralAI;

// Notified of every step; all methods do nothing by default.
class MatchObserver {
public:
    virtual ~MatchObserver() = default;
    // hands[s] is seat s+1's hand in master-list order.
    virtual void onDeal(int /*round*/, int /*leader*/, const std::array<CardList, kSeats>& /*hands*/) {}
    virtual void onPlay(int /*round*/, int /*trick*/, int /*seat*/, const GameCard& /*card*/) {}
    virtual void onTrick(int /*round*/, int /*trick*/, int /*winner*/,
                         const std::array<int, kSeats>& /*points*/) {}
    virtual void onRound(const RoundResult& /*result*/) {}
};

struct MatchConfig {
    std::array<AiDifficulty, kSeats> seats{};
    std::uint64_t seed = 0;
    bool rotateFirst = false;
    const NeuralAI* neural = nullptr; // for neural seats; Hard plays them without one
};

struct MatchResult {
    std::array<int, kSeats> totals{};
    std::vector<RoundResult> rounds;
    std::optional<int> winnerSeat; // single highest total, none on a tie
};

MatchResult playMatch(const MatchConfig& config, MatchObserver* observer = nullptr);

} // namespace dravel
