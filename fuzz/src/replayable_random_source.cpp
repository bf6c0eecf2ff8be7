/*
 * Fills buffers from one global state, so the bytes drawn after seeding depend only on the seed
 * and on the sizes requested, in order.
 */
#include "replayable_random_source.h"

#include "secure_random.h"

namespace dravel::server {
namespace {

std::uint64_t state = 0;

// splitmix64: small, and every seed gives a full-period stream.
std::uint64_t nextWord() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace

void seedReplayableRandom(std::uint64_t seed) { state = seed; }

void secureRandomBytes(std::span<unsigned char> out) {
    // Each word gives up to 8 bytes, lowest first; a 12-byte request uses two words and drops 4
    // bytes.
    for (std::size_t i = 0; i < out.size(); i += 8) {
        const std::uint64_t word = nextWord();
        for (std::size_t b = 0; b < 8 && i + b < out.size(); ++b)
            out[i + b] = static_cast<unsigned char>(word >> (8 * b));
    }
}

} // namespace dravel::server
