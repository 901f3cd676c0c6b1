// VESK_MeleeWeapon: watches the knife's blade. Every frame the soldier swings a melee weapon, the
// blade line from the weapon's start point to its end point is tested, and whatever it crosses is
// handed to the soldier's `HitEnemyWithMelee`.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Fields.h"

namespace ip {

class VESK_PlayerController;

class VESK_MeleeWeapon final : public Behaviour {
    IP_COMPONENT(VESK_MeleeWeapon)
public:
    Handle<VESK_PlayerController> Pc;
    unsigned hitLayer = kDefaultQueryMask;

    void onFrame() override;

private:
    Handle<Transform> RaycastStartPosition;
    Handle<Transform> RaycastEndPosition;
};

} // namespace ip
