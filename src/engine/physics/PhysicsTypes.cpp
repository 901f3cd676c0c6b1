#include "engine/physics/PhysicsTypes.h"

#include "engine/scene/Registry.h"

namespace ip {

void registerPhysicsTypes() {}

} // namespace ip
