#include "robot/RobotTypes.h"

#include "engine/scene/Registry.h"
#include "presentation/Cam.h"
#include "robot/PowerUps.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"
#include "robot/RobotMotor.h"

namespace ip {

void registerRobotTypes() {
    auto& r = Registry::instance();
    r.add<J3>();
    r.add<J4>();
    r.add<J5>();
    r.add<J6>();
    r.add<playerBullet>();
    r.add<Bullet>();
    r.add<Missle>();
    r.add<PowerUpMaker>();
    r.add<PowerUp>();
    r.add<bulletTarget>();
    r.add<RobotMotor>();
    r.add<Cam>();
}

} // namespace ip
