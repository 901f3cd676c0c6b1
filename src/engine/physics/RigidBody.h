// RigidBody: makes its object a simulated body. Colliders on the object and on children without a
// nearer body of their own make up its shape. Dynamic bodies write their pose back to the transform
// after every fixed step; kinematic ones follow their transform and push dynamic ones.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <memory>

namespace ip {

template <class T> class Fields;
class PhysicsWorld;

enum class ForceMode {
    Force,          // continuous: newtons, integrated over the step, mass-aware
    Acceleration,   // continuous, ignores mass
    Impulse,        // at once, mass-aware
    VelocityChange, // at once, ignores mass
};

class RigidBody final : public Component {
public:
    static constexpr std::string_view kTypeName = "RigidBody";
    const TypeInfo& type() const override;
    static void describe(Fields<RigidBody>& f);

    RigidBody();
    ~RigidBody() override;

    float mass() const { return mass_; }
    void setMass(float m);
    float drag = 0; // linear velocity lost per second, as a fraction
    float angularDrag = 0.05f;
    // Grip against what it touches (multiplied with the other side's 0.5). A character moved by its
    // animation's root motion wants 0, so the ground does not eat into the travel the clip asks for.
    float friction = 0.5f;
    // Share of the speed kept on a bounce (0 … 1), against static shapes and other bouncy bodies.
    float bounciness = 0;
    bool useGravity() const { return useGravity_; }
    void setUseGravity(bool on);
    bool isKinematic() const { return kinematic_; }
    void setKinematic(bool on);
    // Freezes rotation about the world axes the simulation would otherwise turn the body around.
    bool freezeRotation() const { return freeze_[0] && freeze_[1] && freeze_[2]; }
    void setFreezeRotation(bool on) { setFreezeRotationAxes(on, on, on); }
    void setFreezeRotationAxes(bool x, bool y, bool z);

    Vec3 velocity() const;
    void setVelocity(Vec3 v);
    Vec3 angularVelocity() const; // radians per second, world axes
    void setAngularVelocity(Vec3 w);
    Vec3 position() const;
    Quat rotation() const;
    // Moves the body before the next step (kinematic bodies sweep there and push what is in the way).
    void movePosition(Vec3 p);
    void moveRotation(Quat q);
    Vec3 worldCenterOfMass() const { return position(); }
    // Velocity of the body at a world point, rotation included.
    Vec3 pointVelocity(Vec3 worldPoint) const;

    void addForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addRelativeForce(Vec3 force, ForceMode mode = ForceMode::Force);
    void addForceAtPosition(Vec3 force, Vec3 worldPoint, ForceMode mode = ForceMode::Force);
    void addTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    void addRelativeTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
    // A push away from `center`, weakening linearly to nothing at `radius` (measured to the body's
    // nearest bound; radius 0 means no falloff). The centre is taken `upwardsModifier` lower, so the
    // push also lifts.
    void addExplosionForce(float force, Vec3 center, float radius, float upwardsModifier = 0,
                           ForceMode mode = ForceMode::Force);

    bool isSleeping() const;
    void sleep();
    void wakeUp();

    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    void onActiveChanged() override;
    void onDetach() override;

private:
    friend class PhysicsWorld;
    // Brings the simulation up to date with this body's settings; false while it is not live.
    bool refresh() const;
    float mass_ = 1;
    bool useGravity_ = true;
    bool kinematic_ = false;
    bool freeze_[3] = {false, false, false};
    Vec3 pendingVelocity_{0};
    std::unique_ptr<Impl> impl_;
};

} // namespace ip
