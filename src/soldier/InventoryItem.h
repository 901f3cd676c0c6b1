// VESK_InventoryItem: one slot of the soldier's inventory and what it holds. A slot starts locked
// and empty; filling it unlocks it for good, and using it up only empties it.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Fields.h"
#include "soldier/PickObject.h"

#include <string>

namespace ip {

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
    int x = 0;
    int y = 0;
};

} // namespace ip
