// Whole local games through the engine: the queue, the deck's model, the game flow with all its
// pauses on a virtual clock, the save at every settled step, three Normal computer seats and a
// stand-in human playing Normal's choice. Against it, the core match runner playing four Normal
// seats: the ratio is what the engine adds. One thread.
//
// The store is a real QSettings file in a temporary folder: on /dev/shm (RAM) by default, so the
// figure is the engine's work; argument 1 puts it on the disk, where the save writer's thread
// waits for every fsync; argument 3 saves nothing at all (the play alone: the figure held
// against the core runner's, which must stay within 3 times it). BM_SaveGameState is what one
// save costs the interface thread (p50/p99 of single calls), BM_StoreWrite what the writer's
// thread spends on it.

#include "engine/game_settings.h"
#include "engine/local_game.h"
#include "engine/save_writer.h"
#include "engine/storage.h"

#include "clock/clock.h"
#include "dravel/dravel_ai.h"
#include "dravel/match_runner.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace dravel;

std::unique_ptr<QTemporaryDir> useStore(bool onDisk) {
    const QString shm = QStringLiteral("/dev/shm");
    const QString base = !onDisk && QFileInfo(shm).isDir() ? shm : QDir::tempPath();
    auto dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/dravel-bench-XXXXXX"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir->path());
    GameSettings::instance().load();
    return dir;
}

enum StoreKind { shmStore = 0, diskStore = 1, noSave = 3 };

// Plays one whole game; returns the number of human moves (so the work cannot be dropped).
int playEngineGame(std::uint64_t seed, StoreKind store) {
    morvane::ScopedVirtualClock clock;
    LocalGame::Options options;
    options.difficulty = AiDifficulty::normal;
    options.seed = seed;
    options.save = store != noSave;
    LocalGame game(options);
    game.load();
    Random humanRandom(seed);
    HeadlessDriver driver(game, clock.clock(), [&](const CardList&) {
        return *chooseMove(requestFor(game.state(), 1, AiDifficulty::normal), humanRandom);
    });
    driver.run();
    SaveWriter::instance().flush(); // the game's last save is part of its cost
    if (!game.isGameOver()) throw std::logic_error("the game did not finish");
    return driver.humanMoves;
}

const char* storeLabel(StoreKind store) {
    switch (store) {
    case shmStore: return "store on /dev/shm";
    case diskStore: return "store on disk";
    case noSave: return "nothing saved";
    }
    return "";
}

void BM_EngineGame(benchmark::State& state) {
    const auto store = static_cast<StoreKind>(state.range(0));
    const auto dir = useStore(store == diskStore);
    std::uint64_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(playEngineGame(seed++, store));
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(storeLabel(store));
}

void BM_CoreMatch(benchmark::State& state) {
    MatchConfig config;
    config.seats = {AiDifficulty::normal, AiDifficulty::normal, AiDifficulty::normal,
                    AiDifficulty::normal};
    std::uint64_t seed = 1;
    for (auto _ : state) {
        config.seed = seed++;
        benchmark::DoNotOptimize(playMatch(config));
    }
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The engine's cost against the core runner's, game for game in the same run: each iteration
// plays one core match and one headless engine game (nothing saved) on the same seed and adds
// up the thread's CPU time of each. "ratio" is engine over core; it must stay at 3 or below.
void BM_EngineOverCore(benchmark::State& state) {
    const auto dir = useStore(false);
    MatchConfig config;
    config.seats = {AiDifficulty::normal, AiDifficulty::normal, AiDifficulty::normal,
                    AiDifficulty::normal};
    double coreMs = 0, engineMs = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        config.seed = seed;
        const double t0 = threadCpuMs();
        benchmark::DoNotOptimize(playMatch(config));
        const double t1 = threadCpuMs();
        benchmark::DoNotOptimize(playEngineGame(seed, noSave));
        const double t2 = threadCpuMs();
        coreMs += t1 - t0;
        engineMs += t2 - t1;
        ++seed;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["core_ms"] = coreMs / n;
    state.counters["engine_ms"] = engineMs / n;
    state.counters["ratio"] = coreMs > 0 ? engineMs / coreMs : 0;
}

// A new game (round 1, as dealt) whose saves go to a store on the disk or on /dev/shm.
struct GameToSave {
    explicit GameToSave(bool onDisk) : dir(useStore(onDisk)) { game.load(); }
    std::unique_ptr<QTemporaryDir> dir;
    morvane::ScopedVirtualClock clock;
    LocalGame game{LocalGame::Options{.seed = 1}};
};

// One save as the game makes it, timed on the calling (interface) thread: the saved object built,
// encoded and handed to the save writer, which stores it in the background (coalescing while it
// is busy). Reports the median and the 99th percentile of single calls in microseconds.
void BM_SaveGameState(benchmark::State& state) {
    GameToSave saving(state.range(0) == 1);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Storage::saveGameState(saving.game.toJson());
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    SaveWriter::instance().flush();
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.SetLabel(storeLabel(state.range(0) == 1 ? diskStore : shmStore));
}

// What the save writer's thread spends on one save: the text written to the store, flushed and
// renamed into place.
void BM_StoreWrite(benchmark::State& state) {
    GameToSave saving(state.range(0) == 1);
    const QString text = QString::fromStdString(saving.game.toJson().dump());
    for (auto _ : state) Storage::putString(QString::fromLatin1(keys::gameState), text);
    state.SetLabel(storeLabel(state.range(0) == 1 ? diskStore : shmStore));
}

} // namespace

BENCHMARK(BM_CoreMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineOverCore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineGame)->Arg(noSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineGame)->Arg(shmStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineGame)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveGameState)->Arg(0)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveGameState)->Arg(1)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreWrite)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StoreWrite)->Arg(1)->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
