#pragma once
// The game core's debug output: one line per event, no levels, no file. It goes to stderr unless
// the embedding program installs its own sink (the app routes it to its debug log).

#include <functional>
#include <string_view>

namespace dravel {

using DebugLogSink = std::function<void(std::string_view line)>;

// Installs `sink` for every later line and returns the one it replaces. An empty sink restores
// the default (stderr). Safe to call from any thread.
DebugLogSink setDebugLogSink(DebugLogSink sink);

// Writes one line through the current sink.
void debugLog(std::string_view line);

} // namespace dravel
