/*
 * Converts difficulties to and from their names and indexes, with an empty optional for an unknown
 * name or index.
 */
#include "dravel/difficulty.h"

#include <array>

namespace dravel {

namespace {
// The position in this table is the enumerator's numeric value, so the order here must follow the
// enum in both directions.
constexpr std::array<std::string_view, kDifficultyCount> kNames = {"easy", "normal", "hard",
                                                                  "neural", "classicDos"};
}

std::string_view difficultyName(AiDifficulty d) { return kNames[static_cast<int>(d)]; }

std::optional<AiDifficulty> difficultyFromName(std::string_view name) {
    for (int i = 0; i < kDifficultyCount; ++i)
        if (kNames[i] == name) return static_cast<AiDifficulty>(i);
    return std::nullopt;
}

std::optional<AiDifficulty> difficultyFromIndex(int index) {
    if (index < 0 || index >= kDifficultyCount) return std::nullopt;
    return static_cast<AiDifficulty>(index);
}

} // namespace dravel
