#include "engine/anim/AnimTypes.h"

#include "engine/scene/Registry.h"

namespace ip {

void registerAnimTypes() {}

} // namespace ip
