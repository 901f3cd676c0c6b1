#include "support/WorldFixture.h"

#include "robot/RobotTypes.h"
#include "soldier/SoldierTypes.h"

namespace ip::test {

void registerTypes() {
    registerEngineTypes();
    registerRobotTypes();
    registerSoldierTypes();
}

} // namespace ip::test
