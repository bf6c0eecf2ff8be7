// dravel-train: builds the Neural player's model. `dravel-train run` does the whole job from a
// seed; the other commands are its steps, for experiments.

#include "evaluate.h"
#include "generate.h"
#include "mlp.h"
#include "pipeline.h"

#include "dravel/debug_log.h"
#include "dravel/neural_ai.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace dravel;
using namespace dravel::train;

// Plain text that no code reads: an option or default changed in a command has to be changed here
// by hand.
const char* kUsage =
    "usage: dravel-train COMMAND [options]\n"
    "  run       generate, train and write the model: the one command (see docs/neural.md)\n"
    "            [--seed S] [--threads T] [--out FILE] [--games N] [--rounds R]\n"
    "            [--round-games N] [--worlds W] [--hidden H1,H2] [--epochs E]\n"
    "            [--first-epochs E] [--temperature T] [--lr X] [--batch B] [--digits D]\n"
    "  generate  --games N --out DATA [--seed S] [--first-game K] [--worlds W] [--student MODEL]\n"
    "  fit       --data DATA[,DATA...] --out FILE [--hidden H1,H2] [--epochs E] [--batch B]\n"
    "            [--lr X] [--temperature T] [--seed S] [--init MODEL] [--digits D]\n"
    "  eval      --model FILE [--games N] [--seed S] [--against hard,classicDos,normal]\n"
    "  match     [--seats teacher,hard,hard,hard] [--games N] [--seed S] [--worlds W]\n"
    "  load-time --model FILE [--runs N]\n"
    "  round     --model FILE --out FILE [--digits D]\n"
    "common: --threads T (default 2)\n";

struct Args {
    std::string command;
    Options options;
};

// Takes the first argument as the command, whatever it looks like, and the rest in pairs: `fit
// --seed 5 --out m` gives seed = 5 and out = m. A repeated option keeps its last value.
Args parse(int argc, char** argv) {
    if (argc < 2) throw std::invalid_argument("no command");
    Args a;
    a.command = argv[1];
    std::map<std::string, std::string> values;
    for (int i = 2; i < argc; ++i) {
        const std::string k = argv[i];
        // An option at the very end has no value and is refused like a word without the dashes.
        if (k.rfind("--", 0) != 0 || i + 1 >= argc)
            throw std::invalid_argument("expected --option value, got '" + k + "'");
        values[k.substr(2)] = argv[++i];
    }
    a.options = Options(std::move(values));
    return a;
}

// An unknown name becomes invalid_argument, which main answers with the usage text and exit code
// 2.
AiDifficulty strategy(const std::string& name) {
    auto d = difficultyFromName(name);
    if (!d) throw std::invalid_argument("unknown strategy '" + name + "'");
    return *d;
}

// Keeps the pointer `what`, not a copy of the text, so it must outlive the returned function, as a
// string literal does. The lines go to stderr and leave stdout to the results.
std::function<void(long long)> progressLine(const char* what, long long total) {
    return [what, total](long long done) {
        std::fprintf(stderr, "  %s %lld / %lld\n", what, done, total);
    };
}

