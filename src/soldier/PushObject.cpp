/*
 * Exposes the two hand positions and the parent's body to level data, and checks the object's
 * setup once at start.
 */
#include "soldier/PushObject.h"

#include "engine/core/Log.h"
#include "engine/scene/Fields.h"

namespace ip {

void VESK_PushObject::describe(Fields<VESK_PushObject>& f) {
    f.field("LeftHandPosition", &VESK_PushObject::LeftHandPosition)
        .field("RightHandPosition", &VESK_PushObject::RightHandPosition)
        .field("ParentRigidbody", &VESK_PushObject::ParentRigidbody);
}

void VESK_PushObject::onStart() {
    // Only reports the mistake; the body is neither removed nor disabled here.
    if (getComponent<RigidBody>()) Log::error("You should not use rigidbody component to this object.");
}

} // namespace ip
