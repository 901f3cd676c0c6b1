// Navigation mesh: built with Recast from the scene's solid static colliders when the scene loads,
// and built again at the next physics step after static colliders come, go or are moved by code.
// Queries read the mesh as last built (the first one builds it when none is there yet).
// NavMeshSettings (at most one per scene; without it the defaults below hold) carries the walking
// character's measures and which layers count. The queries here are for game code and tests;
// Detour stays behind this header.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <vector>

namespace ip {

template <class T> class Fields;
class World;

class NavMeshSettings final : public Component {
public:
    static constexpr std::string_view kTypeName = "NavMeshSettings";
    const TypeInfo& type() const override;
    static void describe(Fields<NavMeshSettings>& f);

    float agentRadius = 0.4f; // how far walkable ground keeps from walls
    float agentHeight = 1.8f; // the clearance a character needs under overhangs
    float stepHeight = 0.4f;  // ledges this high are stepped over
    float maxSlope = 45.0f;   // degrees; steeper ground is not walkable
    float cellSize = 0.2f;    // horizontal grid of the build; finer is slower and more exact
    float cellHeight = 0.1f;  // vertical grid of the build
    unsigned layers = ~0u;    // colliders on these layers count
    bool showDebug = false;   // draw the mesh and the agents' paths in the window (key F4)

protected:
    void onActiveChanged() override;
};

namespace nav {

// The walkable polygons' triangles (three corners each), for drawing and tests.
std::vector<Vec3> meshTriangles(World& w);
// Whether the mesh has any walkable polygon.
bool hasMesh(World& w);
// The point of the mesh nearest to `p` within `maxDistance` (horizontally; a little more
// vertically); false when there is none.
bool nearestPoint(World& w, Vec3 p, float maxDistance, Vec3& out);
// Whether `p` stands on the mesh: a polygon lies under it within `tolerance` up or down.
bool isOnMesh(World& w, Vec3 p, float tolerance = 0.3f);
// The corners of the shortest path from `from` to `to` over the mesh (empty when either end is
// off the mesh); `complete` says whether it reaches `to` rather than the nearest reachable point.
std::vector<Vec3> findPath(World& w, Vec3 from, Vec3 to, bool* complete = nullptr);
// How many times the mesh has been built in this world.
int buildCount(World& w);

// The debug view: the mesh and every agent's path drawn in the window.
bool debugViewShown(World& w);
void showDebugView(World& w, bool on);

} // namespace nav
} // namespace ip
