/*
 * Hands the poses of referenced objects to the Animator on the same object as IK goals. Targets
 * are read afresh on each onIkPass call and nothing is cached, so a moving target is followed. The
 * layer number is ignored, so every layer that gets the call sets the same goals.
 */
#include "engine/anim/LimbTargets.h"

#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/scene/Fields.h"

namespace ip {

void LimbTargets::describe(Fields<LimbTargets>& f) {
    f.field("leftHand", &LimbTargets::leftHand)
        .field("rightHand", &LimbTargets::rightHand)
        .field("leftFoot", &LimbTargets::leftFoot)
        .field("rightFoot", &LimbTargets::rightFoot)
        .field("reachWeight", &LimbTargets::reachWeight)
        .field("turnWeight", &LimbTargets::turnWeight)
        .field("lookTarget", &LimbTargets::lookTarget)
        .field("lookWeight", &LimbTargets::lookWeight)
        .field("lookBody", &LimbTargets::lookBody)
        .field("lookHead", &LimbTargets::lookHead)
        .field("lookClamp", &LimbTargets::lookClamp);
}

void LimbTargets::onIkPass(int) {
    Animator* animator = object().getComponent<Animator>();
    if (!animator) return;
    const std::pair<Limb, const Handle<Transform>*> limbs[] = {{Limb::LeftHand, &leftHand},
                                                               {Limb::RightHand, &rightHand},
                                                               {Limb::LeftFoot, &leftFoot},
                                                               {Limb::RightFoot, &rightFoot}};
    for (const auto& [limb, target] : limbs) {
        const Transform* t = target->get();
        // An unset target gives its limb no goal in this pass; the other limbs still get theirs.
        if (!t) continue;
        animator->reachFor(limb, t->position(), reachWeight);
        // At weight 0 no rotation goal is set at all, whereas reachFor is called whatever its
        // weight.
        if (turnWeight > 0) animator->orientLimb(limb, t->rotation(), turnWeight);
    }
    if (const Transform* look = lookTarget.get())
        animator->lookToward(look->position(), lookWeight, lookBody, lookHead, lookClamp);
}

} // namespace ip
