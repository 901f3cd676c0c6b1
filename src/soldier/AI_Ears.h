// VESK_AI_Ears: a zombie's hearing, a trigger around its head. While the soldier (tagged "Player")
// is inside it the zombie hears it and knows where it is; leaving the trigger ends the hearing but
// keeps the last place heard.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

namespace ip {

class VESK_AI_Ears final : public Behaviour {
    IP_COMPONENT(VESK_AI_Ears)
public:
    bool Active = true;
    bool HearSteps = false;
    Vec3 SoundSourcePosition{0};
    Handle<Transform> SoundSource;

    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;
};

} // namespace ip
