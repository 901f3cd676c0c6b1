#include "soldier/StartingKit.h"

#include "soldier/PlayerInventory.h"

namespace ip {

void VESK_StartingKit::describe(Fields<VESK_StartingKit>& f) {
    f.field("Inventory", &VESK_StartingKit::Inventory).field("Items", &VESK_StartingKit::Items);
}

void VESK_StartingKit::onStart() {
    VESK_PlayerInventory* inv = Inventory.get();
    if (!inv) return;
    for (const VESK_KitItem& item : Items) {
        if (item.Type == VESK_Object::Type::Weapon)
            inv->AddWeapon(item.Id, item.Description, item.Texture, item.Name);
        else
            inv->AddItem(item.Name, item.Id, item.Type, item.Description, item.Quantity, item.Texture, true);
    }
}

} // namespace ip
