#pragma once
// The enumerations the player's preferences take their values from. Each is stored by its value
// name (lower camel case, exactly as below); the declaration order matters, since some derived
// values and the options page walk the values in that order. An unknown or missing stored name
// falls back to the default without complaint.

#include "dravel/difficulty.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <string_view>

namespace dravel {

enum class AnimationSpeed { slow, normal, fast, instant };
enum class TableFelt { green, blue, crimson, charcoal };
enum class AppLanguage { system, english, russian };
enum class FirstDealer { random, rotate };
enum class HandOrder { ascending, descending };
// How large the cards grow with the window (table_layout.h's scaleForScreen).
enum class CardSize { small, medium, large };

template <typename E> struct EnumNames;
template <> struct EnumNames<AnimationSpeed> {
    static constexpr std::array<std::string_view, 4> names{"slow", "normal", "fast", "instant"};
};
template <> struct EnumNames<TableFelt> {
    static constexpr std::array<std::string_view, 4> names{"green", "blue", "crimson", "charcoal"};
};
template <> struct EnumNames<AppLanguage> {
    static constexpr std::array<std::string_view, 3> names{"system", "english", "russian"};
};
template <> struct EnumNames<FirstDealer> {
    static constexpr std::array<std::string_view, 2> names{"random", "rotate"};
};
template <> struct EnumNames<HandOrder> {
    static constexpr std::array<std::string_view, 2> names{"ascending", "descending"};
};
template <> struct EnumNames<CardSize> {
    static constexpr std::array<std::string_view, 3> names{"small", "medium", "large"};
};
// The computer players' strength is the core's AiDifficulty; its stored names are these.
template <> struct EnumNames<AiDifficulty> {
    static constexpr std::array<std::string_view, kDifficultyCount> names{
        "easy", "normal", "hard", "neural", "classicDos"};
};

template <typename E> QString enumName(E value) {
    const std::string_view n = EnumNames<E>::names[static_cast<std::size_t>(value)];
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

// The first value whose name equals `name` exactly (case-sensitive), or none.
template <typename E> std::optional<E> findEnum(const QString& name) {
    const auto& names = EnumNames<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i].data(), static_cast<qsizetype>(names[i].size())))
            return static_cast<E>(i);
    return std::nullopt;
}

template <typename E> E enumFromName(const QString& name, E fallback) {
    return findEnum<E>(name).value_or(fallback);
}

} // namespace dravel
