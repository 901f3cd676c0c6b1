// Layers: the 32 object layers and their names. 0 "Default", 1 "TransparentFX", 2 "Ignore Raycast"
// (skipped by queries unless asked), 4 "Water", 5 "UI"; build settings name the rest.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ip {

class Layers {
public:
    static constexpr int kCount = 32;
    static constexpr int kDefault = 0;
    static constexpr int kIgnoreRaycast = 2;
    static std::optional<int> fromName(std::string_view name);
    static std::string name(int layer);
    static void define(int layer, std::string name);
    static void resetNames();
};

} // namespace ip
