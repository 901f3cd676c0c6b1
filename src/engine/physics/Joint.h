// Joints: constraints between the rigid body on the joint's object and a connected body (or the
// world, when none is named). The anchor is a point in the object's own space; the two bodies are
// held together there from the pose they have when the joint is built, so a body handed over
// mid-motion is not pulled back to where it started. Angle limits count from the rest pose, the
// pose the two bodies had when the joint first came alive (a template's own pose). A joint comes
// and goes with its object like a collider; a joint whose connected body is destroyed goes with it.
// A breaking force (or torque) beyond which the joint gives way is optional: a broken joint stays
// switched off and says so.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/math/Math.h"

#include <limits>
#include <memory>

namespace ip {

template <class T> class Fields;
class RigidBody;

class Joint : public Component {
public:
    ~Joint() override;

    // The body at the other end; empty means the world.
    Handle<RigidBody> connectedBody() const { return connected_; }
    void setConnectedBody(RigidBody* body);
    Vec3 anchor{0}; // in the object's own space
    float breakForce = std::numeric_limits<float>::infinity();
    float breakTorque = std::numeric_limits<float>::infinity();
    bool enableCollision = false; // whether the two joined bodies still collide with each other

    bool isBroken() const;
    // The joint holds two bodies in the simulation now.
    bool isHolding() const;
    // Builds the joint again at the bodies' present pose before the next step (limits keep their
    // rest pose).
    void rebuild();

    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    Joint();
    void onActiveChanged() override;
    void onDetach() override;
    template <class T> static void describeCommon(Fields<T>& f);

private:
    friend class PhysicsWorld;
    Handle<RigidBody> connected_;
    bool wantsConnected_ = false; // a body was named, so losing it ends the joint
    std::unique_ptr<Impl> impl_;
};

// Holds the two bodies in their relative pose.
class FixedJoint final : public Joint {
public:
    static constexpr std::string_view kTypeName = "FixedJoint";
    const TypeInfo& type() const override;
    static void describe(Fields<FixedJoint>& f);
};

// Turns about one axis (in the object's space) within limits, in degrees from the rest pose.
class HingeJoint final : public Joint {
public:
    static constexpr std::string_view kTypeName = "HingeJoint";
    const TypeInfo& type() const override;
    static void describe(Fields<HingeJoint>& f);
    Vec3 axis{1, 0, 0};
    float minAngle = -180, maxAngle = 180; // the whole turn: no limit
    // The present angle about the axis, degrees, the object's body against the connected one.
    float angle() const;
};

// Ball and socket: swings within an elliptical cone around `axis` (in the object's space) and
// twists about it within [minTwist, maxTwist], in degrees from the rest pose. swingLimits are the
// cone's half-angles toward `swingAxis` and toward the axis square to both.
class ConeJoint final : public Joint {
public:
    static constexpr std::string_view kTypeName = "ConeJoint";
    const TypeInfo& type() const override;
    static void describe(Fields<ConeJoint>& f);
    Vec3 axis{0, -1, 0};
    Vec3 swingAxis{0, 0, 1};
    Vec2 swingLimits{45, 45};
    float minTwist = -30, maxTwist = 30;
    // The present swing away from the rest direction and twist about the axis, degrees.
    float swingAngle() const;
    float twistAngle() const;
};

} // namespace ip
