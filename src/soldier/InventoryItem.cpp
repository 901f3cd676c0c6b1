#include "soldier/InventoryItem.h"

#include "soldier/PlayerInventory.h"

namespace ip {

void VESK_InventoryItem::describe(Fields<VESK_InventoryItem>& f) {
    using T = VESK_InventoryItem;
    f.field("Inventory", &T::Inventory)
        .field("Active", &T::Active)
        .field("Locked", &T::Locked)
        .field("Empty", &T::Empty)
        .field("isMoving", &T::isMoving)
        .field("Name", &T::Name)
        .field("Desciption", &T::Desciption)
        .field("Type", &T::Type)
        .field("InventoryImage", &T::InventoryImage)
        .field("Id", &T::Id)
        .field("Qtd", &T::Qtd)
        .field("Position", &T::Position)
        .field("x", &T::x)
        .field("y", &T::y);
}

} // namespace ip
