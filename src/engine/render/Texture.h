// TextureRef: an image that renderers, materials and the interface draw, named in level data by a
// content-relative file ("textures/crosshair.png") or left empty. Drawing backends load the file;
// headless runs only carry the name.
#pragma once

#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <string>

namespace ip {

struct TextureRef {
    std::string path;
    bool empty() const { return path.empty(); }
    friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

template <> struct Codec<TextureRef> {
    static bool read(const Json& j, TextureRef& out, FieldReader& r);
    static Json write(const TextureRef& t, const FieldWriter& w);
};

} // namespace ip
