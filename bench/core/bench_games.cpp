// Full headless games per second, one thread: the speed of the rules, the scoring and the
// strategies together.

#include "dravel/match_runner.h"

#include <benchmark/benchmark.h>

namespace {

void playGames(benchmark::State& state, dravel::AiDifficulty d) {
    dravel::MatchConfig config;
    config.seats = {d, d, d, d};
    std::uint64_t seed = 1;
    for (auto _ : state) {
        config.seed = seed++;
        benchmark::DoNotOptimize(dravel::playMatch(config));
    }
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GameFourNormal(benchmark::State& s) { playGames(s, dravel::AiDifficulty::normal); }
void BM_GameFourEasy(benchmark::State& s) { playGames(s, dravel::AiDifficulty::easy); }

} // namespace

BENCHMARK(BM_GameFourNormal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFourEasy)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
