// The small pieces the enemy units stand on: `CharterScript`, the waypoint walker that carries
// turrets and drones along a closed path; `DeathParts`, a debris piece pushed away once that clears
// itself up; and `ClickOrTapToExplode`, a breakable object that the robot's rifle bullets shatter.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

#include <string_view>
#include <vector>

namespace ip {

// The walker stops while an object of this name stands within its probe ahead.
inline constexpr std::string_view kWalkerBlocker = "pasted__polySurface1";

// Moves its object from waypoint to waypoint, the children of `pathsGiven` in child order, and back
// to the first. The enemies switch it off while they fight; switched on again it heads for the same
// waypoint.
class CharterScript final : public Behaviour {
    IP_COMPONENT(CharterScript)
public:
    float speed = 0; // units per second
    RaycastHit hit;  // the last probe's result
    std::vector<Handle<SceneObject>> Targets;
    Handle<SceneObject> pathsGiven;
    bool isComplete = false;
    int counter = 0;
    Vec3 frontoffSets{0}; // probe origin offset, world axes
    bool isCollideWithPoliceCar = false;

    static constexpr float kProbeLength = 6;
    static constexpr float kArrival = 0.1f;

    void onStart() override;
    void onFrame() override;
    void Move();
};

class DeathParts final : public Behaviour {
    IP_COMPONENT(DeathParts)
public:
    void onStart() override;
    void onFrame() override;
    float lifeLeft() const { return lifeTime; }

private:
    int forceMax = 200;
    int forceMin = 100;
    float lifeTime = 10; // gone once below 1
};

class ClickOrTapToExplode final : public Behaviour {
    IP_COMPONENT(ClickOrTapToExplode)
public:
    // The robot's rounds are triggers, so their hit arrives as a trigger contact; a solid "bullet"
    // (one that bounces off) still counts through the collision.
    void onCollisionEnter(Collision& collision) override;
    void onTriggerEnter(Collider& other) override;
    void StartExplosion();

private:
    void struckBy(const SceneObject& other);
};

} // namespace ip
