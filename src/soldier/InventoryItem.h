// VESK_InventoryItem: one slot of an inventory grid. The slot object it sits on has three children:
// the frame (raw image), the item's icon (raw image) and the quantity label (text). The pointer
// entering the slot moves the selection frame onto it and fills the name and description readouts.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"
#include "soldier/PickObject.h"

#include <string>

namespace ip {

class RawImage;
class Text;
class VESK_PlayerInventory;

class VESK_InventoryItem final : public Behaviour {
    IP_COMPONENT(VESK_InventoryItem)
public:
    Handle<VESK_PlayerInventory> Inventory;
    bool Active = true;
    bool Locked = true;
    bool Empty = true;
    bool isMoving = false;
    std::string Name;
    std::string Desciption;
    VESK_Object::Type Type = VESK_Object::Type::Key;
    TextureRef InventoryImage;
    int Id = 0;
    int Qtd = 0;
    int Position = 0;
    Handle<SceneObject> SlotItem;
    Handle<RawImage> SlotImage;
    Handle<RawImage> InventoryImageObj;
    Handle<Text> ItemQtd;
    int x = 0;
    int y = 0;

    // The quantity label: the count while the slot holds an item, nothing otherwise.
    void setQuantityLabel(const std::string& text);
    std::string quantityLabel() const;

    // The name (with the count, for items), description and icon readouts of this slot.
    void showReadout() const;

    void onPointerEnter(const PointerEvent& e) override;
};

} // namespace ip
