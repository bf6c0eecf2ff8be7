#pragma once
// dravel-arena: headless tournaments between computer players. The options parser, the
// tournament and its statistics live here so that tests can run them without a process.

#include "dravel/difficulty.h"
#include "dravel/match_runner.h"

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravel::arena {

struct Options {
    long long games = 0;
    std::array<AiDifficulty, kSeats> seats{};
    std::uint64_t seed = 0;
    bool seeded = false;
    bool rotateFirst = false;
    std::string logPath;
    int threads = 1;
    bool json = false;
    std::string modelPath;
};

struct ParseResult {
    std::optional<Options> options;
    std::string error; // one line, set when options is empty and help was not asked
    bool help = false;
};

ParseResult parseOptions(const std::vector<std::string>& args);
std::string usage();

struct SeatStats {
    AiDifficulty strategy{};
    double mean = 0;
    double ci95 = 0; // half-width of the 95 % confidence interval of the mean
    double wins = 0; // a shared top total shares the win
};

struct Report {
    long long games = 0;
    std::uint64_t seed = 0;
    double seconds = 0;
    std::array<SeatStats, kSeats> seats{};
    double gamesPerSecond() const { return seconds > 0 ? static_cast<double>(games) / seconds : 0; }
};

// The network for the neural seats: loaded from --model when a seat is neural. When no seat is
// neural it returns none and says nothing; when a neural seat has no loadable model it returns
// none and says once on `err` that those seats play Hard.
std::unique_ptr<NeuralAI> loadNeuralSeats(const Options& options, std::ostream& err);

// Plays the tournament. `log`, when given, receives the JSON Lines of every game in game order.
// `progress` is called now and then with the number of games finished.
Report run(const Options& options, const NeuralAI* neural, std::ostream* log,
           const std::function<void(long long)>& progress = {});

// The log lines of one game.
std::string gameLog(long long game, std::uint64_t gameSeed, const MatchConfig& config,
                    MatchResult* result = nullptr);

std::string formatTable(const Report& report);
std::string formatJson(const Report& report);

} // namespace dravel::arena
