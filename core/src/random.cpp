/*
 * Produces repeatable random numbers: a 64-bit seed is stretched into the state words, and nextU64
 * steps those words and feeds both nextInt and nextDouble. Equal seeds and an equal order of calls
 * give equal sequences; the default constructor instead draws its seed from std::random_device.
 */
#include "dravel/random.h"

#include <random>

namespace dravel {

namespace {

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t osSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace

Random::Random() : Random(osSeed()) {}

Random::Random(std::uint64_t seed) {
    for (auto& s : _s) s = splitmix64(seed);
}

std::uint64_t Random::nextU64() {
    const std::uint64_t result = rotl(_s[1] * 5, 7) * 9;
    const std::uint64_t t = _s[1] << 17;
    _s[2] ^= _s[0];
    _s[3] ^= _s[1];
    _s[1] ^= _s[2];
    _s[0] ^= _s[3];
    _s[2] ^= t;
    _s[3] = rotl(_s[3], 45);
    return result;
}

int Random::nextInt(int bound) {
    // Lemire's multiply-and-reject on 32-bit draws: unbiased, the same numbers everywhere.
    const auto range = static_cast<std::uint64_t>(bound);
    std::uint64_t m = (nextU64() >> 32) * range;
    if ((m & 0xffffffffULL) < range) {
        // For a bound of 6 the threshold is 2^32 mod 6 = 4, so a draw whose low half is 0 to 3 is
        // repeated.
        const std::uint64_t threshold = (0x100000000ULL - range) % range;
        while ((m & 0xffffffffULL) < threshold) m = (nextU64() >> 32) * range;
    }
    return static_cast<int>(m >> 32);
}

double Random::nextDouble() { return static_cast<double>(nextU64() >> 11) * 0x1.0p-53; }

// Reads no generator state: base and index alone fix the result.
std::uint64_t Random::derive(std::uint64_t base, std::uint64_t index) {
    std::uint64_t x = base ^ (index * 0xd1342543de82ef95ULL);
    splitmix64(x);
    return splitmix64(x);
}

} // namespace dravel
