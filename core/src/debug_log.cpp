/*
 * Sends each log line to an installable sink, or to stderr while none is set.
 */
#include "dravel/debug_log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace dravel {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

DebugLogSink& currentSink() {
    static DebugLogSink sink;
    return sink;
}

void writeToStderr(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

DebugLogSink setDebugLogSink(DebugLogSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

void debugLog(std::string_view line) {
    DebugLogSink sink;
    {
        // The sink is copied under the lock but called after it is released, so a sink that itself
        // logs or replaces the sink does not deadlock.
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    if (sink)
        sink(line);
    else
        writeToStderr(line);
}

} // namespace dravel
