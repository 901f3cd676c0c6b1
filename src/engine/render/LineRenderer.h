// LineRenderer: a polyline through a list of points, its width running from startWidth at the first
// point to endWidth at the last. Points are world positions, or local to the object when
// useWorldSpace is off. Fewer than two points draw nothing.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Drawable.h"

#include <vector>

namespace ip {

class LineRenderer final : public Drawable {
    IP_COMPONENT(LineRenderer)
public:
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    bool useWorldSpace = true;

    int positionCount() const { return static_cast<int>(points_.size()); }
    // Growing adds points at the origin; shrinking cuts the line.
    void setPositionCount(int count);
    // An index outside the line is reported in the log and ignored.
    Vec3 position(int index) const;
    void setPosition(int index, Vec3 point);
    const std::vector<Vec3>& positions() const { return points_; }
    void setPositions(std::vector<Vec3> points) { points_ = std::move(points); }

protected:
    bool boundsIn(const Mat4& localToWorld, Bounds& out) const override;

private:
    std::vector<Vec3> points_;
};

} // namespace ip
