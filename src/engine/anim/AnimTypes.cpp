/*
 * Makes the animation components known to the shared Registry instance, one add call for each
 * component type.
 */
#include "engine/anim/AnimTypes.h"

#include "engine/anim/Animator.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/anim/LimbTargets.h"
#include "engine/scene/Registry.h"

namespace ip {

void registerAnimTypes() {
    Registry::instance().add<ClipPlayer>();
    Registry::instance().add<Animator>();
    Registry::instance().add<LimbTargets>();
}

} // namespace ip
