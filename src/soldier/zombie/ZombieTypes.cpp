/*
 * Adds six zombie component types to the one shared Registry, each with its own add call, so a new
 * component needs its header above and a line in the function.
 */
#include "soldier/zombie/ZombieTypes.h"

#include "engine/scene/Registry.h"
#include "soldier/zombie/AI_Eyes.h"
#include "soldier/zombie/AI_FootstepsSounds.h"
#include "soldier/zombie/AI_Sounds.h"
#include "soldier/zombie/AI_VisionCone.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"
#include "soldier/zombie/AI_ZombieWeaponAttack.h"

namespace ip {

void registerZombieTypes() {
    auto& r = Registry::instance();
    r.add<VESK_AI_ZombieBehaviour>();
    r.add<VESK_AI_Eyes>();
    r.add<VESK_AI_VisionCone>();
    r.add<VESK_AI_ZombieWeaponAttack>();
    r.add<VESK_AI_FootstepsSounds>();
    r.add<VESK_AI_Sounds>();
}

} // namespace ip
