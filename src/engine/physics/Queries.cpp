#include "engine/core/Assert.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ip {

SceneObject* RaycastHit::object() const {
    return collider ? &collider->object() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}
SceneObject* Collision::object() const {
    return collider ? &collider->object() : nullptr;
}
Transform* Collision::transform() const {
    return collider ? &collider->transform() : nullptr;
}

namespace {

// Rays are cut to this length: far beyond any level, short enough for float precision.
constexpr float kLongest = 10000.0f;

struct Filter {
    unsigned mask;
    QueryTriggers triggers;
    bool accepts(const Collider& c) const {
        if (triggers == QueryTriggers::Ignore && c.isTrigger()) return false;
        return (mask >> (c.object().layer() & 31)) & 1u;
    }
    // Whether a simulation object may hold anything this query wants.
    bool mayAccept(const btCollisionObject* o) const {
        int flags = o->getUserIndex();
        if (flags & kEmptyFlag) return false;
        if (flags & kMixedFlag) return true;
        if (triggers == QueryTriggers::Ignore && (flags & kTriggerFlag)) return false;
        return (mask >> (flags & kLayerBits)) & 1u;
    }
};

PhysicsWorld::Impl& ready(World& w) {
    PhysicsWorld::Impl& pw = PhysicsWorld::of(w).impl();
    pw.syncIfNeeded();
    return pw;
}

RaycastHit makeHit(Collider* c, Vec3 point, Vec3 normal, float distance) {
    RaycastHit h;
    h.collider = c;
    h.rigidBody = c->impl().owner;
    h.point = point;
    h.normal = math::normalized(normal);
    h.distance = distance;
    return h;
}

// Whether the segment a-b, in a box's own frame, passes clear of the box grown by `grow` on
// every side.
bool clearOfBox(const btVector3& a, const btVector3& b, const btVector3& half, float grow) {
    float t0 = 0, t1 = 1;
    for (int k = 0; k < 3; ++k) {
        const float lo = -half[k] - grow, hi = half[k] + grow, d = b[k] - a[k];
        if (d == 0) {
            if (a[k] < lo || a[k] > hi) return true;
            continue;
        }
        float e0 = (lo - a[k]) / d, e1 = (hi - a[k]) / d;
        if (e0 > e1) std::swap(e0, e1);
        t0 = std::max(t0, e0);
        t1 = std::min(t1, e1);
        if (t0 > t1) return true;
    }
    return false;
}

// The narrow phase's ray test of a box is a convex cast that reports a hit once the ray comes
// within a centimetre of the box, and also whenever it runs out of iterations first: a ray that
// passes a box at a slant may be told it hit a face half a metre beside it. A box the segment
// passes clear of by a few centimetres is no hit, whatever the narrow phase says; boxes are
// looked at by their own shape and pose, so the answer is the same in every walk.
struct BoxCheck {
    btVector3 from, to;
    float far; // the largest coordinate of the segment: the slack grows with it

    BoxCheck(Vec3 a, Vec3 b)
        : from(toBt(a)), to(toBt(b)), far(std::max({std::abs(a.x), std::abs(a.y), std::abs(a.z),
                                                    std::abs(b.x), std::abs(b.y), std::abs(b.z)})) {}

    bool clear(const btBoxShape& box, const btTransform& at) const {
        const btVector3 half = box.getHalfExtentsWithMargin();
        const btVector3& o = at.getOrigin();
        const float grow =
            0.05f +
            1e-4f * (std::max({far, std::abs(o.x()), std::abs(o.y()), std::abs(o.z())}) + half.length());
        const btTransform inverse = at.inverse();
        return clearOfBox(inverse * from, inverse * to, half, grow);
    }
    // A box the segment passes clear of: the object's own shape, or child `child` of its compound.
    bool clearOf(const btCollisionObject& o, int child) const {
        const btCollisionShape* shape = o.getCollisionShape();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE)
            return clear(*static_cast<const btBoxShape*>(shape), o.getWorldTransform());
        if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
        const auto* compound = static_cast<const btCompoundShape*>(shape);
        if (child < 0 || child >= compound->getNumChildShapes()) return false;
        const btCollisionShape* part = compound->getChildShape(child);
        return part->getShapeType() == BOX_SHAPE_PROXYTYPE &&
               clear(*static_cast<const btBoxShape*>(part),
                     o.getWorldTransform() * compound->getChildTransform(child));
    }
    // Whether nothing of `o` can be a hit: its box, or every box of its compound, is passed clear of.
    bool clearOfAll(const btCollisionObject& o) const {
        const btCollisionShape* shape = o.getCollisionShape();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) return clearOf(o, -1);
        if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return false;
        const int n = static_cast<const btCompoundShape*>(shape)->getNumChildShapes();
        for (int i = 0; i < n; ++i)
            if (!clearOf(o, i)) return false;
        return n > 0;
    }
};

