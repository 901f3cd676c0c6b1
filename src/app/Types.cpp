#include "app/Types.h"

#include "app/Demo.h"

#include "engine/scene/Registry.h"
#include "range/RangePause.h"
#include "robot/RobotTypes.h"
#include "soldier/SoldierTypes.h"
#include "soldier/zombie/ZombieTypes.h"

namespace ip::app {

void registerAllTypes() {
    registerEngineTypes();
    registerRobotTypes();
    registerSoldierTypes();
    registerZombieTypes();
    Registry::instance().add<Spinner>();
    Registry::instance().add<RangePause>();
}

} // namespace ip::app
