// Joints on the simulation's constraints. Constraint A is the connected body (or the simulation's
// fixed body for the world), B the joint's own body, so angles read as the object against what it
// hangs from.
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Internal.h"
#include "engine/scene/FieldKinds.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ip {

namespace {

// Multiplying turns degrees into radians for Bullet, and dividing turns its angles back.
constexpr float kDeg = 0.017453292519943295f;

// The joint's own frame in its object's space: hinges turn about z, cone joints twist about x with
// their first swing toward y, as the simulation counts them.
Quat frameOf(const Joint& j) {
    if (auto* h = dynamic_cast<const HingeJoint*>(&j))
        return math::fromToRotation({0, 0, 1}, glm::normalize(h->axis));
    if (auto* c = dynamic_cast<const ConeJoint*>(&j)) {
        Vec3 x = glm::normalize(c->axis);
        // Removes the part of swingAxis that runs along x, leaving the two at right angles: axis
        // (1, 0, 0) with swingAxis (1, 1, 0) leaves (0, 1, 0).
        Vec3 y = c->swingAxis - x * glm::dot(c->swingAxis, x);
        // With swingAxis parallel to the axis nothing is left, so a perpendicular is made up; the
        // test on x.y picks a helper that is not nearly parallel to x.
        if (glm::length(y) < 1e-4f) y = glm::cross(x, std::fabs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0));
        y = glm::normalize(y);
        return glm::quat_cast(glm::mat3(x, y, glm::cross(x, y)));
    }
    return Quat(1, 0, 0, 0);
}

// Bullet limits twist evenly to both sides of zero, so an uneven range is handled by turning frame
// A to its middle. For -20 to 60 the middle is 20 and the limit 40 each way.
float twistMid(const ConeJoint& c) {
    return (c.minTwist + c.maxTwist) * 0.5f;
}

// No body stands for the world, which has no rotation. A body passed in must already have its
// simulation object.
Quat bodyRotation(const RigidBody* b) {
    return b ? fromBt(b->impl().body->getWorldTransform().getRotation()) : Quat(1, 0, 0, 0);
}

// The rotation of frame B against frame A now.
Quat relativeFrames(const Joint::Impl& ji) {
    if (!ji.constraint) return Quat(1, 0, 0, 0);
    Quat a = bodyRotation(ji.other) * fromBt(ji.frameA.getRotation());
    Quat b = bodyRotation(ji.own) * fromBt(ji.frameB.getRotation());
    return glm::inverse(a) * b;
}

} // namespace

Joint::Joint() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

Joint::~Joint() = default;

void Joint::onActiveChanged() {
    PhysicsWorld::of(world()).impl().jointLive(*this, isActiveAndEnabled());
}

void Joint::onDetach() {
    if (impl_->live) PhysicsWorld::of(world()).impl().jointLive(*this, false);
}

// wantsConnected_ remembers that a body was named, so syncJoints() can tell a joint to the world
// from one whose body has gone, when the handle gives null for both.
void Joint::setConnectedBody(RigidBody* body) {
    connected_ = body;
    wantsConnected_ = body != nullptr;
    rebuild();
}

bool Joint::isBroken() const {
    return impl_->broken;
}

bool Joint::isHolding() const {
    return impl_->constraint != nullptr;
}

// Only marks the joint; syncJoints() does the replacing. One that is not live needs no more, as
// jointLive() asks for a sync when it comes in.
void Joint::rebuild() {
    impl_->dirty = true;
    if (impl_->live) PhysicsWorld::of(world()).impl().structureDirty = true;
}

float HingeJoint::angle() const {
    if (!impl().constraint) return 0;
    // The cast holds because syncJoints() makes a btHingeConstraint for every HingeJoint.
    auto* h = static_cast<btHingeConstraint*>(impl().constraint.get());
    // The simulation counts the other way round from a turn of B about the axis.
    return -h->getHingeAngle() / kDeg;
}

float ConeJoint::swingAngle() const {
    // How far the twist axis has swung away from where it points at rest.
    Vec3 x = relativeFrames(impl()) * Vec3(1, 0, 0);
    // x.x is the cosine of the swing. Rounding can carry it just past 1, where acos has no answer,
    // hence the clamp.
    return std::acos(std::clamp(x.x, -1.0f, 1.0f)) / kDeg;
}

float ConeJoint::twistAngle() const {
    Quat rel = relativeFrames(impl());
    // Takes only the part of the rotation about x. A quaternion and its negative are the same
    // turn, so this can come out as 350, which the next lines bring to -10.
    float t = 2.0f * std::atan2(rel.x, rel.w) / kDeg;
    if (t > 180) t -= 360;
    if (t < -180) t += 360;
    return t + twistMid(*this);
}