// What both ray walks share: which simulation objects and colliders a ray may report, and the hit
// record of a report.
struct RayReports : btCollisionWorld::RayResultCallback {
    PhysicsWorld::Impl& pw;
    Filter filter;
    Vec3 from, to;
    float length;
    BoxCheck boxes;

    RayReports(PhysicsWorld::Impl& p, Filter f, Vec3 a, Vec3 b)
        : pw(p), filter(f), from(a), to(b), length(math::distance(a, b)), boxes(a, b) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.mayAccept(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }

    // The collider a report names, or nullptr when the query does not want it.
    Collider* accepted(const btCollisionWorld::LocalRayResult& r) const {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        auto* s = static_cast<const SimOwner*>(r.m_collisionObject->getUserPointer());
        Collider* c = s && s->collider ? s->collider : pw.colliderAt(r.m_collisionObject, child);
        // Only a hit at the very start can mean the ray began inside.
        if (!c || !filter.accepts(*c) || (r.m_hitFraction < 1e-3f && c->containsPoint(from))) return nullptr;
        if (boxes.clearOf(*r.m_collisionObject, child)) return nullptr;
        return c;
    }

    RaycastHit hitOf(const btCollisionWorld::LocalRayResult& r, Collider* c, bool normalInWorldSpace) const {
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        float f = r.m_hitFraction;
        return makeHit(c, math::lerp(from, to, f), fromBt(n), f * length);
    }
};

// Collects every acceptable hit along a ray, nearest per collider.
struct RayHits : RayReports {
    std::vector<RaycastHit> hits;
    using RayReports::RayReports;

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = accepted(r);
        if (!c) return m_closestHitFraction;
        RaycastHit hit = hitOf(r, c, normalInWorldSpace);
        auto same =
            std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& h) { return h.collider == c; });
        if (same == hits.end())
            hits.push_back(hit);
        else if (hit.distance < same->distance)
            *same = hit;
        return m_closestHitFraction;
    }
};

std::vector<RaycastHit> castRay(World& w, Ray ray, float maxDistance, unsigned mask, QueryTriggers triggers) {
    PhysicsWorld::Impl& pw = ready(w);
    Vec3 dir = math::normalized(ray.direction);
    if (dir == Vec3(0) || !(maxDistance > 0)) return {};
    float len = std::min(maxDistance, kLongest);
    Vec3 to = ray.origin + dir * len;
    RayHits cb(pw, {mask, triggers}, ray.origin, to);
    pw.sim->rayTest(toBt(ray.origin), toBt(to), cb);
    std::sort(cb.hits.begin(), cb.hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return std::move(cb.hits);
}

// The nearest acceptable hit along a segment: the nearest of everything raycastAll would list. Of
// equally near hits the first found stays.
struct NearestHit : RayReports {
    RaycastHit best;
    bool found = false;
    using RayReports::RayReports;

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        Collider* c = accepted(r);
        if (!c || (found && !(r.m_hitFraction * length < best.distance))) return m_closestHitFraction;
        best = hitOf(r, c, normalInWorldSpace);
        found = true;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        return r.m_hitFraction;
    }
};

// math::normalized, to the bit, here where the compiler sees it; most callers hand over a unit
// direction already, which it then is to the bit as well.
[[gnu::always_inline]] inline Vec3 unitOf(Vec3 v) {
    const float squared = glm::dot(v, v);
    if (squared == 1) return v;
    const float length = std::sqrt(squared);
    return length > 1e-5f ? v / length : Vec3(0);
}

