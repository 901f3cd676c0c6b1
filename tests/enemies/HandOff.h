// What both enemy families do when the selected one leaves the screen: it drops its cursor and
// leaves the robot's list, and the selection falls to the last entry of the list still alive.
#pragma once

#include "enemies/EnemyTarget.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "presentation/LockOnn.h"
#include "robot/Robot.h"

#include <gtest/gtest.h>

#include <functional>

namespace ip::test {

// `enemy` is listed alone at index 0, seen by the camera "Main Camera"; `step` steps frames.
inline void expectSelectionHandOff(World& world, EnemyTarget& enemy, const std::function<void(int)>& step,
                                   const std::function<bool()>& listed) {
    ASSERT_EQ(Robot::enemys.size(), 1u);
    SceneObject& a = world.createObject("A");
    SceneObject& b = world.createObject("B");
    SceneObject& d = world.createObject("D");
    SceneObject& gone = world.createObject("Gone");
    Robot::enemys.insert(Robot::enemys.begin(), Handle<SceneObject>(&a));
    Robot::enemys.emplace_back(&b);
    Robot::enemys.emplace_back(&d);
    Robot::enemys.emplace_back(&gone);
    world.destroyImmediate(gone);
    Robot::currentTarget = 1;
    step(1);
    ASSERT_EQ(enemy.enemyTargetIndex, 1);
    ASSERT_TRUE(enemy.hasLockOn);
    Handle<SceneObject> cursor = enemy.lockOnCursor;
    ASSERT_TRUE(cursor);
    auto* lock = cursor->getComponent<LockOnn>();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->theTarget.refersTo(&enemy.object()));

    world.find("Main Camera")->transform().setEulerAngles({0, 180, 0});
    step(1);
    EXPECT_FALSE(cursor);
    EXPECT_FALSE(enemy.hasLockOn);
    EXPECT_FALSE(enemy.isTarget);
    EXPECT_FALSE(listed());
    ASSERT_EQ(Robot::enemys.size(), 4u);
    EXPECT_EQ(Robot::currentTarget, 2) << "D, the last entry still alive";
    step(3);
    EXPECT_FALSE(listed()) << "near but off screen it stays out";
}

} // namespace ip::test
