/*
 * Polls the blade: each frame it goes from the controller to its weapon controller to the selected
 * weapon, and casts the blade line only if every link is there and a melee swing is on.
 */
#include "soldier/MeleeWeapon.h"

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "soldier/PlayerController.h"
#include "soldier/WeaponController.h"

namespace ip {

void VESK_MeleeWeapon::describe(Fields<VESK_MeleeWeapon>& f) {
    f.field("Pc", &VESK_MeleeWeapon::Pc).field("hitLayer", &VESK_MeleeWeapon::hitLayer);
}

void VESK_MeleeWeapon::onFrame() {
    VESK_PlayerController* pc = Pc.get();
    VESK_WeaponController* wc = pc ? pc->PWController.get() : nullptr;
    const VESK_WeaponConfig* weapon = wc ? wc->CurrentSelectedWeapon : nullptr;
    if (!pc || !pc->UseMelee || !weapon || !weapon->isMelee() || !weapon->MeleeRayStartPoint ||
        !weapon->MeleeRayEndPoint) {
        RaycastStartPosition = nullptr;
        RaycastEndPosition = nullptr;
        return;
    }
    RaycastStartPosition = weapon->MeleeRayStartPoint;
    RaycastEndPosition = weapon->MeleeRayEndPoint;
    RaycastHit hit;
    // No hit is remembered between frames, so a target that stays on the line is reported again on
    // each one.
    if (physics::linecast(world(), RaycastStartPosition->position(), RaycastEndPosition->position(), &hit,
                          hitLayer) &&
        hit.object())
        pc->HitEnemyWithMelee(*hit.object(), hit);
}

} // namespace ip
