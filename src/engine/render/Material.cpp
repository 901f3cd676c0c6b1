/*
 * Turns materials and texture references into level data and back. The material codec hands each
 * key to the codec of that field's type, and a failure in any of them fails the whole material.
 */
#include "engine/render/Material.h"

#include "engine/scene/Fields.h"

namespace ip {

bool Codec<TextureRef>::read(const Json& j, TextureRef& out, FieldReader& r) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    // Only the type is checked here; whether the file exists is not looked at. The comma drops
    // fail()'s result and returns false.
    if (!j.is_string()) return r.fail("expected an image file such as \"textures/crosshair.png\""), false;
    out = {j.get<std::string>()};
    return true;
}

Json Codec<TextureRef>::write(const TextureRef& t, const FieldWriter&) {
    // An empty path becomes null, which read() turns back into an empty reference.
    return t.path.empty() ? Json(nullptr) : Json(t.path);
}

bool Codec<Material>::read(const Json& j, Material& out, FieldReader& r) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (!j.is_object())
        return r.fail("expected a material such as {\"color\": [1, 0, 0], \"texture\": \"textures/x.png\"}"),
               false;
    // Work on a copy: keys left out keep their present values, and a bad key after a good one
    // leaves `out` unchanged.
    Material m = out;
    for (auto& [key, value] : j.items()) {
        bool ok = true;
        if (key == "name")
            ok = Codec<std::string>::read(value, m.name, r);
        else if (key == "color")
            ok = Codec<Color>::read(value, m.color, r);
        else if (key == "texture")
            ok = Codec<TextureRef>::read(value, m.texture, r);
        else if (key == "transparent")
            ok = Codec<bool>::read(value, m.transparent, r);
        else
            return r.fail("unknown material key \"" + key + "\" (keys: name, color, texture, transparent)"),
                   false;
        if (!ok) return false;
    }
    out = std::move(m);
    return true;
}

Json Codec<Material>::write(const Material& m, const FieldWriter& w) {
    return {{"name", m.name},
            {"color", Codec<Color>::write(m.color, w)},
            {"texture", Codec<TextureRef>::write(m.texture, w)},
            {"transparent", m.transparent}};
}

} // namespace ip