// A repeated call with the same state does nothing, so a joint is listed once. Leaving removes the
// constraint at once, while coming in waits for the next sync to make one.
void PhysicsWorld::Impl::jointLive(Joint& j, bool live) {
    Joint::Impl& ji = j.impl();
    if (ji.live == live) return;
    ji.live = live;
    if (!live) {
        removeConstraint(j);
        std::erase(joints, &j);
        return;
    }
    // The rest pose is taken the first time the joint goes live and then kept, so switching it off
    // and on with the bodies turned does not move its zero angle.
    if (!ji.restKnown) {
        RigidBody* other = j.connectedBody().get();
        Quat a = other ? other->transform().rotation() : Quat(1, 0, 0, 0);
        ji.restRelative = glm::inverse(a) * j.transform().rotation();
        ji.restKnown = true;
    }
    joints.push_back(&j);
    ji.dirty = true;
    structureDirty = true;
}

// The simulation holds a plain pointer, so the constraint leaves it before being destroyed.
// Clearing both bodies keeps dropJointsOf() from matching this joint again.
void PhysicsWorld::Impl::removeConstraint(Joint& j) {
    Joint::Impl& ji = j.impl();
    if (!ji.constraint) return;
    sim->removeConstraint(ji.constraint.get());
    ji.constraint.reset();
    ji.own = ji.other = nullptr;
}

void PhysicsWorld::Impl::dropJointsOf(RigidBody& b) {
    for (Joint* j : joints)
        if (j->impl().own == &b || j->impl().other == &b) {
            removeConstraint(*j);
            // The joint stays listed and dirty, so a later sync can make it again once its bodies
            // are back.
            j->impl().dirty = true;
        }
}

void PhysicsWorld::Impl::syncJoints() {
    for (Joint* j : joints) {
        Joint::Impl& ji = j->impl();
        RigidBody* own = j->object().getComponent<RigidBody>();
        RigidBody* other = j->connectedBody().get();
        // A kinematic body with no solid collider may be built but kept outside the simulation. A
        // joint needs it inside, so this comes before the inSim tests.
        if (own && own->impl().live) bringInside(*own);
        if (other && other->impl().live) bringInside(*other);
        bool usable = !ji.broken && own && own->impl().inSim && own != other;
        // A named body that is gone ends the joint; one that is only switched off holds it back.
        if (j->wantsConnected_ && (!other || !other->impl().inSim)) usable = false;
        // An unusable joint stays in the list and is looked at again on the next sync.
        if (!usable) {
            removeConstraint(*j);
            continue;
        }
        // An unchanged joint is left alone, since building it again would take the anchor from
        // where the bodies stand now and let any drift become permanent.
        if (ji.constraint && !ji.dirty && ji.own == own && ji.other == other) continue;
        removeConstraint(*j);
        ji.dirty = false;

        // The anchor as it stands now, in both bodies' frames; the frames' turn from the rest pose.
        const btTransform& tb = own->impl().body->getWorldTransform();
        btTransform ta = other ? other->impl().body->getWorldTransform() : btTransform::getIdentity();
        btVector3 pivot = toBt(j->transform().transformPoint(j->anchor));
        Quat local = frameOf(*j);
        // Frame A carries the rest rotation, not the present one, so angles are measured from the
        // rest pose even if the bodies have turned since.
        Quat localA = ji.restRelative * local;
        // At rest the raw twist then reads minus the middle, and twistAngle() adds the middle back
        // to give 0.
        if (auto* c = dynamic_cast<ConeJoint*>(j)) localA = localA * math::angleAxis(twistMid(*c), {1, 0, 0});
        ji.frameB = btTransform(toBt(local), tb.inverse() * pivot);
        ji.frameA = btTransform(toBt(localA), ta.inverse() * pivot);
        btRigidBody& a = other ? *other->impl().body : btTypedConstraint::getFixedBody();
        btRigidBody& b = *own->impl().body;

        std::unique_ptr<btTypedConstraint> made;
        if (auto* h = dynamic_cast<HingeJoint*>(j)) {
            auto hinge = std::make_unique<btHingeConstraint>(a, b, ji.frameA, ji.frameB, false);
            // A range of the full -180 to 180 turns freely and gets no limit. As Bullet counts the
            // other way round, the ends swap as well as change sign: -30 to 90 becomes -90 to 30.
            if (h->minAngle > -180 || h->maxAngle < 180)
                hinge->setLimit(-h->maxAngle * kDeg, -h->minAngle * kDeg);
            made = std::move(hinge);
        } else if (auto* c = dynamic_cast<ConeJoint*>(j)) {
            auto cone = std::make_unique<btConeTwistConstraint>(a, b, ji.frameA, ji.frameB);
            cone->setLimit(c->swingLimits.x * kDeg, c->swingLimits.y * kDeg,
                           (c->maxTwist - c->minTwist) * 0.5f * kDeg);
            made = std::move(cone);
        } else {
            made = std::make_unique<btFixedConstraint>(a, b, ji.frameA, ji.frameB);
        }
        // Bullet compares impulses, which are force times step time: a force of 600 with a step of
        // 0.02 gives 12. An infinite force sets no threshold, so the joint holds.
        if (std::isfinite(j->breakForce))
            made->setBreakingImpulseThreshold(j->breakForce * world.time().fixedDeltaTime());
        // The second argument switches collisions between the joined bodies off, hence the
        // negation.
        sim->addConstraint(made.get(), !j->enableCollision);
        ji.constraint = std::move(made);
        ji.own = own;
        ji.other = other;
        // A sleeping body would not respond to the new constraint. The world's fixed body needs no
        // waking.
        b.activate(true);
        if (other) a.activate(true);
    }
}

