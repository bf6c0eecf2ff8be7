/*
 * Measures how well one seat does against the other three. evaluateNeural plays the games on
 * several threads, each game seeded from its number and writing its own slot of the totals, and
 * then hands them to compare for the means and the interval. compare leaves `seconds` at zero, so
 * whoever timed the games sets it before formatComparison makes the printed line.
 */
#include "evaluate.h"

#include "generate.h"

#include "dravel/match_runner.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace dravel::train {

Comparison compare(std::span<const std::array<int, kSeats>> totals, int seat) {
    Comparison c;
    c.games = static_cast<long long>(totals.size());
    // Without games everything stays zero; the divisions below need at least one.
    if (totals.empty()) return c;
    // Whole numbers: the per-game difference times 3 is an integer, so the sums are exact.
    long long seatSum = 0, othersSum = 0, diffSum = 0, diffSquares = 0;
    for (const auto& t : totals) {
        long long others = 0;
        for (int s = 1; s <= kSeats; ++s)
            if (s != seat) others += t[static_cast<std::size_t>(s - 1)];
        const long long own = t[static_cast<std::size_t>(seat - 1)];
        // With own 10 and others 4, 6 and 5 this is 30 - 15 = 15, three times the difference of 5.
        const long long d3 = 3 * own - others;
        seatSum += own;
        othersSum += others;
        diffSum += d3;
        diffSquares += d3 * d3;
    }
    const double n = static_cast<double>(c.games);
    c.seatMean = static_cast<double>(seatSum) / n;
    c.othersMean = static_cast<double>(othersSum) / (3 * n);
    const double mean3 = static_cast<double>(diffSum) / n;
    c.difference = mean3 / 3;
    // Sample variance of the tripled differences; a single game has no spread to measure and would
    // divide by zero. Differences of 1 and 3 are held as 3 and 9: (90 - 2 * 36) / 1 = 18.
    const double variance3 =
        c.games > 1 ? (static_cast<double>(diffSquares) - n * mean3 * mean3) / (n - 1) : 0;
    // Rounding can push a variance near zero below it, and the square root would then give NaN.
    // The last division by 3 undoes the tripling: 1.96 * sqrt(18 / 2) / 3 = 1.96.
    c.ci95 = 1.96 * std::sqrt(std::max(0.0, variance3) / n) / 3;
    return c;
}

Comparison evaluateNeural(const NeuralAI& net, AiDifficulty opponent, long long games,
                          std::uint64_t seed, int threads) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::array<int, kSeats>> totals(static_cast<std::size_t>(games));
    parallelFor(games, threads, [&](long long g) {
        MatchConfig config;
        config.seats = {AiDifficulty::neural, opponent, opponent, opponent};
        config.seed = Random::derive(seed, static_cast<std::uint64_t>(g));
        config.neural = &net;
        totals[static_cast<std::size_t>(g)] = playMatch(config).totals;
    });
    Comparison c = compare(totals, 1);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return c;
}

std::string formatComparison(const std::string& label, const Comparison& c) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "%-22s games %lld  seat %7.2f  others %7.2f  difference %+6.2f +- %.2f  "
                  "[%+.2f, %+.2f]  (%.0f s)\n",
                  label.c_str(), c.games, c.seatMean, c.othersMean, c.difference, c.ci95,
                  c.difference - c.ci95, c.difference + c.ci95, c.seconds);
    return line;
}

} // namespace dravel::train
