// VESK_PhysicsFireObject: a rocket or grenade. It carries the hit record the weapon gave it and,
// on its first collision with something on `CheckLayer`, explodes: every collider within
// `DamageRange` receives the record and every body there is blown away from it.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"
#include "soldier/WeaponConfig.h"

namespace ip {

class VESK_PhysicsFireObject final : public Behaviour {
    IP_COMPONENT(VESK_PhysicsFireObject)
public:
    Transform* selfTransform = nullptr;
    Handle<RigidBody> SelfRigidBody;
    VESK_Damage DamageInformation;
    float DamageRange = 50;
    AudioClipRef ImpactAudio;
    TemplateRef ImpactPrefab;
    unsigned CheckLayer = kAllLayers;

    void onStart() override;
    void onCollisionEnter(Collision& collision) override;
    // The explosion itself; also what a collision on `CheckLayer` sets off.
    void Impact();

private:
    bool impactStarted = false;
};

} // namespace ip