using RayBox = PhysicsWorld::Impl::RayBox;

// One ray against the broadphase's boxes.
struct Slabs {
    Vec3 from, inverse;
    float len;
    Slabs(Vec3 origin, Vec3 dir, float length)
        : from(origin),
          inverse(dir.x == 0 ? BT_LARGE_FLOAT : 1 / dir.x, dir.y == 0 ? BT_LARGE_FLOAT : 1 / dir.y,
                  dir.z == 0 ? BT_LARGE_FLOAT : 1 / dir.z),
          len(length) {}
    // Where the ray enters a box, if it meets it within its length: the slab test, without
    // branches, as a ray meets most boxes only to be turned away by the next.
    [[gnu::always_inline]] bool enters(const btDbvtNode* n, float& at) const {
        const btVector3& lo = n->volume.Mins();
        const btVector3& hi = n->volume.Maxs();
        const float x0 = (lo.x() - from.x) * inverse.x, x1 = (hi.x() - from.x) * inverse.x;
        const float y0 = (lo.y() - from.y) * inverse.y, y1 = (hi.y() - from.y) * inverse.y;
        const float z0 = (lo.z() - from.z) * inverse.z, z1 = (hi.z() - from.z) * inverse.z;
        const float tmin = std::max({std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)});
        const float tmax = std::min({std::max(x0, x1), std::max(y0, y1), std::max(z0, z1)});
        at = std::max(tmin, 0.0f);
        return tmin <= tmax && tmin < len && tmax > 0;
    }
};

// Where a walk begins in one broadphase tree: its root, and the box below it the ray can reach
// at all (the root itself, or for a batch of rays the one box their bounds lead to; nullptr when
// they reach none). The root's entry orders the two trees, as when the walk goes down from it.
struct TreeStart {
    const btDbvtNode* root = nullptr;
    const btDbvtNode* node = nullptr;
};

// The broadphase's tree of objects at rest changes only as objects come to rest (put in front of
// its list) or leave it (moved or taken out): the count and the newest entry (by its id, as an
// address may be reused) tell a copy is out of date.
bool restTreeCurrent(const PhysicsWorld::Impl& pw) {
    const btDbvtBroadphase& bp = pw.broadphase;
    const btDbvtProxy* newest = bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT];
    const PhysicsWorld::Impl::RestTree& t = pw.restTree;
    return t.leaves == bp.m_sets[1].m_leaves && t.newest == newest &&
           (!newest || t.newestId == newest->m_uniqueId);
}

// Splits leaves [first, last) at the middle along the widest spread of their centres, each half
// in a row after its parent.
void buildRest(std::vector<btDbvtNode>& nodes, std::vector<const btDbvtNode*>& leaves, std::size_t first,
               std::size_t last, btDbvtNode* parent) {
    const std::size_t at = nodes.size();
    nodes.emplace_back();
    btDbvtNode& n = nodes[at];
    n.parent = parent;
    if (last - first == 1) {
        n.volume = leaves[first]->volume;
        n.childs[1] = nullptr;
        n.data = leaves[first]->data;
        return;
    }
    btVector3 lo = leaves[first]->volume.Center(), hi = lo;
    for (std::size_t i = first; i < last; ++i) {
        lo.setMin(leaves[i]->volume.Center());
        hi.setMax(leaves[i]->volume.Center());
    }
    const int axis = (hi - lo).maxAxis();
    const std::size_t mid = first + (last - first) / 2;
    std::nth_element(leaves.begin() + static_cast<std::ptrdiff_t>(first),
                     leaves.begin() + static_cast<std::ptrdiff_t>(mid),
                     leaves.begin() + static_cast<std::ptrdiff_t>(last),
                     [axis](const btDbvtNode* a, const btDbvtNode* b) {
                         return a->volume.Center()[axis] < b->volume.Center()[axis];
                     });
    // Addresses are taken once the vector holds every node (reserved by the caller).
    buildRest(nodes, leaves, first, mid, &nodes[at]);
    const std::size_t second = nodes.size();
    buildRest(nodes, leaves, mid, last, &nodes[at]);
    btDbvtNode& self = nodes[at];
    self.childs[0] = &nodes[at + 1];
    self.childs[1] = &nodes[second];
    Merge(self.childs[0]->volume, self.childs[1]->volume, self.volume);
}

