// VESK_InventorySelectedItem: the selection frame of the open inventory. It follows the pointer from
// slot to slot (each slot moves it on entry); a press on it opens the option buttons for the slot
// under it, or completes a pending move there. The buttons call UseClicked, DiscardClicked and
// MoveClicked.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip {

class Text;
class VESK_InventoryItem;
class VESK_PlayerInventory;

class VESK_InventorySelectedItem final : public Behaviour {
    IP_COMPONENT(VESK_InventorySelectedItem)
public:
    Handle<VESK_PlayerInventory> Inventory;
    bool IsSelectedItemWeapon = false;
    int SelectedItemPosition = 0;
    Handle<Text> UseButtonText;
    Handle<SceneObject> Options;
    bool ShowOptions = false;

    void UseClicked();
    void DiscardClicked();
    void MoveClicked();

    void onFrame() override;
    void onPointerEnter(const PointerEvent& e) override;
    void onPointerDown(const PointerEvent& e) override;

private:
    VESK_InventoryItem* selectedSlot() const;
};

} // namespace ip
