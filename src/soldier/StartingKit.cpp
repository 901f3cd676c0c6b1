/*
 * Hands out the listed items once at start, weapons through the weapon controller and the weapon
 * grid, other things straight to the item grid. Without an inventory nothing is given.
 */
#include "soldier/StartingKit.h"

#include "engine/scene/Fields.h"
#include "soldier/Record.h"

#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"
#include "soldier/WeaponController.h"

namespace ip {

void VESK_StartingKit::describe(Fields<VESK_StartingKit>& f) {
    f.field("Inventory", &VESK_StartingKit::Inventory).field("Items", &VESK_StartingKit::Items);
}

void VESK_StartingKit::onStart() {
    VESK_PlayerInventory* inv = Inventory.get();
    if (!inv) return;
    VESK_PlayerController* pc = inv->PController.get();
    VESK_WeaponController* weapons = pc ? pc->PWController.get() : nullptr;
    // The first weapon the controller accepted; 0 means none yet.
    int inHand = 0;
    for (const VESK_KitItem& item : Items) {
        if (item.Type != VESK_Object::Type::Weapon) {
            inv->AddItem(item.Name, item.Id, item.Type, item.Description, item.Quantity, item.Texture, true);
            continue;
        }
        // As a weapon pick-up does: the soldier owns it from now on.
        if (weapons && weapons->PickUpWeapon(item.Id) && !inHand) inHand = item.Id;
        inv->AddWeapon(item.Id, item.Description, item.Texture, item.Name);
    }
    // PickUpWeapon selects what it adds, so weapons 3 and 5 leave 5 in hand; this goes back to 3.
    if (weapons && inHand) weapons->SelectWeapon(inHand);
}

} // namespace ip
