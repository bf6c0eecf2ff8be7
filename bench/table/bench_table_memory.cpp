// Memory of a table with its art at pixel ratio 3 (the cap): the resident set before the table,
// after its load (art, sprites, grain, cards) and after its first frame at 1480 × 840 logical
// pixels (the cards' cached bitmaps), and the bytes of the art bitmaps themselves.
//
// Run: QT_QPA_PLATFORM=offscreen build/<preset>/bench/table/bench_table_memory
// (the program sets QT_SCALE_FACTOR=3 itself, so the window's pixel ratio is 3).

#include "table_bench_support.h"

#include "art/card_art.h"

#include <benchmark/benchmark.h>

#include <QtCore/QFile>
#include <QtWidgets/QApplication>

#include <unistd.h>

namespace dravel::bench {
namespace {

double residentMb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2) return 0;
    return fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_TableMemoryAtRatio3(benchmark::State& state) {
    QTemporaryDir dir;
    quietSettings(dir);
    for (auto _ : state) {
        const double before = residentMb();
        TableController table(TableController::Options{AiDifficulty::normal, false, 9});
        TableView view(table);
        view.resize(1480, 840);
        view.show(); // loads the table
        const double loaded = residentMb();
        view.viewport()->repaint();
        const double drawn = residentMb();
        qint64 artBytes = 0;
        for (const Sprite& sprite : table.deckArt()) artBytes += sprite.image.sizeInBytes();
        state.counters["pixel_ratio"] = CardArt::pixelRatio();
        state.counters["art_mb"] = static_cast<double>(artBytes) / (1024.0 * 1024.0);
        state.counters["loaded_mb"] = loaded - before;
        state.counters["first_frame_mb"] = drawn - before;
        state.counters["rss_mb"] = drawn;
    }
}
BENCHMARK(BM_TableMemoryAtRatio3)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace dravel::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "3");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
