/*
 * Counts `time` down by the frame time, then removes the object once, along with either a
 * replacement template or its children.
 */
#include "soldier/AutoDestroy.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"
#include "soldier/Utils.h"

namespace ip {

void VESK_AutoDestroy::describe(Fields<VESK_AutoDestroy>& f) {
    using T = VESK_AutoDestroy;
    f.field("time", &T::time)
        .field("ObjectToDestroy", &T::ObjectToDestroy)
        .field("detachChildren", &T::detachChildren)
        .field("destroyChildren", &T::destroyChildren);
}

void VESK_AutoDestroy::onFrame() {
    World& w = world();
    time -= w.time().deltaTime();
    // Removal waits until the time is below zero, and an object already marked for destruction is
    // skipped so it cannot spawn its replacement twice.
    if (!(time < 0) || object().destroyRequested()) return;
    Transform& t = transform();
    // Must come before the hierarchy walk, so that released children are not gathered there.
    if (detachChildren) t.detachChildren();
    // A template takes precedence: destroyChildren is then not consulted.
    if (!ObjectToDestroy.empty()) {
        w.spawn(ObjectToDestroy, t.position(), t.rotation());
    } else if (destroyChildren) {
        for (Transform* c : VESK_Utils::Hierarchy(t))
            w.destroy(c->object());
    }
    w.destroy(object());
}

} // namespace ip
