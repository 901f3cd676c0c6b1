/*
 * Registers a mesh renderer's fields and gives its box in world space, or the local one through a
 * pointer good until the next call; without triangles there is none.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

namespace ip {

void MeshRenderer::describe(Fields<MeshRenderer>& f) {
    f.field("mesh", &MeshRenderer::mesh);
    describeCommon(f);
}

bool MeshRenderer::boundsIn(const Mat4& localToWorld, Bounds& out) const {
    if (mesh.triangles().empty()) return false;
    out = mesh.bounds().transformed(localToWorld);
    return true;
}

const Bounds* MeshRenderer::carriedBounds() const {
    if (mesh.triangles().empty()) return nullptr;
    local_ = mesh.bounds();
    return &local_;
}

} // namespace ip
