// VESK_PushObject: marks the face of something the soldier pushes by walking into it. The hands go
// to its two hand positions; the rigid body that actually moves is its parent's (this object must
// not carry one itself), and it takes the soldier's velocity while the soldier leans on it.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Describe.h"

namespace ip {

class VESK_PushObject final : public Behaviour {
    IP_COMPONENT(VESK_PushObject)
public:
    Handle<Transform> LeftHandPosition;
    Handle<Transform> RightHandPosition;
    Handle<RigidBody> ParentRigidbody;

    void onStart() override;
};

} // namespace ip
