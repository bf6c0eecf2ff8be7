#pragma once
// A stand-in for the server's random source in the room fuzzer: the same input gives the same
// room codes, tokens and deals, so a fault found replays. Never linked into the server.

#include <cstdint>

namespace dravel::server {

void seedReplayableRandom(std::uint64_t seed);

} // namespace dravel::server
