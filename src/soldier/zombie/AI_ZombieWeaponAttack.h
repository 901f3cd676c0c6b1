// VESK_AI_ZombieWeaponAttack: on a zombie's striking limb; a collision with the soldier becomes a
// strike of its zombie, which counts only while the strike animation plays.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

namespace ip {

class VESK_AI_ZombieBehaviour;

class VESK_AI_ZombieWeaponAttack final : public Behaviour {
    IP_COMPONENT(VESK_AI_ZombieWeaponAttack)
public:
    Handle<VESK_AI_ZombieBehaviour> TZmb;
    unsigned hitLayer = kAllLayers;

    void onCollisionEnter(Collision& collision) override;
};

} // namespace ip
