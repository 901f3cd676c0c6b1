#include "soldier/SoldierTypes.h"

#include "engine/scene/Registry.h"
#include "soldier/InventoryItem.h"
#include "soldier/JumpObject.h"
#include "soldier/PickObject.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"
#include "soldier/PushObject.h"

namespace ip {

void registerSoldierTypes() {
    auto& r = Registry::instance();
    r.add<VESK_PlayerController>();
    r.add<VESK_PlayerCamera>();
    r.add<VESK_JumpObject>();
    r.add<VESK_PushObject>();
    r.add<VESK_PickObject>();
    r.add<VESK_PlayerInventory>();
    r.add<VESK_InventoryItem>();
}

} // namespace ip
