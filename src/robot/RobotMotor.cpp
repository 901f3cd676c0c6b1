/*
 * Turns the axes and the Space key into motion of the robot's RigidBody. onFrame only remembers a
 * jump press; onPhysicsStep uses it up, turns the body, replaces its horizontal velocity and then
 * applies jump and jet pack. Standing and height are measured from feet() by physics queries that
 * skip the robot's own colliders, since those would otherwise count as ground.
 */
#include "robot/RobotMotor.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"

#include <algorithm>

namespace ip {

namespace {
// Upward speed allowed per unit of height left below the jet pack's ceiling.
constexpr float kCeilingApproach = 2;
} // namespace

void RobotMotor::describe(Fields<RobotMotor>& f) {
    f.field("moveSpeed", &RobotMotor::moveSpeed)
        .field("turnSpeed", &RobotMotor::turnSpeed)
        .field("jumpSpeed", &RobotMotor::jumpSpeed)
        .field("jetPack", &RobotMotor::jetPack)
        .field("jetThrust", &RobotMotor::jetThrust)
        .field("jetCeiling", &RobotMotor::jetCeiling)
        .field("jetFade", &RobotMotor::jetFade)
        .field("groundCheck", &RobotMotor::groundCheck);
}

// A kinematic body does not answer to velocity or forces, so it counts as none: onStart reports it
// and onPhysicsStep does nothing.
RigidBody* RobotMotor::drivenBody() const {
    RigidBody* body = getComponent<RigidBody>();
    return body && !body->isKinematic() ? body : nullptr;
}

void RobotMotor::onStart() {
    RigidBody* body = drivenBody();
    if (!body) {
        Log::error("RobotMotor on " + object().path() +
                   ": needs a non-kinematic RigidBody on the same object");
        return;
    }
    // The motor alone turns the robot; contacts must not tip it over.
    body->setFreezeRotation(true);
}

void RobotMotor::onFrame() {
    // Key edges belong to frames, and a frame may have no physics step: keep the press for the next.
    if (world().input().getKeyDown(Key::Space)) jumpQueued_ = true;
}

void RobotMotor::onPhysicsStep() {
    RigidBody* body = drivenBody();
    if (!body) return;
    VirtualInput& in = world().input();
    const float dt = world().time().deltaTime();

    Quat rotation = transform().rotation();
    if (float turn = in.getAxis("Horizontal"); turn != 0) {
        rotation = math::angleAxis(turn * turnSpeed * dt, math::kUp) * rotation;
        body->moveRotation(rotation);
    }
    Vec3 ahead = rotation * math::kForward;
    // Flattened and brought back to length 1, so a tilted body neither slows down nor drives into
    // the ground.
    ahead = math::normalized(Vec3(ahead.x, 0, ahead.z));
    const Vec3 drive = ahead * (in.getAxis("Vertical") * moveSpeed);
    Vec3 velocity = body->velocity();
    // Only x and z are replaced; y keeps what gravity and earlier jumps gave it.
    velocity.x = drive.x;
    velocity.z = drive.z;

    const bool wantsJump = jumpQueued_;
    // Cleared even when no jump follows, so a press in the air is not saved up for the landing.
    jumpQueued_ = false;
    const bool wantsThrust = jetPack && in.getKey(Key::Space);
    bool grounded = (wantsJump || wantsThrust) && isGrounded();
    if (wantsJump && grounded) {
        velocity.y = jumpSpeed;
        grounded = false;
    }
    float share = 0;
    if (wantsThrust && !grounded) {
        const float below = jetCeiling - heightAboveGround();
        // With ceiling 8 and fade 3, a height of 6.5 leaves 1.5: half thrust, and a climb limited
        // to 3 units per second. Over nothing the height is infinite, so share and climb limit are
        // both 0. A fade of 0 switches the thrust fully on or off without dividing.
        share = jetFade > 0 ? std::clamp(below / jetFade, 0.0f, 1.0f) : (below > 0 ? 1.0f : 0.0f);
        // The pack throttles its climb near the ceiling, so momentum does not carry it through.
        velocity.y = std::min(velocity.y, std::max(0.0f, below) * kCeilingApproach);
    }
    body->setVelocity(velocity);
    if (share > 0) body->addForce(math::kUp * (jetThrust * share), ForceMode::Acceleration);
}

float RobotMotor::heightAboveGround() const {
    RigidBody* body = getComponent<RigidBody>();
    const Vec3 from = feet();
    // The ray starts 0.05 above the feet so that ground touching them is not missed, and the
    // result takes the 0.05 off again. The first foreign hit is taken, so the hits have to come
    // nearest first.
    for (const RaycastHit& hit :
         physics::raycastAll(world(), Ray{from + math::kUp * 0.05f, -math::kUp}, jetCeiling + jetFade + 1,
                             kDefaultQueryMask, QueryTriggers::Ignore))
        if (!body || !hit.collider || hit.collider->attachedRigidBody() != body)
            return std::max(0.0f, hit.distance - 0.05f);
    return kInfinity;
}

// The bottom of the robot's own solid shape.
Vec3 RobotMotor::feet() const {
    RigidBody* body = getComponent<RigidBody>();
    bool any = false;
    Bounds shape;
    for (Collider* c : object().getComponentsInChildren<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger() || !body || c->attachedRigidBody() != body) continue;
        Bounds b = c->bounds();
        // The first box starts the union, so the default Bounds never becomes part of it.
        shape = any ? Bounds::fromMinMax(glm::min(shape.min(), b.min()), glm::max(shape.max(), b.max())) : b;
        any = true;
    }
    return any ? Vec3(shape.center.x, shape.min().y, shape.center.z) : transform().position();
}

bool RobotMotor::isGrounded() const {
    RigidBody* body = getComponent<RigidBody>();
    for (Collider* c :
         physics::overlapSphere(world(), feet(), groundCheck, kDefaultQueryMask, QueryTriggers::Ignore))
        if (!body || c->attachedRigidBody() != body) return true;
    return false;
}

} // namespace ip
