#include "engine/anim/AnimTypes.h"

#include "engine/anim/ClipPlayer.h"
#include "engine/scene/Registry.h"

namespace ip {

void registerAnimTypes() {
    Registry::instance().add<ClipPlayer>();
}

} // namespace ip
