#include "enemies/EnemyTarget.h"

#include "engine/core/World.h"
#include "presentation/LockOnn.h"
#include "robot/Robot.h"

#include <string>

namespace ip {

void EnemyTarget::DeleteFromJ3EnemyList() {
    Robot::removeEnemy(object());
    DestroyCursor();
    inTargetList = false;
}

void EnemyTarget::MakeCursor() {
    SceneObject* cursor = LockOnn::spawnFor(world(), lockOn, object());
    lockOnCursor = cursor;
    isTarget = true;
    hasLockOn = true;
}

void EnemyTarget::DestroyCursor() {
    if (SceneObject* cursor = lockOnCursor.get()) world().destroy(*cursor);
    hasLockOn = false;
    isTarget = false;
}

void EnemyTarget::SetID(int id) {
    object().setName(object().name() + std::to_string(id));
    nodePath = id;
}

} // namespace ip
