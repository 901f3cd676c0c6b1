// Frustum: the six planes of a view volume, taken from a projection x view matrix whose clip z runs
// -1..1. A point is inside when it is on the inner side of every plane.
#pragma once

#include "engine/math/Math.h"

#include <array>

namespace ip {

struct Frustum {
    // (a, b, c, d) with a unit normal (a, b, c) pointing inward: left, right, bottom, top, near, far.
    std::array<Vec4, 6> planes{};

    static Frustum fromMatrix(const Mat4& viewProjection);
    // A box touching the volume counts as meeting it. Near the corners a box outside all of the
    // volume may still pass (each plane alone cannot rule it out), which errs toward "seen".
    bool intersects(const Bounds& b) const;
    bool contains(Vec3 p) const;
};

} // namespace ip
