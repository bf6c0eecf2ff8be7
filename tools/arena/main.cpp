// dravel-arena: plays many headless games between computer players and reports each seat's mean
// total with a 95 % confidence interval, its wins and the speed.

#include "arena.h"

#include "dravel/neural_ai.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>

// Exits with 0 after a report or the help text, 2 for bad arguments or a log file that cannot be
// written, and 1 when the run throws.
int main(int argc, char** argv) {
    using namespace dravel;
    using namespace dravel::arena;
    const ParseResult parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::cout << usage();
        return 0;
    }
    if (!parsed.options) {
        std::cerr << "dravel-arena: " << parsed.error << "\n";
        return 2;
    }
    const Options& options = *parsed.options;

    // The log goes to a temporary file beside the target and is renamed only when complete.
    std::ofstream logFile;
    std::filesystem::path logTemp;
    if (!options.logPath.empty()) {
        logTemp = options.logPath + ".partial";
        // Opened before any game is played, so an unwritable folder is noticed at once and not
        // after a long run.
        logFile.open(logTemp, std::ios::binary | std::ios::trunc);
        if (!logFile) {
            std::cerr << "dravel-arena: cannot write the log file '" << options.logPath << "'\n";
            return 2;
        }
    }

    // Progress is drawn only on a terminal. It goes to stderr, so stdout carries nothing but the
    // report.
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    auto progress = [&](long long done) {
        // The carriage return redraws the same line; the line break follows once the count reaches
        // the total.
        std::fprintf(stderr, "\r%lld / %lld games", done, options.games);
        if (done == options.games) std::fprintf(stderr, "\n");
    };
    // Must outlive run(), which gets only the raw pointer.
    const std::unique_ptr<NeuralAI> neural = loadNeuralSeats(options, std::cerr);
    Report report;
    try {
        // A null function makes run() play on this thread instead of polling.
        report = run(options, neural.get(), logFile.is_open() ? &logFile : nullptr,
                     showProgress ? std::function<void(long long)>(progress) : nullptr);
    } catch (const std::exception& e) {
        std::cerr << "dravel-arena: " << e.what() << "\n";
        if (!logTemp.empty()) std::filesystem::remove(logTemp);
        return 1;
    }
    if (logFile.is_open()) {
        // Closing flushes the buffered lines before the file takes its final name.
        logFile.close();
        std::error_code ec;
        std::filesystem::rename(logTemp, options.logPath, ec);
        if (!logFile || ec) {
            std::cerr << "dravel-arena: cannot write the log file '" << options.logPath << "'\n";
            std::filesystem::remove(logTemp, ec);
            return 2;
        }
    }
    std::cout << (options.json ? formatJson(report) : formatTable(report));
    return 0;
}