// The root of the balanced copy of the objects at rest, made again first when they changed.
const btDbvtNode* restRoot(PhysicsWorld::Impl& pw) {
    PhysicsWorld::Impl::RestTree& t = pw.restTree;
    if (!restTreeCurrent(pw)) {
        const btDbvtBroadphase& bp = pw.broadphase;
        t.scratch.clear();
        for (const btDbvtProxy* p = bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT]; p; p = p->links[1])
            t.scratch.push_back(p->leaf);
        t.nodes.clear();
        t.nodes.reserve(t.scratch.empty() ? 0 : 2 * t.scratch.size() - 1);
        if (!t.scratch.empty()) buildRest(t.nodes, t.scratch, 0, t.scratch.size(), nullptr);
        t.leaves = bp.m_sets[1].m_leaves;
        t.newest = bp.m_stageRoots[btDbvtBroadphase::STAGECOUNT];
        t.newestId = t.newest ? t.newest->m_uniqueId : -1;
        IP_ASSERT(static_cast<int>(t.scratch.size()) == t.leaves);
    }
    return t.nodes.empty() ? nullptr : &t.nodes[0];
}

// Walks the broadphase trees nearest box first and leaves out every box the ray enters only
// beyond the best hit so far, so a long ray blocked near its start costs what a short one does.
// The simulation's own ray walk visits every box along the whole segment, whatever it hit first.
// `dir` is a unit vector and `len` positive; the world is in sync.
bool walkNearest(PhysicsWorld::Impl& pw, Vec3 from, Vec3 dir, float len, Filter filter,
                 const std::array<TreeStart, 2>& trees, RaycastHit* hit) {
    const Slabs ray(from, dir, len);
    float ta = 0, tb = 0;
    const bool ha = trees[0].root && ray.enters(trees[0].root, ta);
    const bool hb = trees[1].root && ray.enters(trees[1].root, tb);
    // A ray through open space meets no box at all: the narrow phase's set-up waits for a leaf.
    if (!ha && !hb) return false;

    std::vector<RayBox>& scratch = pw.rayBoxes;
    if (scratch.size() < 16) scratch.resize(16);
    RayBox* stack = scratch.data();
    std::size_t depth = 0;
    // The farther of two boxes goes on the stack first, so the nearer one is looked at next.
    auto push = [&](const btDbvtNode* n, float at) { stack[depth++] = {n, at}; };
    auto pushPair = [&](const btDbvtNode* a, const btDbvtNode* b) {
        float at = 0, bt = 0;
        const bool inA = ray.enters(a, at), inB = ray.enters(b, bt);
        if (inA && inB && at < bt) {
            push(b, bt);
            push(a, at);
            return;
        }
        if (inA) push(a, at);
        if (inB) push(b, bt);
    };
    {
        // The trees in the order of their roots' entries, each from where the ray may reach.
        auto start = [&](const TreeStart& t, float rootAt) {
            if (t.node == t.root) return push(t.node, rootAt);
            if (float at = 0; t.node && ray.enters(t.node, at)) push(t.node, at);
        };
        if (ha && hb && ta < tb) {
            start(trees[1], tb);
            start(trees[0], ta);
        } else {
            if (ha) start(trees[0], ta);
            if (hb) start(trees[1], tb);
        }
    }

    std::optional<NearestHit> cb;
    btTransform fromPose, toPose;
    // A hit the narrow phase reports may lie a little before the surface (its convex cast stops
    // within a centimetre), so a box is left out only when it starts clearly beyond the best hit.
    const float slack = 0.05f + len * 1e-5f;
    float beyond = kInfinity;
    while (depth > 0) {
        const RayBox box = stack[--depth];
        if (box.at > beyond) continue;
        const btDbvtNode* node = box.node;
        if (node->isinternal()) {
            // Each pop takes one box and pushes at most two: one more slot per level.
            if (depth + 2 > scratch.size()) {
                scratch.resize(scratch.size() * 2);
                stack = scratch.data();
            }
            pushPair(node->childs[0], node->childs[1]);
            continue;
        }
        auto* o =
            static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(node->data)->m_clientObject);
        if (!filter.mayAccept(o)) continue;
        if (!cb) {
            const Vec3 to = from + dir * len;
            cb.emplace(pw, filter, from, to);
            fromPose = btTransform(btQuaternion::getIdentity(), toBt(from));
            toPose = btTransform(btQuaternion::getIdentity(), toBt(to));
        }
        // Boxes the ray passes clear of would be turned away after the narrow phase's cast.
        if (cb->boxes.clearOfAll(*o)) continue;
        btCollisionWorld::rayTestSingle(fromPose, toPose, o, o->getCollisionShape(), o->getWorldTransform(),
                                        *cb);
        if (cb->found) beyond = cb->best.distance + slack;
    }
    if (!cb || !cb->found) return false;
    if (hit) *hit = cb->best;
    return true;
}

