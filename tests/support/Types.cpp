#include "support/WorldFixture.h"

#include "robot/RobotTypes.h"

namespace ip::test {

void registerTypes() {
    registerEngineTypes();
    registerRobotTypes();
}

} // namespace ip::test
