#include "engine/render/Frustum.h"

#include "engine/math/Math.h"

namespace ip {

Frustum Frustum::fromMatrix(const Mat4& m) {
    // glm is column-major: row i of the matrix is (m[0][i], m[1][i], m[2][i], m[3][i]).
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    Frustum f;
    f.planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (Vec4& p : f.planes) {
        float len = glm::length(Vec3(p));
        if (len > 0) p /= len;
    }
    return f;
}

bool Frustum::intersects(const Bounds& b) const {
    for (const Vec4& p : planes) {
        Vec3 n(p);
        // The box corner farthest along the inward normal.
        float reach = glm::dot(glm::abs(n), b.extents);
        if (glm::dot(n, b.center) + p.w + reach < 0) return false;
    }
    return true;
}

bool Frustum::contains(Vec3 point) const {
    for (const Vec4& p : planes)
        if (glm::dot(Vec3(p), point) + p.w < 0) return false;
    return true;
}

} // namespace ip
