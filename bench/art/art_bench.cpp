// How long the table waits for its card art, and how much memory the bitmaps take.
//
//   build/dev/bench/art/bench_art
//
// LoadDeckArt/2 is the whole art set (52 faces, cover, back) at pixel ratio 2; LoadDeckArt/3 at
// the cap, where the counters give the bytes of the loaded map (`map_MiB`) and the process's
// peak resident memory (`peak_rss_MiB`).

#include "art/card_art_utils.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace dravel;

double mebibytes(double bytes) {
    return bytes / (1024.0 * 1024.0);
}

double mapBytes(const SpriteMap& map) {
    double bytes = 0;
    for (const Sprite& sprite : map)
        bytes += double(sprite.image.sizeInBytes());
    return bytes;
}

double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void LoadDeckArt(benchmark::State& state) {
    CardArt::setPixelRatio(double(state.range(0)));
    double bytes = 0;
    for (auto _ : state) {
        const SpriteMap art = loadDeckArt(QLocale("en_US"));
        bytes = mapBytes(art);
        benchmark::DoNotOptimize(art.size());
    }
    state.counters["map_MiB"] = mebibytes(bytes);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(LoadDeckArt)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void LoadDeckSprites(benchmark::State& state) {
    double bytes = 0;
    for (auto _ : state) {
        const SpriteMap sprites = loadDeckSprites();
        bytes = double(sprites.value("shadow").image.sizeInBytes()); // all share one atlas
        benchmark::DoNotOptimize(sprites.size());
    }
    state.counters["atlas_MiB"] = mebibytes(bytes);
}
BENCHMARK(LoadDeckSprites)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
