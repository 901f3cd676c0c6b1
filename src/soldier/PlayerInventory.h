// VESK_PlayerInventory: the soldier's item grid (bandages, bullet boxes, keys) and weapon grid.
// Pick-ups fill the first free slot or add to a stack of the same item; healing and reloading draw
// from it. The grids are made once before the first frame and only change content afterwards.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Fields.h"
#include "soldier/InventoryItem.h"

#include <string>
#include <vector>

namespace ip {

class VESK_PlayerController;

class VESK_PlayerInventory final : public Behaviour {
    IP_COMPONENT(VESK_PlayerInventory)
public:
    bool Visible = false;
    Handle<VESK_PlayerController> PController;
    std::vector<Handle<VESK_InventoryItem>> Items;
    std::vector<Handle<VESK_InventoryItem>> Weapons;
    Handle<SceneObject> ItemsList;
    Handle<SceneObject> WeaponsList;
    int ItemsPerLine = 5;
    int NumberOfLines = 3;

    void onStart() override;

    void AddItem(const std::string& name, int id, VESK_Object::Type type, const std::string& descr, int qtd,
                 const TextureRef& img, bool sumQtd);
    void AddWeapon(int id, const std::string& description, const TextureRef& texture,
                   const std::string& name);
    void UseItem(const std::string& name, int id, VESK_Object::Type type, int qtdLeft);
    // The first slot of that kind (and of that id when id > 0); empty slots count.
    VESK_InventoryItem* GetIInventoryItemByType(VESK_Object::Type type, int id) const;

private:
    void generateItems();
};

} // namespace ip
