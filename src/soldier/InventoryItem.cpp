/*
 * Links one inventory slot to the shared selection frame and the inventory's readouts. When the
 * pointer enters, the frame is moved over the slot, the readouts are filled, and the frame's own
 * component is told which slot it now covers. That component needs both the position and the grid,
 * since the two grids reuse the same numbers.
 */
#include "soldier/InventoryItem.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "soldier/InventorySelectedItem.h"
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
        .field("SlotItem", &T::SlotItem)
        .field("SlotImage", &T::SlotImage)
        .field("InventoryImageObj", &T::InventoryImageObj)
        .field("ItemQtd", &T::ItemQtd)
        .field("x", &T::x)
        .field("y", &T::y);
}

void VESK_InventoryItem::setQuantityLabel(const std::string& text) {
    if (Text* label = ItemQtd.get()) label->text = text;
}

// A slot without a label reads as an empty string, the same as a label with no text.
std::string VESK_InventoryItem::quantityLabel() const {
    const Text* label = ItemQtd.get();
    return label ? label->text : std::string();
}

void VESK_InventoryItem::showReadout() const {
    VESK_PlayerInventory* inv = Inventory.get();
    if (!inv) return;
    // Blank texts and a null icon clear what the previously pointed-at slot left in the readouts.
    if (Locked || Empty) {
        inv->showReadout("", "", nullptr);
        return;
    }
    const bool weapon = Type == VESK_Object::Type::Weapon;
    // A weapon shows its name alone; another type named "Key" with Qtd 3 shows "Key  x3".
    inv->showReadout(weapon ? Name : Name + "  x" + std::to_string(Qtd), Desciption, InventoryImageObj.get());
}

void VESK_InventoryItem::onPointerEnter(const PointerEvent&) {
    VESK_PlayerInventory* inv = Inventory.get();
    // While the slot is marked as moving, the frame and readouts stay where they were.
    if (isMoving || !inv) return;
    SceneObject* frame = inv->SelectedSlotPrefab.get();
    if (!frame) return;
    // The frame is shared between containers, so it is moved over only when it sits under a
    // different parent. This comes before placeAt, which sets its place by this slot's x and y.
    if (Transform* container = transform().parent(); container && frame->transform().parent() != container)
        VESK_PlayerInventory::putOnTop(*frame, *container);
    VESK_PlayerInventory::placeAt(*frame, x, y);

    // Filled before the component check below, so the readouts work even with a frame that lacks
    // VESK_InventorySelectedItem.
    showReadout();
    VESK_InventorySelectedItem* selected = frame->getComponent<VESK_InventorySelectedItem>();
    if (!selected) return;
    // Pressing the frame looks the slot up by its grid: ask the grid the slot is in, so an empty
    // weapon slot never stands for the item slot of the same number.
    selected->IsSelectedItemWeapon = inv->inWeaponGrid(*this);
    // Closes options left open for the slot the frame covered before.
    selected->ShowOptions = false;
    selected->SelectedItemPosition = Position;
}

} // namespace ip
