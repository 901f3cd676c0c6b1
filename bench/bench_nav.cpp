// Navigation: building the mesh of a 100 x 100 level with 200 obstacles (ours: a frame whose physics
// step finds a crate moved by code), and one physics step of
// 100 agents walking between points of it, through our engine (static colliders gathered from the
// scene, the service, NavAgent components moving their objects) against the same Recast and
// Detour calls made directly on the same level's triangles (Recast's pipeline, one Detour tile, a
// path corridor per agent with the same steering). Path queries per second are printed too.
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Registry.h"

#include "Ratios.h"
#include "engine/math/Math.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Times three jobs twice over, once through the engine and once by direct Recast and Detour calls:
// building a mesh, walking agents, and finding paths. Both sides draw their boxes from level() and
// their points from waypoints(), whose fixed seeds make the two inputs equal. ourLevel() turns the
// boxes into colliders in a world. soup() turns them into triangles, which rawBuild() takes
// through Recast into a one-tile Detour mesh with its query. Each run's printed name is the key by
// which main() pairs the two sides, so a changed name or run setting has to be changed there too.
constexpr int kObstacles = 200;
constexpr int kAgents = 100;
constexpr float kStep = 0.02f;

struct Box {
    ip::Vec3 centre, size;
};

// The level: a 100 x 100 floor and 200 crates and wall pieces, the same every run.
std::vector<Box> level() {
    // The floor's centre lies at -0.5 with a height of 1, so its top is at y = 0, and a box
    // centred at half its own height stands on it.
    std::vector<Box> boxes{{{0, -0.5f, 0}, {100, 1, 100}}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-46, 46), len(1, 6), wid(0.5f, 2);
    for (int i = 0; i < kObstacles; ++i) {
        // Boxes 0, 3, 6 and so on become wall pieces, 67 of the 200: 1 to 6 long in x, 2 high and
        // 0.5 thick. The others are crates with sides between 0.5 and 2.
        bool wall = i % 3 == 0;
        ip::Vec3 size = wall ? ip::Vec3(len(rng), 2, 0.5f) : ip::Vec3(wid(rng), wid(rng), wid(rng));
        // A centre goes out to 46 at most and a wall reaches 3 further, so the boxes end at 49,
        // inside the floor's edge at 50. The bounds of the level are therefore the floor's.
        // Nothing keeps boxes from overlapping each other.
        boxes.push_back({{pos(rng), size.y / 2, pos(rng)}, size});
    }
    return boxes;
}

// Points spread over the level for the agents to walk between.
std::vector<ip::Vec3> waypoints(int n) {
    std::mt19937 rng(11);
    // The points keep 5 units from the floor's edge but may fall inside a box, so whoever uses
    // them has to look for the nearest place on the mesh first.
    std::uniform_real_distribution<float> pos(-45, 45);
    std::vector<ip::Vec3> out;
    for (int i = 0; i < n; ++i)
        out.push_back({pos(rng), 0, pos(rng)});
    return out;
}

std::unique_ptr<ip::World> ourLevel() {
    auto world = std::make_unique<ip::World>();
    // The floor has to stay the first object made here, since OurMeshBuild takes the second one as
    // the crate it moves.
    for (const Box& b : level()) {
        auto& o = world->createObject("Box");
        o.transform().setPosition(b.centre);
        o.addComponent<ip::BoxCollider>().setSize(b.size);
    }
    return world;
}

// The raw side: the level's boxes as triangles, the way Recast takes them.
struct Soup {
    // Three floats a vertex, and in tris three vertex indices a triangle.
    std::vector<float> verts;
    std::vector<int> tris;
};

