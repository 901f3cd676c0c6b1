/*
 * Wraps a Bullet body that may not exist yet or may be out of date. Settings that need a new
 * simulation object only mark it dirty through rebuildLater, while others are written straight to
 * the Bullet body if there is one. Force calls go through refresh first, which syncs the world
 * when a rebuild is due, and then through push or twist. Moves are recorded and queued with the
 * physics world instead of being applied at once.
 */
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Internal.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <memory>

namespace ip {

// The property entries go through the setters, so a value that arrives this way is also clamped,
// passed to Bullet or marked for a rebuild. The plain fields are written directly.
void RigidBody::describe(Fields<RigidBody>& f) {
    f.property<float>(
        "mass", [](const RigidBody& b) { return b.mass(); }, [](RigidBody& b, float v) { b.setMass(v); });
    f.field("drag", &RigidBody::drag);
    f.field("angularDrag", &RigidBody::angularDrag);
    f.field("friction", &RigidBody::friction);
    f.field("bounciness", &RigidBody::bounciness);
    f.property<bool>(
        "useGravity", [](const RigidBody& b) { return b.useGravity(); },
        [](RigidBody& b, bool v) { b.setUseGravity(v); });
    f.property<bool>(
        "isKinematic", [](const RigidBody& b) { return b.isKinematic(); },
        [](RigidBody& b, bool v) { b.setKinematic(v); });
    f.property<bool>(
        "freezeRotation", [](const RigidBody& b) { return b.freezeRotation(); },
        [](RigidBody& b, bool v) { b.setFreezeRotation(v); });
    f.property<Vec3>(
        "velocity", [](const RigidBody& b) { return b.velocity(); },
        [](RigidBody& b, Vec3 v) { b.setVelocity(v); });
}

RigidBody::RigidBody() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
RigidBody::~RigidBody() = default;

void RigidBody::onActiveChanged() {
    PhysicsWorld::of(world()).impl().bodyLive(*this, isActiveAndEnabled());
}

// Tells the world only if the body is still live, so one that was already deactivated isn't taken
// out twice.
void RigidBody::onDetach() {
    if (impl_->live) PhysicsWorld::of(world()).impl().bodyLive(*this, false);
}

namespace {
// A body's settings changed in a way the simulation object must be rebuilt for.
void rebuildLater(RigidBody& b) {
    b.impl().dirty = true;
    if (b.impl().live) PhysicsWorld::of(b.world()).impl().structureDirty = true;
}
} // namespace

// Forces and moves must meet the body as it is now (its mass, its colliders), not as the last step
// left it.
bool RigidBody::refresh() const {
    // False means there is nothing to push. The sync below may replace the Bullet body, so callers
    // must fetch impl_->body after this call, never before.
    if (!impl_->body || !impl_->live) return false;
    PhysicsWorld::Impl& pw = PhysicsWorld::of(world()).impl();
    if (pw.structureDirty || impl_->dirty) pw.sync();
    return true;
}

void RigidBody::setMass(float m) {
    // Bullet treats mass 0 as immovable, so 0 or a negative value becomes 1e-7 and the body stays
    // dynamic.
    mass_ = std::max(m, 1e-7f);
    rebuildLater(*this);
}

void RigidBody::setUseGravity(bool on) {
    useGravity_ = on;
    if (btRigidBody* b = impl_->body.get()) {
        b->setGravity(on ? toBt(PhysicsWorld::of(world()).impl().gravity) : btVector3(0, 0, 0));
        // A sleeping body would otherwise hang or rest where it is and not notice the new gravity.
        b->activate();
    }
}

void RigidBody::setKinematic(bool on) {
    // Setting the same value again must not cost a rebuild.
    if (kinematic_ == on) return;
    kinematic_ = on;
    rebuildLater(*this);
}

void RigidBody::setFreezeRotationAxes(bool x, bool y, bool z) {
    freeze_[0] = x;
    freeze_[1] = y;
    freeze_[2] = z;
    // A factor of 0 cancels rotation about that axis: freezing only x gives (0, 1, 1). This takes
    // effect without a rebuild.
    if (btRigidBody* b = impl_->body.get()) b->setAngularFactor(btVector3(x ? 0 : 1, y ? 0 : 1, z ? 0 : 1));
}

Vec3 RigidBody::velocity() const {
    if (btRigidBody* b = impl_->body.get()) return fromBt(b->getLinearVelocity());
    return pendingVelocity_;
}

void RigidBody::setVelocity(Vec3 v) {
    // Kept even without a Bullet body, so velocity() can return it until there is one.
    pendingVelocity_ = v;
    if (btRigidBody* b = impl_->body.get(); b && !kinematic_) {
        b->setLinearVelocity(toBt(v));
        b->activate();
    }
}

Vec3 RigidBody::angularVelocity() const {
    if (btRigidBody* b = impl_->body.get()) return fromBt(b->getAngularVelocity());
    return Vec3(0);
}

void RigidBody::setAngularVelocity(Vec3 w) {
    if (btRigidBody* b = impl_->body.get(); b && !kinematic_) {
        b->setAngularVelocity(toBt(w));
        b->activate();
    }
}

// A recorded move counts as done here: after movePosition this returns the target, though the
// transform hasn't got there yet.
Vec3 RigidBody::position() const {
    if (impl_->hasMove) return impl_->movePosition;
    return transform().position();
}

Quat RigidBody::rotation() const {
    if (impl_->hasMove) return impl_->moveRotation;
    return transform().rotation();
}

void RigidBody::movePosition(Vec3 p) {
    // hasMove guards the queue, so several moves before it is cleared add the body once and the
    // last target wins.
    if (impl_->live && !impl_->hasMove) PhysicsWorld::of(world()).impl().pendingMoves.push_back(this);
    // The first move fills in the half it wasn't given from the transform, so moving doesn't turn
    // the body. A rotation set earlier by moveRotation is kept.
    if (!impl_->hasMove) impl_->moveRotation = transform().rotation();
    impl_->hasMove = true;
    impl_->movePosition = p;
}

void RigidBody::moveRotation(Quat q) {
    if (impl_->live && !impl_->hasMove) PhysicsWorld::of(world()).impl().pendingMoves.push_back(this);
    if (!impl_->hasMove) impl_->movePosition = transform().position();
    impl_->hasMove = true;
    impl_->moveRotation = glm::normalize(q);
}

Vec3 RigidBody::pointVelocity(Vec3 worldPoint) const {
    if (btRigidBody* b = impl_->body.get())
        return fromBt(b->getVelocityInLocalPoint(toBt(worldPoint) - b->getCenterOfMassPosition()));
    return Vec3(0);
}

namespace {
// Continuous modes act over the next step; the others change velocity now.
void push(btRigidBody& b, Vec3 v, ForceMode mode, float mass, const btVector3* at) {
    b.activate();
    btVector3 f = toBt(v);
    switch (mode) {
    case ForceMode::Force:
        at ? b.applyForce(f, *at) : b.applyCentralForce(f);
        break;
    case ForceMode::Acceleration:
        at ? b.applyForce(f * mass, *at) : b.applyCentralForce(f * mass);
        break;
    case ForceMode::Impulse:
        at ? b.applyImpulse(f, *at) : b.applyCentralImpulse(f);
        break;
    case ForceMode::VelocityChange:
        at ? b.applyImpulse(f * mass, *at) : b.applyCentralImpulse(f * mass);
        break;
    }
}

// An axis with zero inverse inertia gets factor 0 instead of a division by zero, so the scaled
// modes apply no torque about it.
void twist(btRigidBody& b, Vec3 v, ForceMode mode) {
    b.activate();
    btVector3 t = toBt(v);
    // Torque in "acceleration" modes ignores the inertia: scale by it so the change is exact.
    btVector3 inertia(b.getInvInertiaDiagLocal().x() != 0 ? 1 / b.getInvInertiaDiagLocal().x() : 0,
                      b.getInvInertiaDiagLocal().y() != 0 ? 1 / b.getInvInertiaDiagLocal().y() : 0,
                      b.getInvInertiaDiagLocal().z() != 0 ? 1 / b.getInvInertiaDiagLocal().z() : 0);
    switch (mode) {
    case ForceMode::Force:
        b.applyTorque(t);
        break;
    case ForceMode::Acceleration:
        b.applyTorque(t * inertia);
        break;
    case ForceMode::Impulse:
        b.applyTorqueImpulse(t);
        break;
    case ForceMode::VelocityChange:
        b.applyTorqueImpulse(t * inertia);
        break;
    }
}
} // namespace

void RigidBody::addForce(Vec3 force, ForceMode mode) {
    // refresh runs before the body is read, since it may rebuild it. Kinematic bodies ignore
    // forces.
    if (btRigidBody* b = refresh() ? impl_->body.get() : nullptr; b && !kinematic_)
        push(*b, force, mode, mass_, nullptr);
}

void RigidBody::addRelativeForce(Vec3 force, ForceMode mode) {
    addForce(transform().rotation() * force, mode);
}

void RigidBody::addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode) {
    if (btRigidBody* b = refresh() ? impl_->body.get() : nullptr; b && !kinematic_) {
        btVector3 rel = toBt(worldPoint) - b->getCenterOfMassPosition();
        push(*b, force, mode, mass_, &rel);
    }
}