// The bounds of a run of path points, and which boxes of the trees they rule out.
struct PathBounds {
    Vec3 lo, hi;
    float margin = 0;
    bool finite = true;

    explicit PathBounds(Vec3 p) : lo(p), hi(p) {}
    [[gnu::always_inline]] void add(Vec3 p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // The margin covers the rounding of a segment's direction, its length and the slab test, so a
    // box found apart here is one every segment's own walk turns away.
    [[gnu::always_inline]] void close() {
        finite = std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z);
        const Vec3 far = glm::max(glm::abs(lo), glm::abs(hi));
        margin = 0.01f + 1e-4f * std::max({far.x, far.y, far.z});
    }
    [[gnu::always_inline]] bool apart(const btDbvtNode* n) const {
        const btVector3& a = n->volume.Mins();
        const btVector3& b = n->volume.Maxs();
        return a.x() > hi.x + margin || a.y() > hi.y + margin || a.z() > hi.z + margin ||
               b.x() < lo.x - margin || b.y() < lo.y - margin || b.z() < lo.z - margin;
    }
    // Down from the root while only one child can be met: the walk of every segment goes that way
    // too, turning the other child away, so it may begin where this stops.
    TreeStart reach(const btDbvtNode* root) const {
        TreeStart t{root, root};
        if (!root || !finite) return t;
        if (apart(root)) return {root, nullptr};
        while (t.node->isinternal()) {
            const bool away0 = apart(t.node->childs[0]), away1 = apart(t.node->childs[1]);
            if (away0 && away1) return {root, nullptr};
            if (!away0 && !away1) break;
            t.node = t.node->childs[away0 ? 1 : 0];
        }
        return t;
    }
    std::array<TreeStart, 2> reach(PhysicsWorld::Impl& pw) const {
        return {reach(pw.broadphase.m_sets[0].m_root), reach(restRoot(pw))};
    }
};

// Whether a segment has a length: math::distance's square root is above 0 just when its square is.
bool hasLength(Vec3 way) {
    return glm::dot(way, way) > 0;
}

// Points per run of a path whose bounds are looked up in the trees together.
constexpr std::size_t kPathRun = 8;

// One ray: its own bounds first, which turn a ray through open air away before any slab test.
bool castNearest(World& w, Ray ray, float maxDistance, unsigned mask, QueryTriggers triggers,
                 RaycastHit* hit) {
    PhysicsWorld::Impl& pw = ready(w);
    const Vec3 dir = unitOf(ray.direction);
    if (dir == Vec3(0) || !(maxDistance > 0)) return false;
    const float len = std::min(maxDistance, kLongest);
    PathBounds bounds(ray.origin);
    bounds.add(ray.origin + dir * len);
    bounds.close();
    const std::array<TreeStart, 2> trees = bounds.reach(pw);
    if (!trees[0].node && !trees[1].node) return false;
    return walkNearest(pw, ray.origin, dir, len, {mask, triggers}, trees, hit);
}

