/*
 * Shapes a fan mesh from the hits of the VESK_AI_Eyes on the same object and swaps its material by
 * status. It works in onAfterFrame, once the eyes have cast their rays in onFrame.
 */
#include "soldier/zombie/AI_VisionCone.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"
#include "soldier/zombie/AI_Eyes.h"

namespace ip {

void VESK_AI_VisionCone::describe(Fields<VESK_AI_VisionCone>& f) {
    using T = VESK_AI_VisionCone;
    f.field("status", &T::status)
        .field("normalMaterial", &T::normalMaterial)
        .field("alertMaterial", &T::alertMaterial);
}

void VESK_AI_VisionCone::onStart() {
    meshRenderer = getComponent<MeshRenderer>();
    eyes = getComponent<VESK_AI_Eyes>();
    if (meshRenderer) meshRenderer->material = normalMaterial;
}

void VESK_AI_VisionCone::onAfterFrame() {
    if (!meshRenderer) return;
    const Material& wanted = status == Status::Normal ? normalMaterial : alertMaterial;
    if (!(meshRenderer->material == wanted)) meshRenderer->material = wanted;
    // With no hits the mesh keeps its last shape; past this point n is at least 1, so the reserve
    // size below cannot go negative.
    if (!eyes || eyes->frontHits.empty()) return;
    const auto& hits = eyes->frontHits;
    const int n = static_cast<int>(hits.size());
    Mesh& mesh = meshRenderer->mesh;
    // The triangles depend only on the number of hits, so they are rebuilt when that changes. For
    // 90 hits there are 91 vertices and 89 triangles, each joining vertex 0 to two neighbouring
    // hits.
    if (mesh.vertexCount() != n + 1) {
        vertices.assign(static_cast<std::size_t>(n + 1), Vec3(0));
        triangles.clear();
        triangles.reserve(static_cast<std::size_t>(3 * (n - 1)));
        for (int k = 1; k <= n - 1; ++k) {
            triangles.push_back(0);
            triangles.push_back(k);
            triangles.push_back(k + 1);
        }
    }
    vertices.resize(static_cast<std::size_t>(n + 1));
    uv.resize(vertices.size());
    const Transform& t = transform();
    // Vertices are in local space, so zero is the object's own position, where the rays start.
    vertices[0] = Vec3(0);
    for (int i = 1; i <= n; ++i)
        vertices[static_cast<std::size_t>(i)] =
            t.inverseTransformPoint(hits[static_cast<std::size_t>(i - 1)].point);
    for (std::size_t i = 0; i < vertices.size(); ++i)
        uv[i] = Vec2(vertices[i].x, vertices[i].z);
    mesh.setVertices(vertices);
    mesh.setTriangles(triangles);
    mesh.setUv(uv);
    mesh.recalculateNormals();
    mesh.recalculateBounds();
}

} // namespace ip
