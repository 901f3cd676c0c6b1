// VESK_PlayerController: healing with bandages from the inventory.
#include "soldier/PlayerController.h"

#include "soldier/InventoryItem.h"
#include "soldier/PlayerInventory.h"

#include <algorithm>

namespace ip {

namespace {

// The bandage is on the wound this far into the heal animation.
constexpr float kHealApplied = 0.53f;

VESK_InventoryItem* bandageOf(const Handle<VESK_PlayerInventory>& inventory) {
    return inventory ? inventory->GetIInventoryItemByType(VESK_Object::Type::Bandage, 0) : nullptr;
}

} // namespace

void VESK_PlayerController::Heal() {
    if (Health >= MaxHealth || wasHealing) return;
    const VESK_InventoryItem* bandage = bandageOf(PInventory);
    if (!bandage || bandage->Qtd <= 0) return;
    IsHealing = true;
    wasHealing = true;
}

void VESK_PlayerController::WaitHeal() {
    if (currentStateInfoTag(2) != HealHashTag) return;
    IsHealing = false;
    if (currentAnimationTime(2) > kHealApplied && wasHealing) {
        UseBandage();
        wasHealing = false;
    }
}

void VESK_PlayerController::UseBandage() {
    VESK_InventoryItem* bandage = bandageOf(PInventory);
    if (!bandage || bandage->Qtd <= 0) return;
    Health = std::min(MaxHealth, Health + MaxHealth * 0.5f);
    PInventory->UseItem(bandage->Name, bandage->Id, bandage->Type, -1);
}

} // namespace ip
