/*
 * Moves walkers along their waypoints, times out debris and breaks objects struck by bullets; the
 * three behaviours share no state. The walker builds its waypoint list once at the start, then
 * each frame probes ahead and, unless blocked, takes one step that may also advance `counter`.
 */
#include "enemies/Walkers.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"
#include "robot/Tags.h"

namespace ip {

void CharterScript::describe(Fields<CharterScript>& f) {
    f.field("speed", &CharterScript::speed)
        .field("Targets", &CharterScript::Targets)
        .field("pathsGiven", &CharterScript::pathsGiven)
        .field("isComplete", &CharterScript::isComplete)
        .field("counter", &CharterScript::counter)
        .field("frontoffSets", &CharterScript::frontoffSets)
        .field("isCollideWithPoliceCar", &CharterScript::isCollideWithPoliceCar);
    f.operation("Move", &CharterScript::Move);
}

void CharterScript::onStart() {
    // The list and `counter` are rebuilt from the path's children, so values from level data do
    // not survive the start.
    Targets.clear();
    if (SceneObject* path = pathsGiven.get())
        for (Transform* child : path->transform().children())
            Targets.emplace_back(&child->object());
    counter = 0;
    // Level data fault: the walker has nowhere to go and stays where it stands.
    if (Targets.empty()) Log::warning(object().path() + ": CharterScript: the path has no waypoints");
}

void CharterScript::onFrame() {
    Vec3 origin = transform().position() + frontoffSets;
    hit = {};
    // Only a hit on the named blocker holds the walker for this frame; other hits are ignored.
    if (physics::raycast(world(), Ray{origin, transform().forward()}, &hit, kProbeLength))
        if (SceneObject* obstacle = hit.object(); obstacle && obstacle->name() == kWalkerBlocker) return;
    Move();
}

void CharterScript::Move() {
    if (isCollideWithPoliceCar) return;
    // Also covers an empty list, where even index 0 is out of range.
    if (counter < 0 || counter >= static_cast<int>(Targets.size())) return;
    SceneObject* waypoint = Targets[static_cast<std::size_t>(counter)].get();
    if (!waypoint) return;

    Transform& t = transform();
    const Vec3 goal = waypoint->transform().position();
    t.setPosition(math::moveTowards(t.position(), goal, speed * world().time().deltaTime()));
    // Turn about the vertical only: a waypoint above or below is reached through the air.
    t.lookAt(Vec3(goal.x, t.position().y, goal.z));

    const float d = math::distance(goal, t.position());
    // The path closes over two calls. With three waypoints, reaching index 2 sets `isComplete` and
    // keeps `counter` at 2; the next call, still within `kArrival`, sets it to 0 and clears the
    // flag.
    if (!isComplete) {
        if (d < kArrival) {
            if (counter == static_cast<int>(Targets.size()) - 1)
                isComplete = true;
            else
                ++counter;
        }
        return;
    }
    if (d < kArrival) {
        counter = 0;
        isComplete = false;
    }
}

void DeathParts::describe(Fields<DeathParts>&) {}

void DeathParts::onStart() {
    // One number fills all three axes, so 150 pushes by (150, 150, 150), always along the same
    // diagonal.
    const int r = world().random().range(forceMin, forceMax);
    if (auto* body = getComponent<RigidBody>()) body->addForce(Vec3(static_cast<float>(r)));
}

void DeathParts::onFrame() {
    lifeTime -= world().time().deltaTime();
    if (lifeTime < 1) world().destroy(object());
}

void ClickOrTapToExplode::describe(Fields<ClickOrTapToExplode>& f) {
    f.operation("StartExplosion", &ClickOrTapToExplode::StartExplosion);
}

// Both kinds of contact end in `struckBy`, so its checks hold for a hit reported either way.
void ClickOrTapToExplode::onCollisionEnter(Collision& collision) {
    if (SceneObject* other = collision.object()) struckBy(*other);
}

void ClickOrTapToExplode::onTriggerEnter(Collider& other) {
    struckBy(other.object());
}

void ClickOrTapToExplode::struckBy(const SceneObject& other) {
    // Two rounds in one step would otherwise shatter it twice.
    if (other.tag() != tags::bullet || object().destroyRequested()) return;
    Log::info("1");
    StartExplosion();
}

// The message goes out before the removal is requested, so that children can still act on it.
// Debris made by `Shatter` is separate and stays behind.
void ClickOrTapToExplode::StartExplosion() {
    object().sendMessageToChildren("Explode");
    world().destroy(object());
}

} // namespace ip
