/*
 * Gives WorldFixture's constructor its hook, registering the engine's types first and then the
 * game's four groups.
 */
#include "support/WorldFixture.h"

#include "range/RangeTypes.h"
#include "robot/RobotTypes.h"
#include "soldier/SoldierTypes.h"
#include "soldier/zombie/ZombieTypes.h"

namespace ip::test {

void registerTypes() {
    registerEngineTypes();
    registerRobotTypes();
    registerSoldierTypes();
    registerZombieTypes();
    registerRangeTypes();
}

} // namespace ip::test