void PhysicsWorld::Impl::checkBrokenJoints() {
    // Loops over a copy because a JointBroken handler may switch joints on or off, which changes
    // the list.
    for (Joint* j : std::vector<Joint*>(joints)) {
        Joint::Impl& ji = j->impl();
        // Bullet disables a constraint once its impulse passes the threshold, and that is how a
        // break shows here.
        if (!ji.constraint || ji.constraint->isEnabled()) continue;
        // The flag and the removal come before the message, so a handler already sees the joint as
        // broken and no longer holding.
        ji.broken = true;
        removeConstraint(*j);
        Log::info(j->object().path() + ": " + j->typeName() + " broke");
        j->object().sendMessage("JointBroken");
    }
}

// Level data.

template <class T> void Joint::describeCommon(Fields<T>& f) {
    // Goes through setConnectedBody() so that wantsConnected_ and the rebuild follow the new
    // value.
    f.template property<Handle<RigidBody>>(
        "connectedBody", [](const T& j) { return j.connectedBody(); },
        [](T& j, Handle<RigidBody> b) { j.setConnectedBody(b.get()); });
    f.field("anchor", &Joint::anchor);
    measureField<Threshold>(f, "breakForce", &Joint::breakForce);
    f.field("enableCollision", &Joint::enableCollision);
    computedField<bool>(f, "broken", [](const T& j) { return j.isBroken(); });
    computedField<bool>(f, "holding", [](const T& j) { return j.isHolding(); });
}

const TypeInfo& FixedJoint::type() const {
    return typeInfoOf<FixedJoint>();
}
const TypeInfo& HingeJoint::type() const {
    return typeInfoOf<HingeJoint>();
}
const TypeInfo& ConeJoint::type() const {
    return typeInfoOf<ConeJoint>();
}

void FixedJoint::describe(Fields<FixedJoint>& f) {
    describeCommon(f);
}

void HingeJoint::describe(Fields<HingeJoint>& f) {
    describeCommon(f);
    directionField(f, "axis", &HingeJoint::axis);
    angleRangeField(f, "limits", &HingeJoint::minAngle, &HingeJoint::maxAngle);
    computedField<float>(f, "angle", [](const HingeJoint& j) { return j.angle(); });
}

void ConeJoint::describe(Fields<ConeJoint>& f) {
    describeCommon(f);
    directionField(f, "axis", &ConeJoint::axis);
    directionField(f, "swingAxis", &ConeJoint::swingAxis);
    // The member is a plain vector, so the two angles are converted each way: x pairs with a, y
    // with b.
    f.property<HalfAngles>(
        "swingLimits",
        [](const ConeJoint& j) {
            return HalfAngles{j.swingLimits.x, j.swingLimits.y};
        },
        [](ConeJoint& j, HalfAngles h) {
            j.swingLimits = {h.a, h.b};
        });
    angleRangeField(f, "twistLimits", &ConeJoint::minTwist, &ConeJoint::maxTwist);
    computedField<float>(f, "swingAngle", [](const ConeJoint& j) { return j.swingAngle(); });
    computedField<float>(f, "twistAngle", [](const ConeJoint& j) { return j.twistAngle(); });
}

} // namespace ip
