// Material: how a surface is painted: a colour, an optional texture multiplied by it, and whether it
// is blended (drawn after the opaque surfaces, with the colour's alpha). A material is a value:
// changing a renderer's colour changes that renderer only.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <string>

namespace ip {

struct Material {
    std::string name;
    Color color = Color::white();
    TextureRef texture;
    bool transparent = false;

    float alpha() const { return color.a; }
    friend bool operator==(const Material&, const Material&) = default;
};

// Level data: {"name": "night", "color": [r, g, b, a], "texture": "textures/sky.png",
// "transparent": true}, every key optional; keys left out keep the value they had. null is the
// default material.
template <> struct Codec<Material> {
    static bool read(const Json& j, Material& out, FieldReader& r);
    static Json write(const Material& m, const FieldWriter& w);
};

} // namespace ip