void RigidBody::addTorque(Vec3 torque, ForceMode mode) {
    if (btRigidBody* b = refresh() ? impl_->body.get() : nullptr; b && !kinematic_) twist(*b, torque, mode);
}

void RigidBody::addRelativeTorque(Vec3 torque, ForceMode mode) {
    addTorque(transform().rotation() * torque, mode);
}

void RigidBody::addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier,
                                  ForceMode mode) {
    if (!refresh() || kinematic_) return;
    // Distance to the nearest of the body's solid colliders, or to its centre without any.
    Vec3 body = position();
    float distance = math::distance(center, body);
    for (Collider* c : impl_->children)
        distance = std::min(distance, math::distance(center, c->closestPoint(center)));
    // A radius of 0 or less means no limit and no falloff.
    if (radius > 0 && distance > radius) return;
    // Falls linearly to 0 at the edge: distance 4 in radius 10 leaves 0.6 of the force.
    float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
    // Only the direction uses the lowered centre, which tilts the push upwards; the distance above
    // was measured from the real one.
    Vec3 from = center - Vec3(0, upwardsModifier, 0);
    Vec3 dir = math::normalized(body - from);
    // With the body exactly at the lowered centre there is no direction to take, so it goes up.
    if (dir == Vec3(0)) dir = math::kUp;
    addForce(dir * (force * falloff), mode);
}

bool RigidBody::isSleeping() const {
    btRigidBody* b = impl_->body.get();
    return b && b->getActivationState() == ISLAND_SLEEPING;
}

void RigidBody::sleep() {
    if (btRigidBody* b = impl_->body.get(); b && !kinematic_) {
        // Cleared first, so the body doesn't carry on with its old motion when it wakes.
        b->setLinearVelocity(btVector3(0, 0, 0));
        b->setAngularVelocity(btVector3(0, 0, 0));
        b->setActivationState(ISLAND_SLEEPING);
    }
}

void RigidBody::wakeUp() {
    // true forces activation even for kinematic bodies, which a plain activate() skips.
    if (btRigidBody* b = impl_->body.get()) b->activate(true);
}

} // namespace ip
