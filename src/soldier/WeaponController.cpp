#include "soldier/WeaponController.h"

#include "soldier/InventoryItem.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"

namespace ip {

void VESK_WeaponController::describe(Fields<VESK_WeaponController>& f) {
    using T = VESK_WeaponController;
    f.field("PController", &T::PController)
        .field("Weapons", &T::Weapons)
        .field("inventoryItem", &T::inventoryItem);
}

void VESK_WeaponController::onStart() {
    // A weapon marked selected in level data is in hand from the start.
    for (const VESK_WeaponConfig& w : Weapons)
        if (w.IsSelected && w.HasWeapon) {
            SelectWeapon(w.WeaponId);
            break;
        }
}

void VESK_WeaponController::onFrame() {
    trackBulletBox();
    if (CurrentSelectedWeapon) CurrentSelectedWeapon->BulletBoxCount = inventoryItem ? inventoryItem->Qtd : 0;
}

void VESK_WeaponController::trackBulletBox() {
    inventoryItem = nullptr;
    if (!CurrentSelectedWeapon || !PController || !PController->PInventory) return;
    inventoryItem = PController->PInventory->GetIInventoryItemByType(VESK_Object::Type::BulletBox,
                                                                     CurrentSelectedWeapon->WeaponId);
}

bool VESK_WeaponController::HasAnyWeapon() const {
    for (const VESK_WeaponConfig& w : Weapons)
        if (w.HasWeapon) return true;
    return false;
}

void VESK_WeaponController::DeactivateAllWeapons() {
    for (VESK_WeaponConfig& w : Weapons)
        w.IsSelected = false;
    CurrentSelectedWeapon = nullptr;
}

void VESK_WeaponController::SelectWeapon(int id) {
    if (!HasAnyWeapon()) return;
    DeactivateAllWeapons();
    for (VESK_WeaponConfig& w : Weapons) {
        if (w.WeaponId == id && !CurrentSelectedWeapon) {
            w.IsSelected = true;
            CurrentSelectedWeapon = &w;
            if (PController) PController->WeaponId = id;
        } else {
            w.IsSelected = false;
        }
    }
    trackBulletBox();
}

VESK_WeaponConfig* VESK_WeaponController::GetWeaponById(int id) {
    for (VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id) return &w;
    return nullptr;
}

bool VESK_WeaponController::HasWeaponIdAndNeedsToReload(int id) const {
    for (const VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id && w.HasWeapon) return w.BulletsLeft < w.MaxBullets;
    return false;
}

void VESK_WeaponController::UseBulletBox() {
    trackBulletBox();
    VESK_InventoryItem* box = inventoryItem.get();
    VESK_WeaponConfig* w = CurrentSelectedWeapon;
    if (!box || !w || box->Id != w->WeaponId || box->Qtd <= 0) return;
    PController->PInventory->UseItem(box->Name, box->Id, VESK_Object::Type::BulletBox, -1);
    w->BulletsLeft = w->MaxBullets;
}

bool VESK_WeaponController::UseBulletBox(int id) {
    for (VESK_WeaponConfig& w : Weapons)
        if (w.WeaponId == id && w.HasWeapon) {
            w.BulletsLeft = w.MaxBullets;
            return true;
        }
    return false;
}

} // namespace ip