Soup soup() {
    Soup s;
    // Twelve triangles over a box's eight corners, two a side. Each is wound so that its normal
    // points out of the box: 2, 6, 7 on the top gives a normal straight up. Recast judges a slope
    // by that normal, so with the top's winding turned round no floor would count as walkable.
    static const int faces[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    for (const Box& b : level()) {
        // The index of this box's first corner: 8 for the second box, whose corner 7 is then
        // vertex 15.
        int base = static_cast<int>(s.verts.size() / 3);
        for (int i = 0; i < 8; ++i) {
            // The bits of i choose the side on x, y and z. Corner 5 (binary 101) is +x, -y, +z,
            // which for the floor gives (50, -1, 50).
            ip::Vec3 p =
                b.centre +
                ip::Vec3((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f) * b.size;
            s.verts.insert(s.verts.end(), {p.x, p.y, p.z});
        }
        for (int f : faces)
            s.tris.push_back(base + f);
    }
    return s;
}

// Owns both Detour objects and is handed round by unique_ptr, so they are freed once. The query
// goes first because it points into the mesh.
struct RawMesh {
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~RawMesh() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

// Recast's pipeline with the settings our defaults use, then one Detour tile.
std::unique_ptr<RawMesh> rawBuild(const Soup& s) {
    // False turns off Recast's logging and timers, so they take no part in the measured time.
    rcContext ctx(false);
    rcConfig cfg{};
    cfg.cs = 0.2f;
    cfg.ch = 0.1f;
    cfg.walkableSlopeAngle = 45;
    // Recast wants these in cells. Height and radius round up and the climb rounds down, so
    // rounding never lets an agent into a tighter place: 1.8 / 0.1 gives 18 cells, 0.4 / 0.1 gives
    // 4 and 0.4 / 0.2 gives 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(1.8f / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(0.4f / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(0.4f / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Areas in cells of 0.2 x 0.2: 64 cells are 2.56 square units, below which a lone region is
    // dropped, and regions under 400 cells (16 square units) are merged into neighbours where
    // possible.
    cfg.minRegionArea = 64;
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    const int nv = static_cast<int>(s.verts.size() / 3), nt = static_cast<int>(s.tris.size() / 3);
    rcCalcBounds(s.verts.data(), nv, cfg.bmin, cfg.bmax);
    // Needs the bounds from the line above: 100 units at 0.2 a cell make a grid of 500 x 500.
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    rcHeightfield* hf = rcAllocHeightfield();
    rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
    // Starts as 0, Recast's unwalkable area. The marking sets only triangles flatter than the
    // slope limit, so box sides stay unwalkable.
    std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, s.verts.data(), nv, s.tris.data(), nt,
                            areas.data());
    rcRasterizeTriangles(&ctx, s.verts.data(), nv, s.tris.data(), areas.data(), nt, *hf, cfg.walkableClimb);
    // The filters have to run before the compact heightfield is built, as that takes over only
    // spans still marked walkable. The first lets an agent step over low obstacles; the next two
    // take out ledges and places without headroom.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf);
    rcFreeHeightField(hf);
    // Shrinks the walkable area by the agent's radius, 2 cells, so an agent can be treated as a
    // point on the mesh. It comes before the distance field and the regions, which are made from
    // what is left.
    rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf);
    rcBuildDistanceField(&ctx, *chf);
    rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea);
    rcContourSet* cset = rcAllocContourSet();
    rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset);
    rcPolyMesh* pm = rcAllocPolyMesh();
    rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pm);
    rcPolyMeshDetail* dm = rcAllocPolyMeshDetail();
    // Samples heights from the compact heightfield, which therefore is freed only after this.
    rcBuildPolyMeshDetail(&ctx, *pm, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dm);
    // Detour's default filter passes a polygon only if it has a flag set, and Recast leaves the
    // flags at 0. Without this loop no query would find a polygon.
    for (int i = 0; i < pm->npolys; ++i)
        pm->flags[i] = 1;
    dtNavMeshCreateParams p{};
    // The parameters only point into the two Recast meshes. dtCreateNavMeshData packs them into a
    // block of its own, after which both can be freed.
    p.verts = pm->verts;
    p.vertCount = pm->nverts;
    p.polys = pm->polys;
    p.polyAreas = pm->areas;
    p.polyFlags = pm->flags;
    p.polyCount = pm->npolys;
    p.nvp = pm->nvp;
    p.detailMeshes = dm->meshes;
    p.detailVerts = dm->verts;
    p.detailVertsCount = dm->nverts;
    p.detailTris = dm->tris;
    p.detailTriCount = dm->ntris;
    // These three are in world units, unlike the cell counts in cfg.
    p.walkableHeight = 1.8f;
    p.walkableRadius = 0.4f;
    p.walkableClimb = 0.4f;
    rcVcopy(p.bmin, pm->bmin);
    rcVcopy(p.bmax, pm->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    dtCreateNavMeshData(&p, &data, &size);
    rcFreePolyMeshDetail(dm);
    rcFreePolyMesh(pm);
    rcFreeContourSet(cset);
    rcFreeCompactHeightfield(chf);
    auto out = std::make_unique<RawMesh>();
    out->mesh = dtAllocNavMesh();
    // With DT_TILE_FREE_DATA the mesh owns the block and frees it with itself.
    out->mesh->init(data, size, DT_TILE_FREE_DATA);
    out->query = dtAllocNavMeshQuery();
    out->query->init(out->mesh, 4096);
    return out;
}

