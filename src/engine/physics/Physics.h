// Physics: the game's view of the rigid-body world. Queries (rays, line casts, sphere overlaps,
// capsule checks, sphere casts) with layer masks and full hit records, gravity and the
// layer-collision settings. Bullet stays behind this header; game code never sees its types.
#pragma once

#include "engine/core/Layers.h"
#include "engine/math/Math.h"

#include <limits>
#include <span>
#include <vector>

namespace ip {

class World;
class Collider;
class RigidBody;
class SceneObject;
class Transform;

// Every layer but "Ignore Raycast".
inline constexpr unsigned kDefaultQueryMask = ~(1u << Layers::kIgnoreRaycast);
inline constexpr unsigned kAllLayers = ~0u;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Whether queries report trigger colliders (they do unless told otherwise).
enum class QueryTriggers { Collide, Ignore };

struct RaycastHit {
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    RigidBody* rigidBody = nullptr; // the body the collider belongs to, if any
    SceneObject* object() const;
    Transform* transform() const;
};

namespace physics {

// The nearest hit along the ray within maxDistance. A collider the ray starts inside is not hit.
bool raycast(World& w, Ray ray, RaycastHit* hit = nullptr, float maxDistance = kInfinity,
             unsigned mask = kDefaultQueryMask, QueryTriggers triggers = QueryTriggers::Collide);
// Every collider the ray passes through, nearest first.
std::vector<RaycastHit> raycastAll(World& w, Ray ray, float maxDistance = kInfinity,
                                   unsigned mask = kDefaultQueryMask,
                                   QueryTriggers triggers = QueryTriggers::Collide);
// A ray from `from` to `to`.
bool linecast(World& w, Vec3 from, Vec3 to, RaycastHit* hit = nullptr, unsigned mask = kDefaultQueryMask,
              QueryTriggers triggers = QueryTriggers::Collide);
// Line casts along a path: from `from` to path[0], then from each point to the next. Returns the
// index of the point ending the first segment that hits something (its nearest hit in `hit`), or
// -1 when the whole path is clear. Each segment finds what linecast would; the path looks at the
// world once, and a run of points far from everything costs one look at the broadphase.
int linecastPath(World& w, Vec3 from, std::span<const Vec3> path, RaycastHit* hit = nullptr,
                 unsigned mask = kDefaultQueryMask, QueryTriggers triggers = QueryTriggers::Collide);
// Every collider touching or inside the sphere.
std::vector<Collider*> overlapSphere(World& w, Vec3 center, float radius, unsigned mask = kAllLayers,
                                     QueryTriggers triggers = QueryTriggers::Collide);
// Whether any collider touches the capsule between the two sphere centres.
bool checkCapsule(World& w, Vec3 start, Vec3 end, float radius, unsigned mask = kDefaultQueryMask,
                  QueryTriggers triggers = QueryTriggers::Collide);
// A sphere swept along the ray; colliders it overlaps at the start are not hit.
bool sphereCast(World& w, Ray ray, float radius, RaycastHit* hit = nullptr, float maxDistance = kInfinity,
                unsigned mask = kDefaultQueryMask, QueryTriggers triggers = QueryTriggers::Collide);

Vec3 gravity(World& w);
void setGravity(World& w, Vec3 g);

// Which layers collide (all pairs do until told otherwise). Applies to contacts and trigger events.
void ignoreLayerCollision(World& w, int a, int b, bool ignore = true);
bool layersCollide(World& w, int a, int b);

} // namespace physics
} // namespace ip
