/*
 * Moves a lock-on cursor from the camera to its target. spawnFor creates the cursor and hands it
 * the target; after that LockOnMovement runs each frame, flying toward the target in "follow" and
 * sitting on it in "attatch". The state moves only from the first to the second here, so a new
 * target given later does not restart the flight.
 */
#include "presentation/LockOnn.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Fields.h"
#include "robot/Tags.h"

namespace ip {

namespace {

// The enemy object carries the renderer its visibility is judged by; without one it is never seen.
bool onScreen(const SceneObject& target) {
    const Drawable* d = target.getComponent<Drawable>();
    return d && d->isVisible();
}

} // namespace

void LockOnn::describe(Fields<LockOnn>& f) {
    f.field("lockOnScale", &LockOnn::lockOnScale)
        .field("rotateSpeed", &LockOnn::rotateSpeed)
        .field("state", &LockOnn::state)
        .field("theSpeed", &LockOnn::theSpeed)
        .field("theTarget", &LockOnn::theTarget);
    f.operation("LockOnMovement", &LockOnn::LockOnMovement).message("SetTarget", &LockOnn::SetTarget);
}

void LockOnn::onStart() {
    if (SceneObject* camera = world().findWithTag(tags::MainCamera))
        transform().setPosition(camera->transform().position());
}

void LockOnn::onFrame() {
    LockOnMovement();
}

void LockOnn::LockOnMovement() {
    SceneObject* target = theTarget.get();
    // A target that was never set or is gone leaves the cursor where it is.
    if (!target) return;
    Transform& t = transform();
    const float dt = world().time().deltaTime();
    // While the target is out of view the flight pauses, and it goes on once the target is seen
    // again.
    if (state == "follow" && onScreen(*target)) {
        t.lookAt(target->transform().position(), t.up());
        t.rotate(math::kForward, rotateSpeed * dt);
        t.translate(math::kForward * (theSpeed * dt));
        // Measured after the step and used directly as the scale: 8 units away the cursor has
        // scale 8, and it shrinks as it closes in.
        float d = math::distance(target->transform().position(), t.position());
        Shrink(d);
        if (d < 1) state = "attatch";
    }
    // Not an else: a cursor that arrives in this frame snaps to the target at once, and
    // lockOnScale replaces the distance scale.
    if (state == "attatch") {
        if (SceneObject* camera = world().findWithTag(tags::MainCamera))
            t.lookAt(camera->transform().position(), t.up());
        t.setPosition(target->transform().position());
        t.rotate(math::kForward, rotateSpeed * dt);
        t.setLocalScale(Vec3(lockOnScale));
    }
}

void LockOnn::Shrink(float dist) {
    transform().setLocalScale(Vec3(dist));
}

void LockOnn::SetTarget(Handle<SceneObject> newTarget) {
    theTarget = newTarget;
}

// Returns null when there is no main camera or the spawn yields nothing, so callers must check. A
// template without this component still gives a cursor, but one with no target set.
SceneObject* LockOnn::spawnFor(World& world, const TemplateRef& cursorTemplate, SceneObject& target) {
    SceneObject* camera = world.findWithTag(tags::MainCamera);
    if (!camera) return nullptr;
    SceneObject* cursor =
        world.spawn(cursorTemplate, camera->transform().position(), camera->transform().rotation());
    if (cursor)
        if (auto* l = cursor->getComponent<LockOnn>()) l->SetTarget(&target);
    return cursor;
}

} // namespace ip
