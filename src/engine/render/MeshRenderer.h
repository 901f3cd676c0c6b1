// MeshRenderer: draws a mesh with a material where its object stands. Its world box is the mesh's
// box carried by the object's transform; a renderer without triangles draws nothing and is never seen.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Drawable.h"
#include "engine/render/Mesh.h"

namespace ip {

class MeshRenderer final : public Drawable {
    IP_COMPONENT(MeshRenderer)
public:
    Mesh mesh;

protected:
    bool boundsIn(const Mat4& localToWorld, Bounds& out) const override;
    const Bounds* carriedBounds() const override;

private:
    mutable Bounds local_;
};

} // namespace ip
