#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/nav/NavInternal.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/StaticGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ip {

void NavService::agentLive(NavAgent& a, bool live) {
    NavAgent::Impl& ai = a.impl();
    if (ai.live == live) return;
    ai.live = live;
    if (live) {
        agents_.push_back(&a);
        ai.placed = false;
        if (ai.destination) ai.planWanted = true;
    } else {
        std::erase(agents_, &a);
    }
}

void NavService::settingsLive(NavMeshSettings& s, bool live) {
    std::erase(settings_, &s);
    if (live) settings_.push_back(&s);
}

NavBuildSettings NavService::settings() const {
    NavBuildSettings s;
    if (settings_.empty()) return s;
    const NavMeshSettings& m = *settings_.front();
    return {m.agentRadius, m.agentHeight, m.stepHeight, m.maxSlope, m.cellSize, m.cellHeight, m.layers};
}

void NavService::rebuildIfNeeded() {
    std::uint64_t revision = physics::staticRevision(world_);
    NavBuildSettings s = settings();
    if (mesh_ && revision == builtRevision_ && s == builtSettings_) return;
    std::string error;
    auto built = buildNavMesh(gatherStaticGeometry(world_, s.layers), s, error);
    if (!built) {
        Log::error("navigation: the mesh could not be built (" + error + "); agents stay put");
        built = std::make_unique<BuiltNavMesh>();
    }
    mesh_ = std::move(built);
    builtRevision_ = revision;
    builtSettings_ = s;
    ++builds_;
    if (mesh_->polygons == 0) {
        if (!emptySaid_)
            Log::warning("navigation: no walkable static geometry, so the mesh is empty and agents stay put");
        emptySaid_ = true;
    } else {
        emptySaid_ = false;
    }
    // Every polygon reference of the old mesh is gone: agents find their feet again and replan.
    for (NavAgent* a : agents_) {
        a->impl().placed = false;
        if (a->impl().destination) a->impl().planWanted = true;
    }
}

BuiltNavMesh* NavService::current() {
    rebuildIfNeeded();
    return mesh_.get();
}

void NavService::physicsStep(World&, float fixedStep) {
    if (agents_.empty() && settings_.empty() && !mesh_) return;
    rebuildIfNeeded();
    separate();
    // Steps may switch agents off (through their objects' hooks), so the list is copied.
    for (NavAgent* a : std::vector<NavAgent*>(agents_))
        if (a->impl().live) stepAgent(*a, fixedStep);
}

// Each agent steers away from every agent close by, more the closer it is; one ahead of it (by
// the way it was heading) also turns it to its right from further off, so two that meet head on
// pass each other.
void NavService::separate() {
    const std::size_t n = agents_.size();
    std::vector<Vec3> pos(n), heading(n);
    for (std::size_t i = 0; i < n; ++i) {
        pos[i] = agents_[i]->transform().position();
        Vec3 d = agents_[i]->impl().desired;
        d.y = 0;
        heading[i] = glm::length(d) > 1e-3f ? glm::normalize(d) : Vec3(0);
        agents_[i]->impl().separation = Vec3(0);
    }
    // `away` points from the other agent to agent i; `reach` is the sum of the two radii.
    auto push = [&](std::size_t i, Vec3 away, float dist, float reach) {
        Vec3& s = agents_[i]->impl().separation;
        if (dist < reach * 2) s += away * (1.0f - dist / (reach * 2));
        if (glm::dot(away, heading[i]) < 0 && dist < reach * 4)
            s += Vec3(heading[i].z, 0, -heading[i].x) * (1.0f - dist / (reach * 4));
    };
    for (std::size_t i = 0; i < n; ++i) {
        NavAgent& a = *agents_[i];
        for (std::size_t j = i + 1; j < n; ++j) {
            NavAgent& b = *agents_[j];
            float reach = a.radius + b.radius;
            Vec3 d = pos[i] - pos[j];
            if (std::fabs(d.y) > std::max(a.height, b.height)) continue;
            d.y = 0;
            float dist2 = glm::dot(d, d);
            if (dist2 >= reach * reach * 16) continue;
            float dist = std::sqrt(dist2);
            // Two agents on the same spot part along a fixed direction rather than not at all.
            Vec3 dir = dist > 1e-4f ? d / dist : Vec3(1, 0, 0);
            push(i, dir, dist, reach);
            push(j, -dir, dist, reach);
        }
    }
}

