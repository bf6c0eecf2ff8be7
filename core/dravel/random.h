#pragma once
// The one random source of the game core: xoshiro256** seeded through splitmix64. Seeded, it
// gives the same sequence on every machine (deals, leaders, Easy's coin); default-constructed it
// is seeded from the operating system.

#include <cstdint>
#include <span>
#include <utility>

namespace dravel {

class Random {
public:
    Random();                               // unseeded: seeded from std::random_device
    explicit Random(std::uint64_t seed);

    std::uint64_t nextU64();
    int nextInt(int bound);                 // uniform in [0, bound), bound >= 1
    double nextDouble();                    // uniform in [0, 1)

    template <typename T> void shuffle(std::span<T> items) {
        for (std::size_t i = items.size(); i > 1; --i) {
            std::size_t j = static_cast<std::size_t>(nextInt(static_cast<int>(i)));
            std::swap(items[i - 1], items[j]);
        }
    }

    // A well-mixed seed derived from a base seed and an index (per game, per seat, ...).
    static std::uint64_t derive(std::uint64_t base, std::uint64_t index);

private:
    std::uint64_t _s[4];
};

} // namespace dravel
