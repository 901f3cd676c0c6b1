/*
 * Keeps an enemy's lock-on flags in step with its cursor and its place on the robot's shared list.
 * Leaving the list also drops the cursor. The rest finds the body to aim at and remembers child
 * look-ups.
 */
#include "enemies/EnemyTarget.h"

#include "engine/core/SceneObject.h"
#include "engine/core/TransformDecl.h"
#include "engine/core/World.h"
#include "presentation/LockOnn.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <string>

namespace ip {

void EnemyTarget::DeleteFromJ3EnemyList() {
    Robot::removeEnemy(object());
    DestroyCursor();
    inTargetList = false;
}

Transform* EnemyTarget::findRobotBody() {
    SceneObject* robot = world().findWithTag(tags::J3);
    if (!robot) return nullptr;
    Transform& root = robot->transform();
    for (int i = 0; i < root.childCount(); ++i)
        if (Transform* c = root.child(i); c->object().tag() == tags::J3) return c;
    return &root;
}

Transform* EnemyTarget::ChildAt::get(const Transform& self, std::string_view path) {
    // An object being destroyed is still in its parent's list while its hooks run.
    if (!known_ || version_ != self.subtreeVersion() || (found_ && found_->object().isDestroyed())) {
        // A null result is remembered too, so a missing child is not searched for again until the
        // subtree changes. The path is not compared, so one ChildAt serves one path.
        found_ = self.find(path);
        version_ = self.subtreeVersion();
        known_ = true;
    }
    return found_;
}

void EnemyTarget::MakeCursor() {
    SceneObject* cursor = LockOnn::spawnFor(world(), lockOn, object());
    lockOnCursor = cursor;
    isTarget = true;
    hasLockOn = true;
}

void EnemyTarget::DestroyCursor() {
    // With no cursor left, the call just clears the flags, so it may be repeated.
    if (SceneObject* cursor = lockOnCursor.get()) world().destroy(*cursor);
    hasLockOn = false;
    isTarget = false;
}

void EnemyTarget::SetID(int id) {
    object().setName(object().name() + std::to_string(id));
    nodePath = id;
}

} // namespace ip
