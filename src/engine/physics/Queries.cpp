#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Internal.h"

#include <algorithm>
#include <cmath>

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

// Collects every acceptable hit along a ray, nearest per collider.
struct RayHits : btCollisionWorld::RayResultCallback {
    PhysicsWorld::Impl& pw;
    Filter filter;
    Vec3 from, to;
    float length;
    std::vector<RaycastHit> hits;
    bool closestOnly;

    RayHits(PhysicsWorld::Impl& p, Filter f, Vec3 a, Vec3 b, bool closest)
        : pw(p), filter(f), from(a), to(b), length(math::distance(a, b)), closestOnly(closest) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.mayAccept(static_cast<btCollisionObject*>(proxy->m_clientObject));
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        auto* s = static_cast<const SimOwner*>(r.m_collisionObject->getUserPointer());
        Collider* c = s && s->collider ? s->collider : pw.colliderAt(r.m_collisionObject, child);
        // Only a hit at the very start can mean the ray began inside.
        if (!c || !filter.accepts(*c) || (r.m_hitFraction < 1e-3f && c->containsPoint(from)))
            return m_closestHitFraction;
        btVector3 n = normalInWorldSpace
                          ? r.m_hitNormalLocal
                          : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        float f = r.m_hitFraction;
        RaycastHit hit = makeHit(c, math::lerp(from, to, f), fromBt(n), f * length);
        auto same =
            std::find_if(hits.begin(), hits.end(), [&](const RaycastHit& h) { return h.collider == c; });
        if (same == hits.end())
            hits.push_back(hit);
        else if (hit.distance < same->distance)
            *same = hit;
        if (closestOnly) {
            m_closestHitFraction = f;
            m_collisionObject = r.m_collisionObject;
        }
        return closestOnly ? f : m_closestHitFraction;
    }
};

std::vector<RaycastHit> castRay(World& w, Ray ray, float maxDistance, unsigned mask, QueryTriggers triggers,
                                bool closest) {
    PhysicsWorld::Impl& pw = ready(w);
    Vec3 dir = math::normalized(ray.direction);
    if (dir == Vec3(0) || !(maxDistance > 0)) return {};
    float len = std::min(maxDistance, kLongest);
    Vec3 to = ray.origin + dir * len;
    RayHits cb(pw, {mask, triggers}, ray.origin, to, closest);
    pw.sim->rayTest(toBt(ray.origin), toBt(to), cb);
    std::sort(cb.hits.begin(), cb.hits.end(),
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    if (closest && cb.hits.size() > 1) cb.hits.resize(1);
    return std::move(cb.hits);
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
    auto hits = castRay(w, ray, maxDistance, mask, triggers, true);
    if (hits.empty()) return false;
    if (hit) *hit = hits[0];
    return true;
}

std::vector<RaycastHit> raycastAll(World& w, Ray ray, float maxDistance, unsigned mask,
                                   QueryTriggers triggers) {
    return castRay(w, ray, maxDistance, mask, triggers, false);
}

bool linecast(World& w, Vec3 from, Vec3 to, RaycastHit* hit, unsigned mask, QueryTriggers triggers) {
    float len = math::distance(from, to);
    if (len <= 0) return false;
    return raycast(w, {from, (to - from) / len}, hit, len, mask, triggers);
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