void OurMeshBuild(benchmark::State& state) {
    auto world = ourLevel();
    ip::Transform& moved = world->allObjects()[1]->transform();
    // The start is kept and each move counted from it, so the crate swings between 0 and 0.5 in z
    // and does not wander off: odd iterations put it at 0.5, even ones back.
    ip::Vec3 home = moved.position();
    int flip = 0;
    for (auto _ : state) {
        // Moving a crate by code makes the service build the mesh again at the next physics step.
        moved.setPosition(home + ip::Vec3(0, 0, (++flip & 1) ? 0.5f : 0));
        world->step(kStep);
        benchmark::DoNotOptimize(ip::nav::hasMesh(*world));
    }
    // Shown beside the iteration count, this tells whether each step really built a mesh.
    state.counters["builds"] = ip::nav::buildCount(*world);
}

void RawMeshBuild(benchmark::State& state) {
    Soup s = soup();
    for (auto _ : state) {
        // The mesh of each iteration is freed at its end, so freeing is part of the time.
        auto m = rawBuild(s);
        benchmark::DoNotOptimize(m->mesh);
    }
}

void OurAgents(benchmark::State& state) {
    auto world = ourLevel();
    std::vector<ip::Vec3> points = waypoints(kAgents * 2);
    std::vector<ip::NavAgent*> agents;
    for (int i = 0; i < kAgents; ++i) {
        auto& o = world->createObject("Agent");
        o.transform().setPosition(points[static_cast<std::size_t>(i)]);
        agents.push_back(&o.addComponent<ip::NavAgent>());
        agents.back()->setDestination(points[static_cast<std::size_t>(i + kAgents)]);
    }
    world->step(kStep); // builds the mesh, plans the first paths
    // Hands out destinations in turn to whichever agent arrives, going round all 200 points,
    // starts included.
    std::size_t next = 0;
    for (auto _ : state) {
        world->step(kStep);
        // Arrivals are sent on, as the raw side does.
        for (ip::NavAgent* a : agents)
            if (!a->pathPending() && a->remainingDistance() < 0.5f)
                a->setDestination(points[next++ % points.size()]);
    }
    // One item is one agent's step, on both sides.
    state.SetItemsProcessed(state.iterations() * kAgents);
}

// The raw side of the agents: a corridor each, with the steps NavAgent takes.
struct RawAgent {
    dtPathCorridor corridor;
    float target[3] = {0, 0, 0};
    float vel[3] = {0, 0, 0};
    float sep[3] = {0, 0, 0};
    // Length of path left in units, set by corners().
    float remaining = 0;
    // Seconds since the corridor's last topology pass.
    float topology = 0;
    bool path = false;
};

