/*
 * Binds the visible interface elements' members to the names they carry in level data. Most are
 * bound directly; an image's fill amount and fill origin go through accessors instead, so that a
 * loaded amount is clamped by its setter and a loaded origin is checked by a codec of its own.
 */
#include "engine/ui/Graphics.h"

#include "engine/scene/Fields.h"

namespace ip {

void Text::describe(Fields<Text>& f) {
    f.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment);
}

namespace {
// Level data may give any origin of the four; one beyond them is refused when read.
struct FillOriginValue {
    int value = 0;
};
} // namespace

template <> struct Codec<FillOriginValue> {
    static bool read(const Json& j, FillOriginValue& out, FieldReader& r) {
        int v = 0;
        if (!Codec<int>::read(j, v, r)) return false;
        // `out` is written only after this check, so a refused value such as 4 or -1 leaves it as
        // it was and fails the read.
        if (v < 0 || v > 3) return r.fail("fillOrigin must be 0 to 3"), false;
        out.value = v;
        return true;
    }
    static Json write(FillOriginValue v, const FieldWriter&) { return v.value; }
};

int Image::originCount(FillMethod method) {
    return method == FillMethod::Horizontal || method == FillMethod::Vertical ? 2 : 4;
}

void Image::describe(Fields<Image>& f) {
    f.field("sprite", &Image::sprite)
        .field("color", &Image::color)
        .property<float>(
            "fillAmount", [](const Image& i) { return i.fillAmount(); },
            [](Image& i, float v) { i.setFillAmount(v); })
        .field("fillMethod", &Image::fillMethod)
        .property<FillOriginValue>(
            "fillOrigin", [](const Image& i) { return FillOriginValue{i.fillOrigin}; },
            [](Image& i, FillOriginValue v) { i.fillOrigin = v.value; })
        .field("filled", &Image::filled);
}

void RawImage::describe(Fields<RawImage>& f) {
    f.field("texture", &RawImage::texture).field("color", &RawImage::color);
}

} // namespace ip
