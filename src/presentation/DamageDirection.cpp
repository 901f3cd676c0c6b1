/*
 * Turns an enemy round's hit into a lit screen edge: onTriggerEnter works out where the round came
 * from, sideOf names the side as seen by the camera, and show lights that child for a while.
 */
#include "presentation/DamageDirection.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/scene/Fields.h"
#include "robot/Tags.h"

#include <cmath>
#include <string>

namespace ip {

namespace {
constexpr std::string_view kHint = "DamageHint";
} // namespace

void DamageDirection::describe(Fields<DamageDirection>& f) {
    f.field("seconds", &DamageDirection::seconds);
}

std::string_view DamageDirection::sideOf(Vec3 eye, Vec3 forward, Vec3 point) {
    Vec3 ahead(forward.x, 0, forward.z);
    Vec3 to(point.x - eye.x, 0, point.z - eye.z);
    // A view straight up or down, or a point directly above or below, has no flat direction, and
    // normalizing it would divide by zero.
    if (glm::length(ahead) < 1e-6f || glm::length(to) < 1e-6f) return "Front";
    ahead = glm::normalize(ahead);
    to = glm::normalize(to);
    // Facing (0, 0, 1) gives right as (1, 0, 0).
    const Vec3 right(ahead.z, 0, -ahead.x); // +x right, +z forward, y up
    const float along = glm::dot(to, ahead), across = glm::dot(to, right);
    // An exact diagonal counts as front or back.
    if (std::fabs(along) >= std::fabs(across)) return along >= 0 ? "Front" : "Back";
    return across >= 0 ? "Right" : "Left";
}

void DamageDirection::onTriggerEnter(Collider& other) {
    if (other.object().tag() != tags::bulletEnemy) return;
    SceneObject* hint = world().find(kHint);
    Camera* camera = Camera::main(world());
    if (!hint || !camera) return;
    // Where the round came from: back along its flight, from the robot, as the player's view turns.
    const Vec3 body = transform().position();
    // A round flying along +z puts the source at z - 1; with the camera facing +z that is "Back".
    const Vec3 source = body - other.object().transform().forward();
    const std::string_view side = sideOf(body, camera->object().transform().forward(), source);
    if (Transform* t = hint->transform().find(side)) startRoutine(show(&t->object()));
}

Routine DamageDirection::show(SceneObject* side) {
    // The object may be destroyed during the wait, so it is looked up again through a handle.
    Handle<SceneObject> lit(side);
    side->setActive(true);
    co_await wait(seconds);
    if (SceneObject* s = lit.get()) s->setActive(false);
}

} // namespace ip