// Everything a query shape touches, once per collider.
struct Touching : btCollisionWorld::ContactResultCallback {
    PhysicsWorld::Impl& pw;
    Filter filter;
    const btCollisionObject* probe;
    std::vector<Collider*> found;
    bool stopAtFirst;

    Touching(PhysicsWorld::Impl& p, Filter f, const btCollisionObject* q, bool first)
        : pw(p), filter(f), probe(q), stopAtFirst(first) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (o == probe) return false;
        if (stopAtFirst && !found.empty()) return false;
        return filter.mayAccept(o);
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        if (cp.getDistance() > 0) return 0;
        bool firstIsProbe = w0->getCollisionObject() == probe;
        const btCollisionObject* other = firstIsProbe ? w1->getCollisionObject() : w0->getCollisionObject();
        int index = firstIsProbe ? index1 : index0;
        Collider* c = pw.colliderAt(other, index);
        if (c && filter.accepts(*c) && std::find(found.begin(), found.end(), c) == found.end())
            found.push_back(c);
        return 0;
    }
};

std::vector<Collider*> touching(World& w, btConvexShape& shape, const btTransform& pose, unsigned mask,
                                QueryTriggers triggers, bool first) {
    PhysicsWorld::Impl& pw = ready(w);
    btCollisionObject probe;
    probe.setCollisionShape(&shape);
    probe.setWorldTransform(pose);
    Touching cb(pw, {mask, triggers}, &probe, first);
    pw.sim->contactTest(&probe, cb);
    return std::move(cb.found);
}

struct SweepHit : btCollisionWorld::ConvexResultCallback {
    PhysicsWorld::Impl& pw;
    Filter filter;
    Vec3 from, to;
    std::vector<RaycastHit> best;

    SweepHit(PhysicsWorld::Impl& p, Filter f, Vec3 a, Vec3 b) : pw(p), filter(f), from(a), to(b) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.mayAccept(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        // Touching at the very start means the sphere began inside or against it: not a hit.
        if (r.m_hitFraction <= 1e-6f) return m_closestHitFraction;
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        auto* s = static_cast<const SimOwner*>(r.m_hitCollisionObject->getUserPointer());
        Collider* c = s && s->collider ? s->collider : pw.colliderAt(r.m_hitCollisionObject, child);
        if (!c || !filter.accepts(*c)) return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        m_closestHitFraction = r.m_hitFraction;
        best = {makeHit(c, fromBt(r.m_hitPointLocal), fromBt(n), r.m_hitFraction * math::distance(from, to))};
        return r.m_hitFraction;
    }
};

// The rotation that turns +y onto `axis`.
btQuaternion yOnto(Vec3 axis) {
    return toBt(math::fromToRotation(math::kUp, axis));
}

} // namespace

