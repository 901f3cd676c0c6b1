/*
 * Bends a two-bone arm so that the hand meets a target, after animation has posed it. onStart
 * stores a reference pose and builds the helper chain; each solve briefly puts the arm back in
 * that pose to learn how the bones sit relative to their helpers, aims the helpers at the real
 * target, and then returns the bones to their own parents. Target and elbow target are moved
 * during the solve and put back, so their true positions are read first.
 */
#include "soldier/IKArmSolver.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <cmath>

namespace ip {

void VESK_IKArmSolver::describe(Fields<VESK_IKArmSolver>& f) {
    using T = VESK_IKArmSolver;
    f.field("UpperArm", &T::UpperArm)
        .field("Forearm", &T::Forearm)
        .field("Hand", &T::Hand)
        .field("Target", &T::Target)
        .field("ElbowTarget", &T::ElbowTarget)
        .field("IsActive", &T::IsActive)
        .field("transition", &T::transition)
        .field("Optimize", &T::Optimize)
        .field("targetRelativeStartPosition", &T::targetRelativeStartPosition)
        .field("elbowTargetRelativeStartPosition", &T::elbowTargetRelativeStartPosition);
}

void VESK_IKArmSolver::onCreate() {
    // Only a root can outlive its scene; a solver placed under something stays with it.
    if (!transform().parent()) world().keepAcrossLoads(object());
}

// The rotations read here are world rotations and serve as the reference pose for every later
// solve, so the arm should be in a sensible pose when this runs.
void VESK_IKArmSolver::onStart() {
    if (UpperArm) upperArmStartRotation = UpperArm->rotation();
    if (Forearm) forearmStartRotation = Forearm->rotation();
    if (Hand) handStartRotation = Hand->rotation();
    if (ElbowTarget && UpperArm)
        elbowTargetRelativeStartPosition = ElbowTarget->position() - UpperArm->position();
    World& w = world();
    if (!upperArmAxisCorrection) {
        // The helpers are nested like the arm itself, so turning the shoulder helper carries the
        // other two with it.
        SceneObject& a = w.createObject("upperArmAxisCorrection", &transform());
        SceneObject& b = w.createObject("forearmAxisCorrection", &a.transform());
        SceneObject& c = w.createObject("handAxisCorrection", &b.transform());
        upperArmAxisCorrection = &a.transform();
        forearmAxisCorrection = &b.transform();
        handAxisCorrection = &c.transform();
    }
    // Five units off the real position, so that the first Optimize comparison finds a difference
    // and the first solve is not skipped.
    lastUpperArmPosition = (UpperArm ? UpperArm->position() : Vec3(0)) + 5.0f * math::kUp;
}

void VESK_IKArmSolver::onAfterFrame() {
    if (IsActive) SolveIK();
}

void VESK_IKArmSolver::SolveIK() {
    if (!Target) {
        // Zero means "not measured yet": the next target that is set gets its own offset from the
        // shoulder.
        targetRelativeStartPosition = Vec3(0);
        return;
    }
    Transform* upper = UpperArm.get();
    Transform* fore = Forearm.get();
    Transform* hand = Hand.get();
    Transform* elbow = ElbowTarget.get();
    Transform* ua = upperArmAxisCorrection.get();
    Transform* fa = forearmAxisCorrection.get();
    Transform* ha = handAxisCorrection.get();
    if (!upper || !fore || !hand || !elbow || !ua || !fa || !ha) return;
    Transform& target = *Target;

    if (targetRelativeStartPosition == Vec3(0))
        targetRelativeStartPosition = target.position() - upper->position();
    if (Optimize && lastUpperArmPosition == upper->position() && lastTargetPosition == target.position() &&
        lastElbowTargetPosition == elbow->position())
        return;
    lastUpperArmPosition = upper->position();
    lastTargetPosition = target.position();
    lastElbowTargetPosition = elbow->position();
    ++solves_;

    const float a = math::distance(upper->position(), fore->position());
    const float b = math::distance(fore->position(), hand->position());
    // Kept just short of the arm's full length so the triangle can close. With bones of 3 and 4, a
    // target 9 away counts as 6.9999.
    const float d = std::min(math::distance(upper->position(), target.position()), a + b - 0.0001f);
    if (!(a > 0) || !(b > 0) || !(d > 0)) return;
    // The law of cosines gives the angle at the shoulder: for a = 3, b = 4, d = 5 it is (9 - 16 +
    // 25) / 10 / 3 = 0.6, about 53.13 degrees. The clamp keeps acos defined when the target is too
    // near for a triangle: a = 3, b = 1, d = 1 would give 1.5.
    const float cosAlpha = std::clamp(((a * a - b * b + d * d) / (2 * d)) / a, -1.0f, 1.0f);
    const float alpha = std::acos(cosAlpha);

    const Vec3 targetPosition = target.position();
    const Quat targetRotation = target.rotation();
    const Vec3 elbowPosition = elbow->position();
    struct Saved {
        Transform* bone;
        Transform* parent;
        Vec3 scale, position;
    };
    // Reparenting with the world pose kept rewrites local values, so parent, scale and local
    // position are saved to restore the bones exactly.
    const Saved saved[3] = {{upper, upper->parent(), upper->localScale(), upper->localPosition()},
                            {fore, fore->parent(), fore->localScale(), fore->localPosition()},
                            {hand, hand->parent(), hand->localScale(), hand->localPosition()}};
    // Taken before the reference pose overwrites them; the final blend starts from these.
    const Quat upperAnimated = upper->rotation();
    const Quat foreAnimated = fore->rotation();

    // Both targets take up their reference offsets from the shoulder while the arm is in its
    // reference pose.
    target.setPosition(upper->position() + targetRelativeStartPosition);
    elbow->setPosition(upper->position() + elbowTargetRelativeStartPosition);
    upper->setRotation(upperArmStartRotation);
    fore->setRotation(forearmStartRotation);
    hand->setRotation(handStartRotation);

    transform().setPosition(upper->position());
    transform().lookAt(targetPosition, elbowPosition - transform().position());

    // Each helper is laid along its bone before the bone is hung under it. The bone thereby keeps
    // its own axis offset from the helper, whichever way the model's bones point.
    ua->setPosition(upper->position());
    ua->lookAt(fore->position(), upper->up());
    upper->setParent(ua, true);
    fa->setPosition(fore->position());
    fa->lookAt(hand->position(), fore->up());
    fore->setParent(fa, true);
    ha->setPosition(hand->position());
    hand->setParent(ha, true);

    target.setPosition(targetPosition);
    elbow->setPosition(elbowPosition);

    ua->lookAt(target.position(), elbow->position() - ua->position());
    Vec3 e = ua->localEulerAngles();
    // lookAt points straight at the target; alpha, turned from radians to degrees, then tilts the
    // upper arm toward the elbow side. In the 3-4-5 case that is 53.13 degrees.
    e.x -= alpha * 57.29578f;
    ua->setLocalEulerAngles(e);
    // Runs after the shoulder helper has turned, because that moves the elbow from which this one
    // looks.
    fa->lookAt(target.position(), elbow->position() - ua->position());
    ha->setRotation(target.rotation());

    for (const Saved& s : saved) {
        // The world pose is kept here, so the solved rotation survives the change of parent; scale
        // and local position then return to their saved values.
        s.bone->setParent(s.parent, true);
        s.bone->setLocalScale(s.scale);
        s.bone->setLocalPosition(s.position);
    }

    transition = std::clamp(transition, 0.0f, 1.0f);
    // A transition of 0 keeps the animated rotation and 1 takes the solved one; 0.95 leaves a
    // twentieth of the way to the animation.
    upper->setRotation(math::slerp(upperAnimated, upper->rotation(), transition));
    fore->setRotation(math::slerp(foreAnimated, fore->rotation(), transition));
    // Not blended: the hand takes the target's rotation in full. The saved copy is used because a
    // target attached to the arm would have turned with it.
    hand->setRotation(targetRotation);
}

} // namespace ip
