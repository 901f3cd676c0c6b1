// RobotMotor: the robot's locomotion, placed on the robot object next to its RigidBody. It drives
// the body from the axes "Vertical" (forward and back) and "Horizontal" (turning), jumps on Space
// while standing on something, and, where the model has one, thrusts upward with the jet pack while
// Space is held in the air. The robot behaviour only watches the results (contacts, keys); the
// motor never touches its `state` or `airborne`.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/MathFwd.h"
#include "engine/scene/Describe.h"

namespace ip {

class RigidBody;

class RobotMotor final : public Behaviour {
    IP_COMPONENT(RobotMotor)
public:
    float moveSpeed = 6;   // units per second at full "Vertical"
    float turnSpeed = 120; // degrees per second at full "Horizontal"
    float jumpSpeed = 6;   // upward speed a jump starts with
    bool jetPack = false;  // the J4 to J6 models carry one
    float jetThrust = 15;  // upward acceleration while the jet pack fires, gravity not included
    // The jet pack's ceiling above the ground below: its thrust fades over the last `jetFade` units
    // below it and is gone above it, so a held Space hovers the robot there instead of climbing away.
    float jetCeiling = 8;
    float jetFade = 3;
    float groundCheck = 0.15f; // how far below its feet the robot still counts as standing

    // Something solid, not the robot itself, lies within `groundCheck` below its feet.
    bool isGrounded() const;
    // How far the ground (anything solid but the robot) lies below its feet; infinite over nothing.
    float heightAboveGround() const;

    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;

private:
    RigidBody* drivenBody() const;
    Vec3 feet() const;
    bool jumpQueued_ = false;
};

} // namespace ip
