// The mesh build: solid static colliders as triangles, then Recast's voxel pipeline (rasterise,
// filter what a character cannot stand on or under, erode by its radius, regions, contours,
// polygons with height detail) and one Detour tile over the whole level.
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/nav/NavInternal.h"
#include "engine/physics/Collider.h"
#include "engine/physics/StaticGeometry.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <memory>

namespace ip {

namespace {

// Two halves meet in NavGeometry: gatherStaticGeometry fills it with world-space triangles, and
// buildNavMesh turns those into a BuiltNavMesh. Winding carries meaning between them, because
// Recast judges a triangle walkable by how far its normal points up, so the shape helpers settle
// the facing before they store a triangle. Each build step consumes what the step before it made,
// so their order is fixed. A null result comes with `error` filled in, while a level with nothing
// to walk on gives an object with null mesh and query and a polygon count of 0.
constexpr float kPi = 3.14159265358979f;

// Appends a convex shape's triangles, each turned to face away from `inside`, so the top faces
// point up whatever order the corners came in.
void addConvex(NavGeometry& g, const std::vector<Vec3>& pts, const std::vector<int>& tris, Vec3 inside) {
    // Taken before the points go in, since `tris` counts from 0 within this shape: in a second
    // box, base is 8 and local corner 3 becomes 11.
    int base = g.vertexCount();
    for (Vec3 p : pts)
        g.add(p);
    for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
        Vec3 a = pts[tris[i]], b = pts[tris[i + 1]], c = pts[tris[i + 2]];
        // Recast's normal of (a, b, c) is (b - a) x (c - a).
        Vec3 n = glm::cross(b - a, c - a);
        // From a point inside a convex shape, the way to a face's centroid agrees with the outward
        // normal. A negative dot means the winding faces inward, and swapping the last two corners
        // reverses it.
        bool flip = glm::dot(n, (a + b + c) / 3.0f - inside) < 0;
        g.triangles.insert(g.triangles.end(), {base + tris[i], base + tris[flip ? i + 2 : i + 1],
                                               base + tris[flip ? i + 1 : i + 2]});
    }
}

void addBox(NavGeometry& g, const BoxCollider& box) {
    Mat4 m = box.transform().localToWorld();
    Vec3 half = box.size() * 0.5f;
    std::vector<Vec3> pts;
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the signs of x, y and z: i = 5 (binary 101) is the +x, -y, +z
        // corner.
        Vec3 s((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
        pts.push_back(Vec3(m * Vec4(box.center() + s * half, 1)));
    }
    // Two triangles per side in the numbering above: corners 0 to 3 are the -z side, 4 to 7 the +z
    // side. Their winding need not agree, as addConvex corrects it.
    static const std::vector<int> faces = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                           2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    addConvex(g, pts, faces, Vec3(m * Vec4(box.center(), 1)));
}

// A sphere of `rings` x `segments` around `center` in the frame (u up, v, w); points above the
// equator move `stretch` along u and those below move back, which makes a capsule.
void addRound(NavGeometry& g, Vec3 center, float r, Vec3 u, Vec3 v, Vec3 w, float stretch) {
    // Five rings of 12 points between two poles: 62 points, the lower pole being index 61.
    constexpr int rings = 6, segments = 12;
    std::vector<Vec3> pts;
    std::vector<int> tris;
    pts.push_back(center + u * (r + stretch));
    for (int i = 1; i < rings; ++i) {
        float lat = kPi * 0.5f - kPi * static_cast<float>(i) / rings;
        float shift = lat > 0 ? stretch : -stretch;
        // Rounding may leave the equator's latitude slightly off zero, which would send that ring
        // to one end instead of the middle.
        if (std::fabs(lat) < 1e-4f) shift = 0;
        for (int j = 0; j < segments; ++j) {
            float lon = 2 * kPi * static_cast<float>(j) / segments;
            pts.push_back(center + u * (r * std::sin(lat) + shift) +
                          (v * std::cos(lon) + w * std::sin(lon)) * (r * std::cos(lat)));
        }
    }
    pts.push_back(center - u * (r + stretch));
    int last = static_cast<int>(pts.size()) - 1;
    // Ring 0 is the one next to the upper pole, whose index 0 the 1 skips. The modulo closes the
    // ring: at(0, 12) is at(0, 0), index 1.
    auto at = [](int ring, int seg) { return 1 + ring * segments + (seg % segments); };
    for (int j = 0; j < segments; ++j) {
        tris.insert(tris.end(), {0, at(0, j), at(0, j + 1)});
        for (int i = 0; i + 1 < rings - 1; ++i)
            tris.insert(tris.end(),
                        {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        tris.insert(tris.end(), {last, at(rings - 2, j + 1), at(rings - 2, j)});
    }
    addConvex(g, pts, tris, center);
}

void addMesh(NavGeometry& g, const MeshCollider& mesh) {
    Mat4 m = mesh.transform().localToWorld();
    int base = g.vertexCount();
    for (Vec3 v : mesh.vertices())
        g.add(Vec3(m * Vec4(v, 1)));
    const auto& t = mesh.triangles();
    // Fetched only after all vertices are added, because growing the vector could move its
    // storage.
    const float* vs = g.vertices.data();
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        int a = base + t[i], b = base + t[i + 1], c = base + t[i + 2];
        // A mesh has no inside to face away from: its triangles face up, so floors are floors
        // whichever way they were wound.
        Vec3 pa = fromDt(vs + 3 * a), pb = fromDt(vs + 3 * b), pc = fromDt(vs + 3 * c);
        if (glm::cross(pb - pa, pc - pa).y < 0) std::swap(b, c);
        g.triangles.insert(g.triangles.end(), {a, b, c});
    }
}

// Recast's objects must go back through their own free functions; holding them this way lets the
// build return early at any step without leaking.
template <class T, void (*Free)(T*)> struct RcDeleter {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)> using RcPtr = std::unique_ptr<T, RcDeleter<T, Free>>;

} // namespace

NavGeometry gatherStaticGeometry(World& w, unsigned layers) {
    NavGeometry g;
    for (Collider* c : physics::staticColliders(w)) {
        // A layer's bit decides: layer 3 counts when the mask contains 8. The `& 31` keeps the
        // shift within the mask's width.
        if (!((layers >> (c->object().layer() & 31)) & 1u)) continue;
        if (auto* box = dynamic_cast<BoxCollider*>(c)) {
            addBox(g, *box);
        } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
            Vec3 centre = c->transform().transformPoint(sphere->center());
            addRound(g, centre, sphere->worldRadius(), math::kUp, math::kRight, math::kForward, 0);
        } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(c)) {
            Vec3 a, b;
            float r = 0;
            capsule->worldSegment(a, b, r);
            Vec3 axis = b - a;
            float len = glm::length(axis);
            // A capsule whose segment has shrunk to a point has no direction, so up stands in and
            // the division by zero is avoided; the result is a sphere.
            Vec3 u = len > 1e-5f ? axis / len : math::kUp;
            // The helper axis must not be near parallel to u, or the cross product would vanish
            // and could not be normalised.
            Vec3 v = glm::normalize(glm::cross(u, std::fabs(u.y) < 0.9f ? math::kUp : math::kRight));
            addRound(g, (a + b) * 0.5f, r, u, v, glm::cross(u, v), len * 0.5f);
        } else if (auto* mesh = dynamic_cast<MeshCollider*>(c)) {
            addMesh(g, *mesh);
        }
    }
    return g;
}

