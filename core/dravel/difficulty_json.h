#pragma once
// A difficulty in a JSON record (a wire message, the saved game): by its name, "easy", ...,
// "classicDos" (dravel/json_fields.h).

#include "dravel/difficulty.h"
#include "dravel/json_fields.h"

#include <optional>
#include <string>
#include <string_view>

template <> struct dravel::json::EnumNames<dravel::AiDifficulty> {
    static std::string name(AiDifficulty d) { return std::string(difficultyName(d)); }
    static std::optional<AiDifficulty> find(std::string_view name) { return difficultyFromName(name); }
};