void RawAgents(benchmark::State& state) {
    auto m = rawBuild(soup());
    dtNavMeshQuery& q = *m->query;
    dtQueryFilter filter;
    // Half sizes of the search box: a point is matched to the nearest polygon up to 2 units away
    // on each axis.
    const float ext[3] = {2, 2, 2};
    std::vector<ip::Vec3> points = waypoints(kAgents * 2);
    std::vector<std::unique_ptr<RawAgent>> agents;
    // Finds a path from where the corridor stands to the polygon nearest `to`. The corridor must
    // have been reset to a start before, since its first polygon and position are read here.
    auto plan = [&](RawAgent& a, const ip::Vec3& to) {
        dtPolyRef end = 0;
        // Detour takes a point as three floats in a row, so &to.x relies on x, y and z lying next
        // to each other.
        q.findNearestPoly(&to.x, ext, &filter, &end, a.target);
        dtPolyRef polys[256];
        int n = 0;
        q.findPath(a.corridor.getFirstPoly(), end, a.corridor.getPos(), a.target, &filter, polys, &n, 256);
        // When the path stops short of the goal's polygon, the target is moved to the nearest
        // point of the last polygon reached, so the agent walks as far as it can.
        if (n && polys[n - 1] != end) q.closestPointOnPoly(polys[n - 1], a.target, a.target, nullptr);
        a.corridor.setCorridor(a.target, polys, n);
        a.path = n > 0;
    };
    for (int i = 0; i < kAgents; ++i) {
        auto a = std::make_unique<RawAgent>();
        // The same limit as the polys array in plan(), so whatever path it finds fits.
        a->corridor.init(256);
        dtPolyRef ref = 0;
        float at[3];
        q.findNearestPoly(&points[static_cast<std::size_t>(i)].x, ext, &filter, &ref, at);
        a->corridor.reset(ref, at);
        plan(*a, points[static_cast<std::size_t>(i + kAgents)]);
        agents.push_back(std::move(a));
    }
    std::size_t next = 0;
    // Gets the next corners, 16 at most, and adds up the way through them. Legs of 3 and 4 that
    // reach the end leave 7. If the last corner is not the end, the straight distance from it to
    // the target is added, so 5 more would make 12.
    auto corners = [&](RawAgent& a, float* verts, int& n) {
        unsigned char flags[16];
        dtPolyRef refs[16];
        n = a.corridor.findCorners(verts, flags, refs, 16, &q, &filter);
        const float* p = a.corridor.getPos();
        a.remaining = 0;
        const float* last = p;
        for (int i = 0; i < n; ++i) {
            a.remaining += dtVdist(last, verts + 3 * i);
            last = verts + 3 * i;
        }
        if (n == 0 || !(flags[n - 1] & DT_STRAIGHTPATH_END))
            a.remaining += dtVdist(last, a.corridor.getTarget());
    };
    for (auto _ : state) {
        // The pair loop below adds to these pushes, so they start from zero each step.
        for (auto& a : agents)
            dtVset(a->sep, 0, 0, 0);
        // Takes each pair once, 4,950 for 100 agents, and pushes both apart by equal and opposite
        // amounts.
        for (std::size_t i = 0; i < agents.size(); ++i)
            for (std::size_t j = i + 1; j < agents.size(); ++j) {
                float d[3];
                dtVsub(d, agents[i]->corridor.getPos(), agents[j]->corridor.getPos());
                d[1] = 0;
                float dist = dtVlen(d);
                // Skips agents too far apart to matter, and those on the same spot, where there is
                // no direction and the division by dist would fail.
                if (dist >= 3.2f || dist < 1e-4f) continue;
                // Falls evenly from 1 at no distance to 0 at 1.6. At 0.8 apart w is 0.5, and w /
                // dist makes the push 0.5 long whatever the length of d.
                float w = dist < 1.6f ? 1 - dist / 1.6f : 0;
                dtVmad(agents[i]->sep, agents[i]->sep, d, w / dist);
                dtVmad(agents[j]->sep, agents[j]->sep, d, -w / dist);
            }
        for (auto& ap : agents) {
            RawAgent& a = *ap;
            // An agent without a path stands for the rest of the run, though it still pushes its
            // neighbours above.
            if (!a.path) continue;
            if (!a.corridor.isValid(16, &q, &filter))
                plan(a, ip::Vec3(a.target[0], a.target[1], a.target[2]));
            float verts[16 * 3];
            int n = 0;
            corners(a, verts, n);
            if (n > 1) {
                // Tries to shorten the corridor by looking straight at the second corner, up to 12
                // units off, which is why it takes more than one corner.
                a.corridor.optimizePathVisibility(verts + 3, 12.0f, &q, &filter);
                // The costlier pass over the corridor's polygons runs about every half second,
                // some 25 steps.
                if ((a.topology += kStep) > 0.5f) {
                    a.topology = 0;
                    a.corridor.optimizePathTopology(&q, &filter);
                }
                // Both passes may have changed the corridor, so the corners to steer by are
                // fetched again.
                corners(a, verts, n);
            }
            float desired[3] = {0, 0, 0};
            if (n > 0 && a.remaining > 0.01f) {
                dtVsub(desired, verts, a.corridor.getPos());
                desired[1] = 0;
                float len = dtVlen(desired);
                // The middle term is the speed from which braking at 8 stops in the way left. It
                // takes over from the top speed below about 0.77 units: at 0.5 it allows 2.83.
                float speed = std::min({3.5f, std::sqrt(2 * 8 * a.remaining), a.remaining / kStep});
                if (len > 1e-5f) dtVscale(desired, desired, speed / len);
                // The push is added after the speed limit, so a crowded agent may want more than
                // 3.5.
                dtVmad(desired, desired, a.sep, 3.5f);
            }
            float dv[3];
            dtVsub(dv, desired, a.vel);
            float dl = dtVlen(dv);
            // The velocity changes by at most 8 * 0.02 = 0.16 a step, so reaching 3.5 from rest
            // takes 22 steps.
            if (dl > 8 * kStep) dtVscale(dv, dv, 8 * kStep / dl);
            dtVadd(a.vel, a.vel, dv);
            float np[3];
            dtVmad(np, a.corridor.getPos(), a.vel, kStep);
            // Moves along the mesh's surface and stops at its edges, so the position stays on the
            // mesh, and drops polygons left behind.
            a.corridor.movePosition(np, &q, &filter);
            // Measured again from the new place, so that an arrival is seen in the same step.
            corners(a, verts, n);
            if (a.remaining < 0.5f) plan(a, points[next++ % points.size()]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}

void OurPathQueries(benchmark::State& state) {
    auto world = ourLevel();
    std::vector<ip::Vec3> points = waypoints(256);
    std::size_t i = 0;
    for (auto _ : state) {
        // Goes round 256 pairs of points. The offset of 97 keeps start and end from being the same
        // point.
        auto path = ip::nav::findPath(*world, points[i % 256], points[(i + 97) % 256]);
        benchmark::DoNotOptimize(path.data());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

void RawPathQueries(benchmark::State& state) {
    auto m = rawBuild(soup());
    dtQueryFilter filter;
    const float ext[3] = {2, 2, 2};
    std::vector<ip::Vec3> points = waypoints(256);
    std::size_t i = 0;
    for (auto _ : state) {
        float a[3], b[3];
        dtPolyRef ra = 0, rb = 0, polys[256];
        // Finding the polygons at both ends belongs to the query, so it is timed along with the
        // search.
        m->query->findNearestPoly(&points[i % 256].x, ext, &filter, &ra, a);
        m->query->findNearestPoly(&points[(i + 97) % 256].x, ext, &filter, &rb, b);
        int n = 0, count = 0;
        float straight[256 * 3];
        m->query->findPath(ra, rb, a, b, &filter, polys, &n, 256);
        // Turns the row of polygons into corner points, the form in which a path can be walked.
        m->query->findStraightPath(a, b, polys, n, straight, nullptr, nullptr, &count, 256);
        benchmark::DoNotOptimize(straight);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// The minimum time becomes part of the run's name, as "/min_time:1.000", which main() spells out.
BENCHMARK(OurMeshBuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawMeshBuild)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(OurAgents)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawAgents)->Unit(benchmark::kMicrosecond);
BENCHMARK(OurPathQueries)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawPathQueries)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Comes before the runs, as each of the engine's own builds a world with components.
    ip::registerEngineTypes();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"mesh build, ours / raw", "OurMeshBuild/min_time:1.000", "RawMeshBuild/min_time:1.000"},
        {"100 agents per step, ours / raw", "OurAgents", "RawAgents"},
        {"path query, ours / raw", "OurPathQueries", "RawPathQueries"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
