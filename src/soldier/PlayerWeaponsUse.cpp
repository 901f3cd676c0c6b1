// VESK_PlayerController: reloading the weapon in hand.
#include "soldier/PlayerController.h"

#include "soldier/InventoryItem.h"
#include "soldier/PlayerInventory.h"
#include "soldier/WeaponController.h"

namespace ip {

void VESK_PlayerController::ReloadWeapon() {
    if (IsReloading || !PWController || !PAnimator) return;
    const VESK_WeaponConfig* w = PWController->CurrentSelectedWeapon;
    if (!w) return;
    using B = VESK_BulletType::Type;
    if (w->BulletType == B::None || w->BulletType == B::Grenade || w->BulletType == B::RocketLauncher) return;
    if (w->BulletsLeft >= w->MaxBullets) return;
    const VESK_InventoryItem* box =
        PInventory ? PInventory->GetIInventoryItemByType(VESK_Object::Type::BulletBox, w->WeaponId) : nullptr;
    if (!box || box->Qtd <= 0) return;
    IsReloading = true;
    PAnimator->setBool("Reload", true);
    startRoutine(waitReload());
}

Routine VESK_PlayerController::waitReload() {
    // The magazine is full once the reload state is well under way and fading out.
    for (;;) {
        if (PAnimator && currentStateInfoTag(2) == ReloadHashTag) {
            if (PAnimator->boolOf("Reload")) PAnimator->setBool("Reload", false);
            if (currentAnimationTime(2) > 0.15f && PAnimator->isInTransition(2)) break;
        }
        co_await wait(0.1f);
    }
    if (PWController) PWController->UseBulletBox();
    IsReloading = false;
}

} // namespace ip
