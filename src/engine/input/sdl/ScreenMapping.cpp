#include "engine/input/sdl/ScreenMapping.h"

#include "engine/math/Math.h"

namespace ip {

Vec2 windowToScreen(Vec2 windowPoint, const ScreenSizes& sizes) {
    // A minimised or not yet sized window reports 0; treat it as one pixel per unit.
    const Vec2 scale(
        sizes.window.x > 0 && sizes.drawable.x > 0 ? float(sizes.drawable.x) / sizes.window.x : 1,
        sizes.window.y > 0 && sizes.drawable.y > 0 ? float(sizes.drawable.y) / sizes.window.y : 1);
    const float height = sizes.drawable.y > 0 ? float(sizes.drawable.y) : float(sizes.window.y);
    return {windowPoint.x * scale.x, height - 1 - windowPoint.y * scale.y};
}

Vec2 fingerToScreen(Vec2 normalised, IVec2 drawable) {
    const Vec2 extent = glm::max(Vec2(drawable) - 1.0f, Vec2(0));
    const Vec2 n = glm::clamp(normalised, Vec2(0), Vec2(1));
    return {n.x * extent.x, (1 - n.y) * extent.y};
}

} // namespace ip
