#pragma once
// Collects the core's debug log for the life of the object (tests of the lines the core writes).

#include "dravel/debug_log.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravel::test {

class LogCapture {
public:
    LogCapture() {
        _previous = setDebugLogSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { setDebugLogSink(std::move(_previous)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines;

private:
    DebugLogSink _previous;
};

} // namespace dravel::test
