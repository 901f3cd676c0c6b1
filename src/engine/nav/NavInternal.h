// What the navigation files share: Detour's objects behind our components. Only the navigation
// service's sources include this.
#pragma once

#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ip {

// The measures a build uses (a NavMeshSettings' values, or the defaults).
struct NavBuildSettings {
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float stepHeight = 0.4f;
    float maxSlope = 45.0f;
    float cellSize = 0.2f;
    float cellHeight = 0.1f;
    unsigned layers = ~0u;
    friend bool operator==(const NavBuildSettings&, const NavBuildSettings&) = default;
};

// Triangle soup in world space: x, y, z per vertex, three indices per triangle.
struct NavGeometry {
    std::vector<float> vertices;
    std::vector<int> triangles;
    void add(Vec3 v) { vertices.insert(vertices.end(), {v.x, v.y, v.z}); }
    int vertexCount() const { return static_cast<int>(vertices.size() / 3); }
};

// The solid static colliders on the chosen layers as triangles.
NavGeometry gatherStaticGeometry(World& w, unsigned layers);

struct NavMeshDeleter {
    void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct NavQueryDeleter {
    void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

// One built mesh and a query object over it.
struct BuiltNavMesh {
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    std::unique_ptr<dtNavMeshQuery, NavQueryDeleter> query;
    dtQueryFilter filter;
    int polygons = 0;
};

// Runs Recast over the geometry and makes a one-tile Detour mesh. An empty result (no walkable
// ground) is a mesh with no polygons, not an error; `error` is set only when a step fails.
std::unique_ptr<BuiltNavMesh> buildNavMesh(const NavGeometry& geometry, const NavBuildSettings& settings,
                                           std::string& error);

inline const float* toDt(const Vec3& v) {
    return &v.x;
}
inline Vec3 fromDt(const float* p) {
    return {p[0], p[1], p[2]};
}

struct NavAgent::Impl {
    NavAgent* self = nullptr;
    bool live = false;
    dtPathCorridor corridor;
    bool placed = false; // the corridor stands on a polygon of the current mesh
    std::optional<Vec3> destination;
    bool planWanted = false; // a new destination waits for the next step
    bool hasPath = false;
    bool complete = false;
    bool unreachableSaid = false;
    float remaining = 0;
    Vec3 desired{0};
    Vec3 velocity{0};
    Vec3 separation{0};
    Vec3 written{std::numeric_limits<float>::quiet_NaN()}; // where the agent last put its object
    // Stuck watch: where it was at the start of the window, and how long the window has run.
    Vec3 watchFrom{0};
    float watchTime = 0;
    bool stuck = false;
    float topologyTimer = 0;
    std::vector<Vec3> corners;
    Impl() { corridor.init(256); }
};

class NavService final : public WorldService {
public:
    explicit NavService(World& world);
    ~NavService() override;
    static NavService& of(World& w) { return w.ensureService<NavService>(); }

    void physicsStep(World&, float fixedStep) override;
    void visibility(World&) override;

    void agentLive(NavAgent& a, bool live);
    void settingsLive(NavMeshSettings& s, bool live);
    // The mesh as the scene stands now (built first if it is out of date); nullptr before any
    // geometry was ever looked at.
    BuiltNavMesh* current();
    // The mesh last built, without looking whether the scene has changed since.
    BuiltNavMesh* built() const { return mesh_.get(); }
    int builds() const { return builds_; }
    bool debugShown() const;
    void setDebugShown(bool on);

    // Agent steps (NavAgent.cpp).
    void stepAgent(NavAgent& a, float dt);
    bool plan(NavAgent& a);
    bool place(NavAgent& a, Vec3 at);
    void updateCorners(NavAgent& a);
    Vec3 searchExtents(const NavAgent* a) const;

private:
    void rebuildIfNeeded();
    NavBuildSettings settings() const;
    void separate();
    void drawDebug();
    World& world_;
    std::vector<NavAgent*> agents_;
    std::vector<NavMeshSettings*> settings_;
    std::unique_ptr<BuiltNavMesh> mesh_;
    std::uint64_t builtRevision_ = ~0ull;
    NavBuildSettings builtSettings_;
    int builds_ = 0;
    bool emptySaid_ = false;
    std::optional<bool> debugChoice_; // F4 in the window overrides the level's setting
    struct Debug;
    std::unique_ptr<Debug> debug_;
};

} // namespace ip