namespace physics {

bool raycast(World& w, Ray ray, RaycastHit* hit, float maxDistance, unsigned mask, QueryTriggers triggers) {
    return castNearest(w, ray, maxDistance, mask, triggers, hit);
}

std::vector<RaycastHit> raycastAll(World& w, Ray ray, float maxDistance, unsigned mask,
                                   QueryTriggers triggers) {
    return castRay(w, ray, maxDistance, mask, triggers);
}

// The ray from `from` towards `to` as long as the segment; as a path of one point, the segment's
// bounds turn it away in open air before its length and direction are worked out.
bool linecast(World& w, Vec3 from, Vec3 to, RaycastHit* hit, unsigned mask, QueryTriggers triggers) {
    return linecastPath(w, from, std::span(&to, 1), hit, mask, triggers) == 0;
}

int linecastPath(World& w, Vec3 from, std::span<const Vec3> path, RaycastHit* hit, unsigned mask,
                 QueryTriggers triggers) {
    // Segments of no length hit nothing, and a path of nothing else needs no look at the world.
    Vec3 previous = from;
    std::size_t start = 0;
    while (start < path.size() && !hasLength(path[start] - previous))
        previous = path[start++];
    if (start == path.size()) return -1;
    PhysicsWorld::Impl& pw = ready(w);
    const Filter filter{mask, triggers};
    for (std::size_t first = start; first < path.size(); first += kPathRun) {
        const std::size_t end = std::min(path.size(), first + kPathRun);
        PathBounds bounds(previous);
        for (std::size_t i = first; i < end; ++i)
            bounds.add(path[i]);
        bounds.close();
        const std::array<TreeStart, 2> trees = bounds.reach(pw);
        if (!trees[0].node && !trees[1].node) {
            previous = path[end - 1];
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            // Each segment as a ray: its length, then the unit direction raycast makes of it.
            const Vec3 to = path[i];
            if (const float len = math::distance(previous, to); len > 0) {
                const Vec3 dir = unitOf((to - previous) / len);
                if (dir != Vec3(0) &&
                    walkNearest(pw, previous, dir, std::min(len, kLongest), filter, trees, hit))
                    return static_cast<int>(i);
            }
            previous = to;
        }
    }
    return -1;
}

std::vector<Collider*> overlapSphere(World& w, Vec3 center, float radius, unsigned mask,
                                     QueryTriggers triggers) {
    btSphereShape sphere(std::max(radius, 1e-4f));
    return touching(w, sphere, btTransform(btQuaternion::getIdentity(), toBt(center)), mask, triggers, false);
}

bool checkCapsule(World& w, Vec3 start, Vec3 end, float radius, unsigned mask, QueryTriggers triggers) {
    float len = math::distance(start, end);
    Vec3 axis = len > 0 ? (end - start) / len : math::kUp;
    btCapsuleShape capsule(std::max(radius, 1e-4f), len);
    btTransform pose(yOnto(axis), toBt((start + end) * 0.5f));
    return !touching(w, capsule, pose, mask, triggers, true).empty();
}

bool sphereCast(World& w, Ray ray, float radius, RaycastHit* hit, float maxDistance, unsigned mask,
                QueryTriggers triggers) {
    PhysicsWorld::Impl& pw = ready(w);
    Vec3 dir = math::normalized(ray.direction);
    if (dir == Vec3(0) || !(maxDistance > 0)) return false;
    Vec3 to = ray.origin + dir * std::min(maxDistance, kLongest);
    btSphereShape sphere(std::max(radius, 1e-4f));
    SweepHit cb(pw, {mask, triggers}, ray.origin, to);
    btTransform a(btQuaternion::getIdentity(), toBt(ray.origin));
    btTransform b(btQuaternion::getIdentity(), toBt(to));
    pw.sim->convexSweepTest(&sphere, a, b, cb);
    if (cb.best.empty()) return false;
    if (hit) *hit = cb.best[0];
    return true;
}

Vec3 gravity(World& w) {
    return PhysicsWorld::of(w).impl().gravity;
}

void setGravity(World& w, Vec3 g) {
    PhysicsWorld::Impl& pw = PhysicsWorld::of(w).impl();
    pw.gravity = g;
    pw.sim->setGravity(toBt(g));
    for (RigidBody* b : pw.bodies)
        if (b->useGravity()) {
            b->impl().body->setGravity(toBt(g));
            b->impl().body->activate();
        }
}

void ignoreLayerCollision(World& w, int a, int b, bool ignore) {
    PhysicsWorld::Impl& pw = PhysicsWorld::of(w).impl();
    a &= 31;
    b &= 31;
    bool before = pw.layersCollide(a, b);
    if (ignore) {
        pw.layerMask[a] &= ~(1u << b);
        pw.layerMask[b] &= ~(1u << a);
    } else {
        pw.layerMask[a] |= 1u << b;
        pw.layerMask[b] |= 1u << a;
    }
    if (before == pw.layersCollide(a, b)) return;
    // Pairs already formed were judged under the old rule: every object enters again.
    for (Collider* c : pw.colliders)
        c->impl().placed = false;
    for (RigidBody* r : pw.bodies)
        r->impl().dirty = true;
    pw.structureDirty = true;
}

bool layersCollide(World& w, int a, int b) {
    return PhysicsWorld::of(w).impl().layersCollide(a, b);
}

} // namespace physics
} // namespace ip