int commandGenerate(const Options& a) {
    GenerateConfig config;
    config.games = a.integer("games", 100);
    config.firstGame = a.integer("first-game", 0);
    config.seed = static_cast<std::uint64_t>(a.integer("seed", 1));
    config.threads = static_cast<int>(a.integer("threads", 2));
    config.teacher.worlds = static_cast<int>(a.integer("worlds", TeacherConfig{}.worlds));
    // Declared outside the if because config.student points at it for as long as the games are
    // played.
    NeuralAI student;
    if (a.has("student")) {
        student = readModel(a.text("student"));
        config.student = &student;
    }
    // The time printed at the end includes writing the file.
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Position> positions =
        generatePositions(config, progressLine("games", config.games));
    writePositions(a.text("out"), positions);
    std::printf("%zu positions from %lld games in %.0f s\n", positions.size(), config.games,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

int commandFit(const Options& a) {
    std::vector<Position> all;
    for (const std::string& path : a.list("data")) {
        const std::vector<Position> part = readPositions(path);
        all.insert(all.end(), part.begin(), part.end());
    }
    TrainConfig config = trainConfigFrom(a, TrainConfig{});
    // With --init the layers come from the model that is read, and config.hidden has no part in
    // building the network.
    Network net = a.has("init") ? networkFromModel(readModel(a.text("init")))
                                : Network::create(config.hidden, config.seed);
    const Split parts = splitPositions(all, 0.05);
    // Hard's regret on the validation positions is printed before training starts, as a mark to
    // hold the network against.
    std::printf("%zu training and %zu validation positions, %zu parameters; Hard's regret %.3f\n",
                parts.train.size(), parts.validation.size(), net.parameterCount(),
                hardRegret(parts.validation));
    net = trainNetwork(std::move(net), parts.train, parts.validation, config, printEpoch);
    // Rounding comes after the training and before writeModel, so the file gets the rounded
    // numbers and no later step trains on them.
    net.roundTo(static_cast<int>(a.integer("digits", 5)));
    writeModel(a.text("out"), net, parts.validation);
    return 0;
}

int commandEval(const Options& a) {
    const NeuralAI net = readModel(a.text("model"));
    const long long games = a.integer("games", 20000);
    const auto seed = static_cast<std::uint64_t>(a.integer("seed", 1));
    const int threads = static_cast<int>(a.integer("threads", 2));
    // Each opponent meets the network with the same seed and so the same game seeds, which makes
    // the lines comparable. The flush shows a line as soon as its games are done.
    for (const std::string& name : a.list("against", "hard,classicDos,normal")) {
        const Comparison c = evaluateNeural(net, strategy(name), games, seed, threads);
        std::cout << formatComparison("neural vs 3 " + name, c) << std::flush;
    }
    return 0;
}

// Seat 1 against seats 2-4; "teacher" names the search, the other names the strategies.
int commandMatch(const Options& a) {
    TeacherConfig teacher;
    teacher.worlds = static_cast<int>(a.integer("worlds", teacher.worlds));
    const std::vector<std::string> names = a.list("seats", "teacher,hard,hard,hard");
    // Has to come before the loop and the label below, which read names[0] to names[3] unchecked.
    if (names.size() != kSeats) throw std::invalid_argument("--seats needs four names");
    std::array<SeatRole, kSeats> seats{};
    // Seats start out as Kind::strategy, so a strategy name only fills in which one. The teacher
    // may sit in several seats, but the comparison is always for seat 1.
    for (std::size_t s = 0; s < kSeats; ++s) {
        if (names[s] == "teacher")
            seats[s].kind = SeatRole::Kind::teacher;
        else
            seats[s].strategy = strategy(names[s]);
    }
    const long long games = a.integer("games", 200);
    const auto start = std::chrono::steady_clock::now();
    const auto totals = playGames(seats, games, static_cast<std::uint64_t>(a.integer("seed", 1)),
                                  static_cast<int>(a.integer("threads", 2)), teacher, nullptr);
    Comparison c = compare(totals, 1);
    c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << formatComparison(names[0] + " vs " + names[1] + "," + names[2] + "," + names[3], c);
    return 0;
}

// Times NeuralAI::loadModel on a file: wall-clock time and the CPU time of this thread (which
// other processes on a busy machine do not inflate).
int commandLoadTime(const Options& a) {
    const std::string path = a.text("model");
    // At least one run, since the median, front and back below need an element.
    const long long runs = std::max<long long>(1, a.integer("runs", 21));
    std::vector<double> wall, cpu;
    // In milliseconds, like the wall time: 0 s and 25,000,000 ns give 25.
    auto cpuNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    for (long long i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        // Loaded anew in each run. The model is destroyed at the end of the loop body, after both
        // clocks have been read, so freeing it is not counted.
        const NeuralAI net = readModel(path);
        cpu.push_back(cpuNow() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The two lists are sorted separately, so the medians may belong to different runs. With 21
    // runs the median is index 10; with an even number it is the upper of the middle two.
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("load %s (%lld runs): wall median %.1f ms (min %.1f, max %.1f), CPU median %.1f ms\n",
                path.c_str(), runs, wall[wall.size() / 2], wall.front(), wall.back(),
                cpu[cpu.size() / 2]);
    return 0;
}

// Rewrites a model with its numbers rounded to fewer digits.
int commandRound(const Options& a) {
    // The input is only read and the result goes to --out. There are no positions at hand here, so
    // writeModel gets an empty list where commandFit passes its validation set.
    Network net = networkFromModel(readModel(a.text("model")));
    net.roundTo(static_cast<int>(a.integer("digits", 4)));
    writeModel(a.text("out"), net, {});
    return 0;
}

} // namespace

// Exit code 0 is success, 2 a wrong command line and 1 any other standard exception; `run` returns
// the pipeline's own code.
int main(int argc, char** argv) {
    try {
        const Args a = parse(argc, argv);
        if (a.command == "run") return runPipeline(pipelineConfigFrom(a.options));
        if (a.command == "generate") return commandGenerate(a.options);
        if (a.command == "fit") return commandFit(a.options);
        if (a.command == "eval") return commandEval(a.options);
        if (a.command == "match") return commandMatch(a.options);
        if (a.command == "load-time") return commandLoadTime(a.options);
        if (a.command == "round") return commandRound(a.options);
        // `--help` works only in the command's place; after a command it is taken as an option and
        // needs a value.
        if (a.command == "--help" || a.command == "help") {
            std::cout << kUsage;
            return 0;
        }
        throw std::invalid_argument("unknown command '" + a.command + "'");
    } catch (const std::invalid_argument& e) {
        // This handler must stay ahead of the general one, which would also catch
        // invalid_argument. The plain logic_error from playGame is not an invalid_argument, so it
        // ends with code 1 and no usage text.
        std::cerr << "dravel-train: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "dravel-train: " << e.what() << "\n";
        return 1;
    }
}
