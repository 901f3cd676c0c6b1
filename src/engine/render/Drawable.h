// Drawable: what every renderer shares: a material, the enabled switch, and whether some camera saw
// it at the last visibility pass. The render service keeps every drawable of the world; each kind
// says what box in the world it covers.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <cstdint>

namespace ip {

class Drawable : public Component {
public:
    Material material;

    // Seen by an enabled camera at the last visibility pass. A disabled renderer, or one on an
    // inactive object, is never seen.
    bool isVisible() const { return seen_ && isActiveAndEnabled(); }
    // The world box around what it draws now; false when it has nothing to draw.
    bool worldBounds(Bounds& out) const;
    // Its local-to-world matrix as this frame's visibility pass worked it out: what a drawing
    // backend uses for the drawables a pass hands it, instead of working it out again.
    const Mat4& worldMatrix() const { return matrix_; }

    // A state dumps show but level data cannot set (`visible`, `isPlaying`).
    struct ComputedFlag {
        bool value = false;
    };

protected:
    Drawable() = default;
    void onAttach() override;
    void onDetach() override;
    void onActiveChanged() override;
    // The world box given this object's local-to-world matrix; false when there is nothing to draw.
    virtual bool boundsIn(const Mat4& localToWorld, Bounds& out) const = 0;
    // A local box that the world box is simply carried from, when there is one: the visibility
    // pass then reuses the world box while neither the box nor the matrix changed.
    virtual const Bounds* carriedBounds() const { return nullptr; }

    template <class T> static void describeCommon(Fields<T>& f) {
        f.field("material", &Drawable::material);
        f.template property<ComputedFlag>(
            "visible", [](const T& d) { return ComputedFlag{d.isVisible()}; }, [](T&, ComputedFlag) {});
    }

private:
    friend class RenderService;
    bool seen_ = false;
    std::uint32_t visId_ = 0; // the render service's record of it
    // Brought up to date by the render service before a pass that holds this drawable goes out.
    Mat4 matrix_{1.0f};
};

template <> struct Codec<Drawable::ComputedFlag> {
    static bool read(const Json&, Drawable::ComputedFlag&, FieldReader& r);
    static Json write(Drawable::ComputedFlag v, const FieldWriter&);
};

} // namespace ip
