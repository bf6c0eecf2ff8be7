#pragma once
// How a seat fares against the other three: per game the seat's total minus the mean of the
// other three totals, averaged over the games with a 95 % confidence interval. Games are those
// of the arena: playMatch with the game seeds the arena derives from its seed, so a line here
// and `dravel-arena --seed S` with the same seats and model play the very same games.

#include "dravel/difficulty.h"
#include "dravel/game_card.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace dravel {
class NeuralAI;
}

namespace dravel::train {

struct Comparison {
    long long games = 0;
    double seatMean = 0;   // the seat's mean total per game
    double othersMean = 0; // the other three seats' mean total per game
    double difference = 0; // seatMean - othersMean
    double ci95 = 0;       // half-width of the 95 % interval of the difference
    double seconds = 0;
};

// Sums over games; the per-game difference is seat - (sum of the others) / 3.
Comparison compare(std::span<const std::array<int, kSeats>> totals, int seat);

// One Neural seat (seat 1) against three `opponent` seats, as the arena plays it.
Comparison evaluateNeural(const NeuralAI& net, AiDifficulty opponent, long long games,
                          std::uint64_t seed, int threads);

std::string formatComparison(const std::string& label, const Comparison& c);

} // namespace dravel::train
