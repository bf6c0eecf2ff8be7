// Decision latency of each computer player over positions from real games (median, 99th
// percentile and worst single decision, by the wall clock and by the thread's processor time), the DOS-style search by trick 1-8, and whole games per
// second with four seats of one strategy. One thread.
//
// Positions come from seeded games between four Normal seats: every point at which a seat was to
// move, shuffled so that any prefix is a fair sample. The Neural player runs a 154-128-128-32
// network (the trainer's default shape) with seeded random weights, or assets/neural_model.json
// when that file exists.

#include "dravel/dravel_ai.h"
#include "dravel/game_state.h"
#include "dravel/match_runner.h"
#include "dravel/neural_ai.h"
#include "dravel/random.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace dravel;

struct Position {
    std::array<GameCard, kDeckSize> cards;
    CardList played;
    int round = 1;
    int seat = 1;
    int trick = 1; // 1-8 within the deal
};

const std::vector<Position>& positions() {
    static const std::vector<Position> all = [] {
        std::vector<Position> out;
        Random random(2024);
        for (int g = 0; g < 40; ++g) {
            GameState game;
            game.deal(random, random.nextInt(kSeats) + 1);
            while (!game.gameOver()) {
                while (!game.roundOver()) {
                    Position p;
                    p.cards = game.cards;
                    p.played = CardList(std::span<const GameCard>(game.played));
                    p.round = game.round;
                    p.seat = game.player;
                    int inHands = 0, onTable = 0;
                    for (const GameCard& c : game.cards) {
                        inHands += c.inHand();
                        onTable += c.player == kOnTable;
                    }
                    p.trick = (kDeckSize - inHands - onTable) / 4 + 1;
                    out.push_back(p);
                    const auto c = chooseMove(requestFor(game, game.player), random);
                    game.play(game.player, c->num, c->type);
                }
                game.finishRound();
                if (!game.gameOver()) game.startNextRound(random, game.nextLeader(false, random));
            }
        }
        random.shuffle(std::span<Position>(out));
        return out;
    }();
    return all;
}

std::string randomModel(const std::vector<int>& sizes, std::uint64_t seed) {
    Random random(seed);
    auto value = [&random](int fanIn) {
        return std::to_string((random.nextDouble() * 2 - 1) / std::sqrt(fanIn)) + "e0";
    };
    std::string weights, biases;
    for (std::size_t l = 0; l + 1 < sizes.size(); ++l) {
        weights += l ? ",[" : "[";
        for (int r = 0; r < sizes[l]; ++r) {
            weights += r ? ",[" : "[";
            for (int c = 0; c < sizes[l + 1]; ++c) weights += (c ? "," : "") + value(sizes[l]);
            weights += "]";
        }
        weights += "]";
        biases += l ? ",[" : "[";
        for (int c = 0; c < sizes[l + 1]; ++c) biases += (c ? "," : "") + value(sizes[l]);
        biases += "]";
    }
    return "{\"weights\": [" + weights + "], \"biases\": [" + biases + "]}";
}

const NeuralAI& network() {
    static const NeuralAI net = [] {
        NeuralAI n;
        const std::filesystem::path asset = std::filesystem::path(DRAVEL_SOURCE_DIR) / "assets/neural_model.json";
        if (!(std::filesystem::exists(asset) && n.loadModel(asset)))
            n.loadModelFromText(randomModel({154, 128, 128, 32}, 7));
        return n;
    }();
    return net;
}

// This thread's processor time: unlike the wall clock it does not count the time the thread
// waits for a core, which on a shared machine can be most of it. Reading it costs a system call
// (about half a microsecond), which the figures include.
double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Times one decision per iteration, walking the positions that pass `keep`.
template <typename Keep> void latency(benchmark::State& state, AiDifficulty d, Keep keep) {
    std::vector<const Position*> pool;
    for (const Position& p : positions())
        if (keep(p)) pool.push_back(&p);
    const NeuralAI* net = d == AiDifficulty::neural ? &network() : nullptr;
    Random random(1);
    std::vector<double> micros, cpuMicros;
    std::size_t i = 0;
    for (auto _ : state) {
        const Position& p = *pool[i++ % pool.size()];
        MoveRequest request;
        request.cards = p.cards;
        request.played = p.played;
        request.round = p.round;
        request.seat = p.seat;
        request.difficulty = d;
        request.neural = net;
        const double cpuStart = threadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        auto card = chooseMove(request, random);
        benchmark::DoNotOptimize(card);
        const auto end = std::chrono::steady_clock::now();
        cpuMicros.push_back(threadCpuMicros() - cpuStart);
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    auto at = [](std::vector<double>& v, double q) {
        std::sort(v.begin(), v.end());
        return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))];
    };
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
    state.counters["cpu_median_us"] = at(cpuMicros, 0.5);
    state.counters["cpu_p99_us"] = at(cpuMicros, 0.99);
    state.counters["positions"] = static_cast<double>(std::min(pool.size(), micros.size()));
}

void BM_Decision(benchmark::State& state) {
    latency(state, static_cast<AiDifficulty>(state.range(0)), [](const Position&) { return true; });
    state.SetLabel(std::string(difficultyName(static_cast<AiDifficulty>(state.range(0)))));
}

void BM_DosDecisionByTrick(benchmark::State& state) {
    const int trick = static_cast<int>(state.range(0));
    latency(state, AiDifficulty::classicDos, [trick](const Position& p) { return p.trick == trick; });
}

void games(benchmark::State& state, AiDifficulty d) {
    MatchConfig config;
    config.seats = {d, d, d, d};
    config.neural = d == AiDifficulty::neural ? &network() : nullptr;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        config.seed = seed++;
        benchmark::DoNotOptimize(playMatch(config));
    }
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GamesFourHard(benchmark::State& s) { games(s, AiDifficulty::hard); }
void BM_GamesFourNeural(benchmark::State& s) { games(s, AiDifficulty::neural); }
void BM_GamesFourClassicDos(benchmark::State& s) { games(s, AiDifficulty::classicDos); }

} // namespace

BENCHMARK(BM_Decision)
    ->ArgName("strategy")
    ->DenseRange(0, kDifficultyCount - 1)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(BM_DosDecisionByTrick)->ArgName("trick")->DenseRange(1, 8)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_GamesFourHard)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamesFourNeural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GamesFourClassicDos)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
