/*
 * Acts on whichever slot the selection frame covers, turning presses and option buttons into calls
 * on the inventory, the player controller and the weapon controller. The slot is never cached:
 * selectedSlot looks it up from SelectedItemPosition and IsSelectedItemWeapon on each call, so
 * those two fields alone decide what a button works on. Handlers only set ShowOptions; onFrame
 * then brings the option object in line with it. A move spans two events: MoveClicked records the
 * source in the inventory, and a later press in onPointerDown supplies the target.
 */
#include "soldier/InventorySelectedItem.h"

#include "engine/core/PointerEvent.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "soldier/InventoryItem.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"
#include "soldier/WeaponController.h"

namespace ip {

void VESK_InventorySelectedItem::describe(Fields<VESK_InventorySelectedItem>& f) {
    using T = VESK_InventorySelectedItem;
    f.field("Inventory", &T::Inventory)
        .field("IsSelectedItemWeapon", &T::IsSelectedItemWeapon)
        .field("SelectedItemPosition", &T::SelectedItemPosition)
        .field("UseButtonText", &T::UseButtonText)
        .field("Options", &T::Options)
        .field("ShowOptions", &T::ShowOptions);
    f.operation("UseClicked", &T::UseClicked)
        .operation("DiscardClicked", &T::DiscardClicked)
        .operation("MoveClicked", &T::MoveClicked);
}

// Gives null when the inventory handle is empty, so callers test the result before touching the
// slot.
VESK_InventoryItem* VESK_InventorySelectedItem::selectedSlot() const {
    VESK_PlayerInventory* inv = Inventory.get();
    return inv ? inv->GetIInventorytemByPosition(SelectedItemPosition, IsSelectedItemWeapon) : nullptr;
}

void VESK_InventorySelectedItem::onFrame() {
    // Switching only on a difference avoids a setActive call on every frame.
    if (SceneObject* options = Options.get(); options && options->activeSelf() != ShowOptions)
        options->setActive(ShowOptions);
    if (Text* label = UseButtonText.get()) label->text = IsSelectedItemWeapon ? "Equip" : "Use";
}

void VESK_InventorySelectedItem::onPointerEnter(const PointerEvent&) {
    // The frame sits over its slot and takes the pointer first: coming onto it from outside the
    // grid (the first slot, when the inventory opens) reads that slot as entering it would.
    if (const VESK_InventoryItem* slot = selectedSlot()) slot->showReadout();
}

void VESK_InventorySelectedItem::onPointerDown(const PointerEvent& e) {
    VESK_PlayerInventory* inv = Inventory.get();
    if (e.button != 0 || !inv) return;
    VESK_InventoryItem* target = selectedSlot();
    if (!target) return;
    // This test stands before the move branch, so a press on a locked or empty slot never reaches
    // MoveItem; a pending move simply stays pending.
    if (target->Locked || target->Empty) {
        ShowOptions = false;
        return;
    }
    if (inv->IsMovingItem) {
        // A move stays within its grid; a press on the other grid is simply not taken.
        VESK_InventoryItem* moving = inv->movingItem.get();
        if (!moving || moving->transform().parent() != target->transform().parent()) return;
        inv->MoveItem(target);
        inv->playClick();
        return;
    }
    inv->playClick();
    ShowOptions = true;
}

// Acts by the kind of item, then closes both the options and the inventory. Refilling a weapon
// that is not in hand is the one case that returns early and leaves the inventory open.
void VESK_InventorySelectedItem::UseClicked() {
    VESK_PlayerInventory* inv = Inventory.get();
    if (!inv) return;
    inv->playClick();
    VESK_InventoryItem* slot = selectedSlot();
    VESK_PlayerController* pc = inv->PController.get();
    if (slot && !(slot->Empty && slot->Locked) && pc) {
        VESK_WeaponController* wc = pc->PWController.get();
        switch (slot->Type) {
        case VESK_Object::Type::Weapon:
            if (wc) wc->SelectWeapon(slot->Id);
            break;
        case VESK_Object::Type::BulletBox:
            // For a bullet box, slot->Id is the id of the weapon it feeds, which is why it is
            // compared with WeaponId below. A used-up box is cleared from its slot instead of
            // being loaded.
            if (slot->Qtd <= 0) {
                DiscardClicked();
            } else if (wc && wc->CurrentSelectedWeapon && wc->CurrentSelectedWeapon->WeaponId == slot->Id) {
                pc->ReloadWeapon();
            } else if (wc && wc->HasWeaponIdAndNeedsToReload(slot->Id) && wc->UseBulletBox(slot->Id)) {
                // Another weapon is filled at once, and the inventory stays open for more.
                inv->UseItem(slot->Name, slot->Id, slot->Type, -1);
                // The early return skips the shared ending, so the options have to be closed here
                // as well.
                ShowOptions = false;
                return;
            }
            break;
        case VESK_Object::Type::Bandage:
            if (slot->Qtd <= 0)
                DiscardClicked();
            else
                pc->Heal();
            break;
        case VESK_Object::Type::Key:
            break;
        }
    }
    // Also reached when there is no slot or no controller, so a press on the button closes the
    // inventory even if nothing was used.
    ShowOptions = false;
    inv->Visible = false;
}

void VESK_InventorySelectedItem::DiscardClicked() {
    VESK_PlayerInventory* inv = Inventory.get();
    if (!inv) return;
    inv->playClick();
    if (VESK_InventoryItem* slot = selectedSlot(); slot && !(slot->Empty && slot->Locked)) {
        // The slot object stays in the grid and is only marked as free; Empty is what makes later
        // presses on it close the options.
        slot->Empty = true;
        slot->Id = 0;
        slot->Qtd = 0;
        slot->setQuantityLabel("");
        // The readout may still describe the item just removed, so it is blanked too.
        inv->showReadout("", "", nullptr);
    }
    ShowOptions = false;
}

void VESK_InventorySelectedItem::MoveClicked() {
    VESK_PlayerInventory* inv = Inventory.get();
    if (!inv) return;
    inv->playClick();
    if (VESK_InventoryItem* slot = selectedSlot(); slot && !(slot->Empty && slot->Locked)) {
        // The slot's own flag and the inventory's two fields are set together: onPointerDown reads
        // IsMovingItem to choose the move branch and movingItem to compare the grids.
        slot->isMoving = true;
        inv->movingItem = slot;
        inv->IsMovingItem = true;
    }
    ShowOptions = false;
}

} // namespace ip
