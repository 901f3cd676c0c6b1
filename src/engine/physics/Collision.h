// What a collision event carries: the other side and where the two touch.
#pragma once

#include "engine/math/Math.h"

#include <vector>

namespace ip {

class Collider;
class RigidBody;
class SceneObject;
class Transform;

struct ContactPoint {
    Vec3 point{0};
    Vec3 normal{0};       // points from the other collider towards the receiver
    float separation = 0; // negative while the two overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

struct Collision {
    Collider* collider = nullptr;   // the other collider
    RigidBody* rigidBody = nullptr; // the other collider's body, if any
    Vec3 relativeVelocity{0};       // the other side's velocity minus the receiver's, before the step
    std::vector<ContactPoint> contacts;
    SceneObject* object() const;
    Transform* transform() const;
};

} // namespace ip
