// What the play benches share: a robot that never runs low. A robot low on health, rounds or
// missiles gets a refill offer, which pauses the game, and a destroyed one ends the round; either
// way the frames measured would stop being frames of play.
#pragma once

#include "engine/scene/Registry.h"
#include "robot/Robot.h"

namespace bench {

// Class-wide state as a fresh program run finds it: each run starts from the same game.
inline void freshGame() {
    ip::Registry::instance().resetClassState();
}

inline void keepRobotStocked() {
    ip::J3::health = ip::J3::kModel.startHealth;
    ip::J3::ammo = ip::J3::kModel.startAmmo;
    ip::J3::missleAmmo = ip::J3::kModel.startMissiles;
    ip::J3::h = ip::J3::b = ip::J3::m = false;
}

} // namespace bench
