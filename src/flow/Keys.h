// Every key of the saved store, with its type. Behaviours read the store when they need a value and
// write it when the value changes; nothing is cached between scenes.
#pragma once

#include "engine/store/KeyValueStore.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace ip::keys {

// Integer keys.
inline constexpr std::string_view Score = "Score";
inline constexpr std::string_view SelectedVehicle = "SelectedVehicle";

// Text keys.
inline constexpr std::string_view Level =
    "Level"; // the level chosen last, as its button name ("1", "2", ...)
inline constexpr std::string_view Audio = "Audio";                     // sound on only when exactly "On"
inline constexpr std::string_view DifficultyLevel = "DifficultyLevel"; // exactly "Low" is easy
inline constexpr std::string_view Start = "Start";                     // "On" after the first main menu
inline constexpr std::string_view Hold = "Hold";     // "no" skips the title's hold step once
inline constexpr std::string_view Loader = "Loader"; // "no" asks for a reset of the robot choice

// Values the game writes.
inline constexpr std::string_view unlocked = "unlocked"; // level keys
inline constexpr std::string_view Unlocked = "Unlocked"; // robot keys (capital U)
inline constexpr std::string_view On = "On";
inline constexpr std::string_view off = "off";
inline constexpr std::string_view Low = "Low";
inline constexpr std::string_view High = "High";
inline constexpr std::string_view Yes = "Yes";
inline constexpr std::string_view no = "no";

// "Level" + N: level N is open (N from 2; level 1 is always open).
inline std::string levelKey(int n) {
    return std::string(Level) + std::to_string(n);
}
// "Vehicle" + N: robot N has been bought (N from 1; robot 0 is always open).
inline std::string vehicleKey(int n) {
    return "Vehicle" + std::to_string(n);
}

// "Level" read strictly: a decimal integer (an optional minus sign and digits, nothing else), or
// nothing.
inline std::optional<int> parseLevelStrict(std::string_view text) {
    int value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
// "Level" read tolerantly: anything that is not a decimal integer counts as level 0.
inline int parseLevelTolerant(std::string_view text) {
    return parseLevelStrict(text).value_or(0);
}

inline int currentLevelTolerant(const KeyValueStore& store) {
    return parseLevelTolerant(store.getString(Level));
}

} // namespace ip::keys
