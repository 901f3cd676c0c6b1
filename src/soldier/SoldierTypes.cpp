/*
 * Makes the soldier package's behaviour classes known to the engine's shared registry through one
 * explicit call, so this is the single place that has to include their headers together.
 */
#include "soldier/SoldierTypes.h"

#include "engine/scene/Registry.h"
#include "soldier/AI_Ears.h"
#include "soldier/AimController.h"
#include "soldier/AutoDestroy.h"
#include "soldier/FootstepsSounds.h"
#include "soldier/HitParticle.h"
#include "soldier/IKArmSolver.h"
#include "soldier/InventoryItem.h"
#include "soldier/InventorySelectedItem.h"
#include "soldier/JumpObject.h"
#include "soldier/MeleeWeapon.h"
#include "soldier/PhysicsFireObject.h"
#include "soldier/PickObject.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerGUI.h"
#include "soldier/PlayerInventory.h"
#include "soldier/PlayerKeysController.h"
#include "soldier/PushObject.h"
#include "soldier/Sounds.h"
#include "soldier/StartingKit.h"
#include "soldier/WeaponController.h"

namespace ip {

// A new behaviour of the package needs its header above and a line here. Plain records such as
// VESK_WeaponConfig and VESK_KitItem do not belong in the list: they are not behaviours, and are
// read through their Codec as part of the component that holds them.
void registerSoldierTypes() {
    auto& r = Registry::instance();
    r.add<VESK_PlayerController>();
    r.add<VESK_PlayerCamera>();
    r.add<VESK_JumpObject>();
    r.add<VESK_PushObject>();
    r.add<VESK_PickObject>();
    r.add<VESK_WeaponController>();
    r.add<VESK_PlayerInventory>();
    r.add<VESK_InventoryItem>();
    r.add<VESK_InventorySelectedItem>();
    r.add<VESK_PlayerKeysController>();
    r.add<VESK_PlayerGUI>();
    r.add<VESK_Sounds>();
    r.add<VESK_FootstepsSounds>();
    r.add<VESK_AI_Ears>();
    r.add<VESK_StartingKit>();
    r.add<VESK_PhysicsFireObject>();
    r.add<VESK_MeleeWeapon>();
    r.add<VESK_HitParticle>();
    r.add<VESK_AutoDestroy>();
    r.add<VESK_AimController>();
    r.add<VESK_IKArmSolver>();
}

} // namespace ip
