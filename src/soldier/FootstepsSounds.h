// VESK_FootstepsSounds: sits on one of the soldier's feet, next to a trigger, and plays a step when
// the foot comes down on ground of a known surface: louder and higher the faster the soldier goes,
// at most one step each half second, and only after the foot has left the ground again.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

#include <string_view>

namespace ip {

class AudioSource;
class VESK_PlayerController;

class VESK_FootstepsSounds final : public Behaviour {
    IP_COMPONENT(VESK_FootstepsSounds)
public:
    Handle<VESK_PlayerController> PController;
    float MovementSpeed = 0;
    bool CanPlay = true;
    Handle<AudioSource> FootAudioSource;
    unsigned hitLayer = kDefaultQueryMask;

    void FootStrike(std::string_view tag);

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

private:
    float lastTime = 0;
};

} // namespace ip