std::unique_ptr<BuiltNavMesh> buildNavMesh(const NavGeometry& geo, const NavBuildSettings& s,
                                           std::string& error) {
    auto out = std::make_unique<BuiltNavMesh>();
    const int nverts = geo.vertexCount();
    const int ntris = static_cast<int>(geo.triangles.size() / 3);
    // Also keeps rcCalcBounds from reading a first vertex that does not exist.
    if (ntris == 0) return out;

    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    // Rounding goes to the cautious side: clearance and radius up, climb down. The defaults give
    // 18, 4 and 2 cells; a radius of 0.5 would take 3 cells, a step of 0.35 only 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.stepHeight / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas are counted in cells: at a cell size of 0.2, 64 cells are 2.56 square units and 400
    // are 16. Isolated regions below the first are dropped; those below the second are merged into
    // neighbours where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    rcCalcBounds(geo.vertices.data(), nverts, cfg.bmin, cfg.bmax);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    RcPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid ||
        !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return error = "cannot make the height field", nullptr;
    // Zero is Recast's unwalkable area. Triangles too steep keep it but are still rasterised, so
    // walls block.
    std::vector<unsigned char> areas(static_cast<std::size_t>(ntris), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, geo.vertices.data(), nverts, geo.triangles.data(),
                            ntris, areas.data());
    if (!rcRasterizeTriangles(&ctx, geo.vertices.data(), nverts, geo.triangles.data(), areas.data(), ntris,
                              *solid, cfg.walkableClimb))
        return error = "cannot rasterise the level", nullptr;
    // This filter only adds walkable spans (kerbs, steps) and the next two only remove them, so
    // run last it could bring back what they took out.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return error = "cannot compact the height field", nullptr;
    solid.reset();
    // Must come before the distance field and regions, which are computed from the ground that
    // remains. Afterwards a path can treat the agent as a point.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return error = "cannot erode", nullptr;
    if (!rcBuildDistanceField(&ctx, *chf)) return error = "cannot build the distance field", nullptr;
    // The border size is 0 because a single tile has no neighbours to join.
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea))
        return error = "cannot build regions", nullptr;

    RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return error = "cannot build contours", nullptr;
    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
        return error = "cannot build polygons", nullptr;
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return error = "cannot build the height detail", nullptr;
    if (pmesh->npolys == 0) return out;
    if (pmesh->nverts >= 0xffff)
        return error = "the level needs more mesh vertices than one tile holds", nullptr;
    // Detour's default filter passes only polygons with some flag set, so without this no query
    // would find any ground.
    for (int i = 0; i < pmesh->npolys; ++i)
        pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // World units here, unlike the cell counts in `cfg`.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.stepHeight;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return error = "cannot make the mesh data", nullptr;
    out->mesh.reset(dtAllocNavMesh());
    // With DT_TILE_FREE_DATA the mesh owns `data` once init succeeds; until then it has to be
    // freed here.
    if (!out->mesh || dtStatusFailed(out->mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return error = "cannot start the mesh", nullptr;
    }
    out->query.reset(dtAllocNavMeshQuery());
    // At most 4096 search nodes; a search that runs out returns a partial path. The query keeps a
    // plain pointer to the mesh, so the mesh must outlive it.
    if (!out->query || dtStatusFailed(out->query->init(out->mesh.get(), 4096)))
        return error = "cannot start the mesh queries", nullptr;
    // Set last, so a count above 0 means that mesh and query are both ready.
    out->polygons = pmesh->npolys;
    return out;
}

} // namespace ip
