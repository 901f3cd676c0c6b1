// VESK_PlayerInventory: the soldier's grid inventory on its interface object. Before the first frame
// it builds a grid of item slots (bandages, bullet boxes, keys) and a grid of weapon slots from one
// slot template; pick-ups fill them, healing and reloading draw from them. Key I opens and closes
// it; while it is open the soldier and its camera take no input and the cursor is free, so the
// player can point at slots, press one for its options and move items between slots of a grid.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/TemplateRef.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"
#include "soldier/InventoryItem.h"
#include "soldier/PickObject.h"

#include <string>
#include <vector>

namespace ip {

class RawImage;
class Text;
class Transform;
class VESK_PlayerController;

class VESK_PlayerInventory final : public Behaviour {
    IP_COMPONENT(VESK_PlayerInventory)
public:
    bool Visible = false;
    bool IsMovingItem = false;
    Handle<VESK_PlayerController> PController;
    std::vector<Handle<VESK_InventoryItem>> Items;
    std::vector<Handle<VESK_InventoryItem>> Weapons;
    TextureRef LockedTexture;
    TextureRef SlotTexture;
    TextureRef SlotTMoveTexture;
    Handle<SceneObject> ItemsList;
    Handle<SceneObject> WeaponsList;
    TemplateRef SlotPrefab;
    Handle<SceneObject> SelectedSlotPrefab;
    Handle<SceneObject> LeftUpPanel;
    Handle<SceneObject> LeftDownPanel;
    Handle<SceneObject> RightUpPanel;
    int ItemsPerLine = 5;
    int NumberOfLines = 3;
    Handle<Text> ItemDescriptionName;
    Handle<Text> ItemDescription;
    Handle<RawImage> ItemDescriptionImage;
    AudioClipRef SelectAudio;
    Handle<VESK_InventoryItem> movingItem;

    void AddItem(const std::string& name, int id, VESK_Object::Type type, const std::string& descr, int qtd,
                 const TextureRef& img, bool sumQtd);
    void AddWeapon(int id, const std::string& description, const TextureRef& texture,
                   const std::string& name);
    void UseItem(const std::string& name, int id, VESK_Object::Type type, int qtdLeft);
    // The first item slot of that kind (and of that id when id is above 0); empty slots count.
    VESK_InventoryItem* GetIInventoryItemByType(VESK_Object::Type type, int id) const;
    VESK_InventoryItem* GetIInventorytemByPosition(int pos, bool weapon) const;
    void MoveItem(VESK_InventoryItem* target);
    void DropWeapon(int id);
    void SetMovingItem(VESK_InventoryItem* mitem);
    void SetSelectedTransformParent(Transform* prnt);

    // The inventory's click, at the camera.
    void playClick();
    // The name, description and icon readouts; no icon hides the readout's picture.
    void showReadout(const std::string& name, const std::string& description, const RawImage* icon);
    bool inWeaponGrid(const VESK_InventoryItem& slot) const;
    // Places an element of a grid at its slot position, counted from the grid's top-left corner.
    static void placeAt(SceneObject& element, int x, int y);
    // Puts the selection frame last under a grid's container, over its slots.
    static void putOnTop(SceneObject& frame, Transform& container);

    void onStart() override;
    void onFrame() override;

private:
    void generateItems();
    void generateWeapons();
    // Makes one slot of a grid under `container` at the layout cursor.
    VESK_InventoryItem* makeSlot(SceneObject& container, int position);
    void refresh(const std::vector<Handle<VESK_InventoryItem>>& grid) const;
    void giveControl(bool on) const;

    int x = 9;
    int y = -10;
    Transform* selectedTransform = nullptr;
};

} // namespace ip
