// VESK_IKArmSolver: a two-bone arm solver that puts a hand on a target (the left hand on the
// weapon's fore grip). It works through a chain of three helper objects: each bone is hung under
// its helper, the helpers are aimed (the shoulder helper bent by the triangle's angle), and the
// bones go back under their own parents with the solved rotations blended over the animated ones.
// Its object is kept across scene loads.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

namespace ip {

class VESK_IKArmSolver final : public Behaviour {
    IP_COMPONENT(VESK_IKArmSolver)
public:
    Handle<Transform> UpperArm;
    Handle<Transform> Forearm;
    Handle<Transform> Hand;
    Handle<Transform> Target;
    Handle<Transform> ElbowTarget;
    bool IsActive = false;
    float transition = 0.95f;
    bool Optimize = false;

    void onCreate() override;
    void onStart() override;
    void onAfterFrame() override;
    void SolveIK();

    // How many solves ran (the optimisation skips unchanged frames).
    int solves() const { return solves_; }

private:
    Quat upperArmStartRotation{1, 0, 0, 0};
    Quat forearmStartRotation{1, 0, 0, 0};
    Quat handStartRotation{1, 0, 0, 0};
    Vec3 targetRelativeStartPosition{0};
    Vec3 elbowTargetRelativeStartPosition{0};
    Handle<Transform> upperArmAxisCorrection;
    Handle<Transform> forearmAxisCorrection;
    Handle<Transform> handAxisCorrection;
    Vec3 lastUpperArmPosition{0};
    Vec3 lastTargetPosition{0};
    Vec3 lastElbowTargetPosition{0};
    int solves_ = 0;
};

} // namespace ip
