/*
 * Holds a line's points, guards access to them by index, and works out the box the visibility pass
 * tests. Level data replaces the whole list through setPositions(), so no index check is involved
 * there.
 */
#include "engine/render/LineRenderer.h"

#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <algorithm>

namespace ip {

void LineRenderer::describe(Fields<LineRenderer>& f) {
    f.property<std::vector<Vec3>>(
        "points", [](const LineRenderer& l) { return l.positions(); },
        [](LineRenderer& l, std::vector<Vec3> p) { l.setPositions(std::move(p)); });
    f.field("startWidth", &LineRenderer::startWidth);
    f.field("endWidth", &LineRenderer::endWidth);
    f.field("useWorldSpace", &LineRenderer::useWorldSpace);
    describeCommon(f);
}

void LineRenderer::setPositionCount(int count) {
    // A negative count becomes 0 before the cast; -1 cast to size_t would ask for an enormous
    // list.
    points_.resize(static_cast<std::size_t>(std::max(count, 0)), Vec3(0));
}

Vec3 LineRenderer::position(int index) const {
    if (index < 0 || index >= positionCount()) {
        Log::error("LineRenderer: point " + std::to_string(index) + " asked of a line of " +
                   std::to_string(positionCount()));
        return Vec3(0);
    }
    return points_[static_cast<std::size_t>(index)];
}

void LineRenderer::setPosition(int index, Vec3 point) {
    if (index < 0 || index >= positionCount()) {
        Log::error("LineRenderer: point " + std::to_string(index) + " set on a line of " +
                   std::to_string(positionCount()));
        return;
    }
    points_[static_cast<std::size_t>(index)] = point;
}

bool LineRenderer::boundsIn(const Mat4& localToWorld, Bounds& out) const {
    if (points_.size() < 2) return false;
    auto place = [&](Vec3 p) { return useWorldSpace ? p : Vec3(localToWorld * Vec4(p, 1.0f)); };
    // Starts as a box of no size at the first point, so that the world origin is not drawn in when
    // the line lies far from it.
    Bounds b{place(points_[0]), Vec3(0)};
    for (const Vec3& p : points_)
        b.encapsulate(place(p));
    // The ribbon reaches half its width to either side of the points.
    b.extents += Vec3(std::max(startWidth, endWidth) * 0.5f);
    // With widths 0.1 and 0.3 every extent has grown by 0.15, unscaled by the matrix. A line of
    // fewer than two points returns earlier and leaves `out` as it was.
    out = b;
    return true;
}

} // namespace ip
