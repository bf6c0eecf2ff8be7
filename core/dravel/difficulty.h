#pragma once
// The five strengths of computer player, converted to and from their index and name.

#include <optional>
#include <string_view>

namespace dravel {

enum class AiDifficulty { easy = 0, normal = 1, hard = 2, neural = 3, classicDos = 4 };

inline constexpr int kDifficultyCount = 5;

std::string_view difficultyName(AiDifficulty d); // "easy", ..., "classicDos"
std::optional<AiDifficulty> difficultyFromName(std::string_view name);
std::optional<AiDifficulty> difficultyFromIndex(int index);

} // namespace dravel
