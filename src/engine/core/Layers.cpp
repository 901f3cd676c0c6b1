/*
 * Keeps one program-wide table of layer names, filled with the built-in ones on first use and
 * searched by name or by index. An empty entry is a layer without a name.
 */
#include "engine/core/Layers.h"

#include <array>
#include <optional>

namespace ip {

namespace {
std::array<std::string, Layers::kCount> builtIn() {
    std::array<std::string, Layers::kCount> a;
    a[0] = "Default";
    a[1] = "TransparentFX";
    a[2] = "Ignore Raycast";
    a[4] = "Water";
    a[5] = "UI";
    return a;
}

std::array<std::string, Layers::kCount>& names() {
    static std::array<std::string, Layers::kCount> n = builtIn();
    return n;
}
} // namespace

std::optional<int> Layers::fromName(std::string_view name) {
    // The lowest index wins when two layers share a name. Unnamed layers are skipped, so an empty
    // name finds nothing.
    for (int i = 0; i < kCount; ++i)
        if (!names()[static_cast<std::size_t>(i)].empty() && names()[static_cast<std::size_t>(i)] == name)
            return i;
    return std::nullopt;
}

std::string Layers::name(int layer) {
    if (layer < 0 || layer >= kCount) return {};
    return names()[static_cast<std::size_t>(layer)];
}

void Layers::define(int layer, std::string name) {
    // Built-in names can be replaced too; an index outside 0..31 is ignored.
    if (layer >= 0 && layer < kCount) names()[static_cast<std::size_t>(layer)] = std::move(name);
}

void Layers::resetNames() {
    names() = builtIn();
}

} // namespace ip
