#include "support/WorldFixture.h"

#include "range/RangePause.h"
#include "robot/RobotTypes.h"
#include "soldier/SoldierTypes.h"
#include "soldier/zombie/ZombieTypes.h"

namespace ip::test {

void registerTypes() {
    registerEngineTypes();
    registerRobotTypes();
    registerSoldierTypes();
    registerZombieTypes();
    Registry::instance().add<RangePause>();
}

} // namespace ip::test
