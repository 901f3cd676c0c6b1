/*
 * Runs the engine's registration first, then the robot, soldier, zombie and range sets, and adds
 * Spinner directly to the shared Registry instance.
 */
#include "app/Types.h"

#include "app/Demo.h"

#include "engine/scene/Registry.h"
#include "range/RangeTypes.h"
#include "robot/RobotTypes.h"
#include "soldier/SoldierTypes.h"
#include "soldier/zombie/ZombieTypes.h"

namespace ip::app {

void registerAllTypes() {
    registerEngineTypes();
    registerRobotTypes();
    registerSoldierTypes();
    registerZombieTypes();
    registerRangeTypes();
    Registry::instance().add<Spinner>();
}

} // namespace ip::app
