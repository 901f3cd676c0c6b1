// LimbTargets: IK goals from level data. Each limb reaches for a target object (taking its position
// and, with `turnWeight`, its rotation) and the head looks at another, through the animator on the
// same object. Handy for props held in place and for characters that watch something.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip {

class LimbTargets final : public Behaviour {
    IP_COMPONENT(LimbTargets)
public:
    Handle<Transform> leftHand, rightHand, leftFoot, rightFoot;
    float reachWeight = 1;
    float turnWeight = 0;
    Handle<Transform> lookTarget;
    float lookWeight = 1;
    float lookBody = 0.3f;
    float lookHead = 1;
    float lookClamp = 0.5f;

    void onIkPass(int layer) override;
};

} // namespace ip
