// VESK_StartingKit: what the soldier carries when a scene starts, put into the inventory before the
// first frame as pick-ups would put it (items stack by name, id and kind; weapons by id). It must
// come after the inventory on the same object, so the grids exist when it runs, and the weapon
// controller's own start must have run (it is made earlier in the scene).
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"
#include "soldier/PickObject.h"

#include <string>
#include <vector>

namespace ip {

class VESK_PlayerInventory;

struct VESK_KitItem {
    std::string Name;
    int Id = 0;
    VESK_Object::Type Type = VESK_Object::Type::Bandage;
    std::string Description;
    int Quantity = 1;
    TextureRef Texture;

    static constexpr bool kLevelRecord = true;
    template <class Self, class V> static void members(Self& s, V&& visit) {
        visit("Name", s.Name);
        visit("Id", s.Id);
        visit("Type", s.Type);
        visit("Description", s.Description);
        visit("Quantity", s.Quantity);
        visit("Texture", s.Texture);
    }
};

class VESK_StartingKit final : public Behaviour {
    IP_COMPONENT(VESK_StartingKit)
public:
    Handle<VESK_PlayerInventory> Inventory;
    // Weapons (Type "Weapon", Id the weapon's id, the name from the weapon list when left empty) are
    // owned from the start and go to the weapon grid, the first of them in hand; everything else goes
    // to the item grid.
    std::vector<VESK_KitItem> Items;

    void onStart() override;
};

} // namespace ip
