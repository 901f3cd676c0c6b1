// TextureRef: an image that renderers, materials and the interface draw, named in level data by a
// content-relative file ("textures/crosshair.png") or left empty. Drawing backends load the file;
// headless runs only carry the name.
#pragma once

#include "engine/scene/Fields.h"

#include <string>

namespace ip {

struct TextureRef {
    std::string path;
    bool empty() const { return path.empty(); }
    friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

template <> struct Codec<TextureRef> {
    static bool read(const Json& j, TextureRef& out, FieldReader& r) {
        if (j.is_null()) {
            out = {};
            return true;
        }
        if (!j.is_string()) return r.fail("expected an image file such as \"textures/crosshair.png\""), false;
        out = {j.get<std::string>()};
        return true;
    }
    static Json write(const TextureRef& t, const FieldWriter&) {
        return t.path.empty() ? Json(nullptr) : Json(t.path);
    }
};

} // namespace ip
