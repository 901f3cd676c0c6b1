#include "soldier/SoldierTypes.h"

#include "engine/scene/Registry.h"
#include "soldier/JumpObject.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PushObject.h"

namespace ip {

void registerSoldierTypes() {
    auto& r = Registry::instance();
    r.add<VESK_PlayerController>();
    r.add<VESK_PlayerCamera>();
    r.add<VESK_JumpObject>();
    r.add<VESK_PushObject>();
}

} // namespace ip
