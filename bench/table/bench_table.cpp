// The card table's frame cost and idle cost.
//
//   BM_SweepFrame/full   a trick swept off the table at 1480 × 840: the whole window drawn per
//                        frame (median and 99th percentile per frame, in ms)
//   BM_SweepFrame/dirty  the same frames as Qt draws them: only what changed since the last one
//   BM_IdleCpu           the human's turn, nothing moving: process CPU over 10 s of the real
//                        event loop, and the frames run meanwhile
//
// Run: QT_QPA_PLATFORM=offscreen build/<preset>/bench/table/bench_table

#include "table_bench_support.h"

#include "clock/clock.h"

#include <benchmark/benchmark.h>

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <ctime>
#include <vector>

namespace dravel::bench {
namespace {

// Plays the human's first legal card wherever it lies.
void playFirstLegal(TableController& table) {
    for (const layout::HandSlot& place : table.deck().handLayout().places) {
        Card* c = table.deck().card(place.card.num, place.card.type);
        table.onTapUp({c->pos().x() + c->hitWidth / 2, c->baseY + 60});
        if (!table.deck().inHand(c)) return;
    }
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(i, samples.size() - 1)];
}

void BM_SweepFrame(benchmark::State& state) {
    const bool full = state.range(0) == 1;
    QTemporaryDir dir;
    quietSettings(dir);
    TableController table(TableController::Options{AiDifficulty::normal, false, 3});
    TableView view(table);
    view.resize(1480, 840);
    view.show();
    // Play on the real clock until a full trick lies on the table and has landed.
    const bool reached = runEvents([&] {
        if (humansTurn(table)) playFirstLegal(table);
        return table.deck().getCardsTable().size() == 4 && !table.deck().moving();
    });
    if (!reached) {
        state.SkipWithError("no full trick reached");
        return;
    }
    table.onRemove(); // the engine stops here; the benchmark moves the cards itself
    std::vector<Card*> trick = table.deck().getCardsTable();
    const Deck& deck = table.deck();
    std::sort(trick.begin(), trick.end(), [&deck](Card* a, Card* b) { return deck.stateOf(a).order < deck.stateOf(b).order; });
    CardList cards;
    std::vector<QPointF> restingPlaces;
    for (Card* c : trick) {
        cards.push_back(GameCard{c->num(), c->type(), kTaken, deck.stateOf(c).owner, deck.stateOf(c).order});
        restingPlaces.push_back(c->pos());
    }
    GameSettings::instance().setAnimationSpeed(AnimationSpeed::normal);
    QCoreApplication::processEvents();

    morvane::ScopedVirtualClock clock;
    // Wall time per frame, and the thread's CPU time per frame (what the frame costs when the
    // machine is shared and the wall clock also counts other processes' turns).
    std::vector<double> samples, cpuSamples;
    QElapsedTimer timer;
    for (auto _ : state) {
        for (std::size_t i = 0; i < trick.size(); ++i) {
            trick[i]->cancelFlight();
            trick[i]->setPos(restingPlaces[i]);
        }
        QCoreApplication::processEvents();
        table.deck().trickTaken(3, cards);
        while (table.deck().moving()) {
            clock->advance(TableController::kFrameMs);
            const double cpu0 = threadCpuMs();
            timer.start();
            table.deck().step(clock->nowMs());
            if (full)
                view.viewport()->repaint();
            else
                QCoreApplication::processEvents();
            samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpuSamples.push_back(threadCpuMs() - cpu0);
        }
    }
    state.counters["frames"] = static_cast<double>(samples.size());
    state.counters["p50_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
    state.counters["cpu_p50_ms"] = percentile(cpuSamples, 0.5);
    state.counters["cpu_p99_ms"] = percentile(cpuSamples, 0.99);
}
BENCHMARK(BM_SweepFrame)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_IdleCpu(benchmark::State& state) {
    QTemporaryDir dir;
    quietSettings(dir);
    TableController table(TableController::Options{AiDifficulty::normal, false, 5});
    TableView view(table);
    view.resize(1480, 840);
    view.show();
    if (!runEvents([&] { return humansTurn(table) && !table.frameLoopRunning(); })) {
        state.SkipWithError("the human's turn was not reached");
        return;
    }
    for (auto _ : state) {
        const qint64 frames = table.framesRun();
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        const double before = cpuSeconds();
        loop.exec();
        const double used = cpuSeconds() - before;
        state.counters["cpu_percent"] = used / 10.0 * 100.0;
        state.counters["cpu_ms"] = used * 1000.0;
        state.counters["frames"] = static_cast<double>(table.framesRun() - frames);
    }
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace dravel::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