Vec3 NavService::searchExtents(const NavAgent* a) const {
    float r = a ? a->radius : builtSettings_.agentRadius;
    float h = a ? a->height : builtSettings_.agentHeight;
    return {std::max(2.0f, r * 4), std::max(2.0f, h), std::max(2.0f, r * 4)};
}

namespace nav {

namespace {

// Queries read the mesh as last built; only the first one builds it. Changes to the scene reach
// it at the next physics step, so a frame that moves many colliders builds once.
BuiltNavMesh* meshOf(World& w) {
    NavService& s = NavService::of(w);
    BuiltNavMesh* m = s.built() ? s.built() : s.current();
    return m && m->polygons > 0 ? m : nullptr;
}

dtPolyRef nearestRef(BuiltNavMesh& m, Vec3 p, Vec3 extents, Vec3& out) {
    dtPolyRef ref = 0;
    float nearest[3];
    if (dtStatusFailed(m.query->findNearestPoly(toDt(p), toDt(extents), &m.filter, &ref, nearest)) || !ref)
        return 0;
    out = fromDt(nearest);
    return ref;
}

} // namespace

bool hasMesh(World& w) {
    return meshOf(w) != nullptr;
}

std::vector<Vec3> meshTriangles(World& w) {
    std::vector<Vec3> out;
    BuiltNavMesh* m = meshOf(w);
    if (!m) return out;
    const dtNavMesh& mesh = *m->mesh;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header) continue;
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& p = tile->polys[i];
            const dtPolyDetail& d = tile->detailMeshes[i];
            // The detail triangles follow the ground's height; their corners are polygon corners
            // or detail vertices of their own.
            for (int k = 0; k < d.triCount; ++k) {
                const unsigned char* tri = &tile->detailTris[(d.triBase + k) * 4];
                for (int c = 0; c < 3; ++c) {
                    const float* v = tri[c] < p.vertCount
                                         ? &tile->verts[p.verts[tri[c]] * 3]
                                         : &tile->detailVerts[(d.vertBase + tri[c] - p.vertCount) * 3];
                    out.push_back(fromDt(v));
                }
            }
        }
    }
    return out;
}

bool nearestPoint(World& w, Vec3 p, float maxDistance, Vec3& out) {
    BuiltNavMesh* m = meshOf(w);
    if (!m) return false;
    Vec3 found;
    if (!nearestRef(*m, p, Vec3(maxDistance, maxDistance + 1, maxDistance), found)) return false;
    Vec3 d = found - p;
    d.y = 0;
    if (glm::length(d) > maxDistance) return false;
    out = found;
    return true;
}

bool isOnMesh(World& w, Vec3 p, float tolerance) {
    BuiltNavMesh* m = meshOf(w);
    if (!m) return false;
    Vec3 found;
    if (!nearestRef(*m, p, Vec3(0.05f, tolerance, 0.05f), found)) return false;
    return std::fabs(found.x - p.x) < 1e-3f && std::fabs(found.z - p.z) < 1e-3f;
}

std::vector<Vec3> findPath(World& w, Vec3 from, Vec3 to, bool* complete) {
    std::vector<Vec3> out;
    if (complete) *complete = false;
    BuiltNavMesh* m = meshOf(w);
    if (!m) return out;
    NavService& s = NavService::of(w);
    Vec3 a, b;
    dtPolyRef ra = nearestRef(*m, from, s.searchExtents(nullptr), a);
    dtPolyRef rb = nearestRef(*m, to, s.searchExtents(nullptr), b);
    if (!ra || !rb) return out;
    constexpr int kMax = 256;
    dtPolyRef polys[kMax];
    int n = 0;
    m->query->findPath(ra, rb, toDt(a), toDt(b), &m->filter, polys, &n, kMax);
    if (n == 0) return out;
    if (polys[n - 1] != rb) {
        float closest[3];
        m->query->closestPointOnPoly(polys[n - 1], toDt(b), closest, nullptr);
        b = fromDt(closest);
    } else if (complete) {
        *complete = true;
    }
    float straight[kMax * 3];
    int count = 0;
    m->query->findStraightPath(toDt(a), toDt(b), polys, n, straight, nullptr, nullptr, &count, kMax);
    for (int i = 0; i < count; ++i)
        out.push_back(fromDt(straight + 3 * i));
    return out;
}

int buildCount(World& w) {
    return NavService::of(w).builds();
}

bool debugViewShown(World& w) {
    return NavService::of(w).debugShown();
}

void showDebugView(World& w, bool on) {
    NavService::of(w).setDebugShown(on);
}

} // namespace nav
} // namespace ip
