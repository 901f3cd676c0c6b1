// VESK_AI_FootstepsSounds: on each zombie foot, next to its trigger box and audio source. A foot
// that comes down on ground of the hit layers plays one step, at most one every 0.6 seconds and
// only after it has left the ground again; the surface's tag picks the clip.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

#include <string_view>

namespace ip {

class AudioSource;
class BoxCollider;

class VESK_AI_FootstepsSounds final : public Behaviour {
    IP_COMPONENT(VESK_AI_FootstepsSounds)
public:
    Handle<BoxCollider> FootCollider;
    float MovementSpeed = 0;
    bool CanPlay = true;
    Handle<AudioSource> FootAudioSource;
    unsigned hitLayer = kDefaultQueryMask;

    void FootStrike(std::string_view tag);

    void onStart() override;
    void onTriggerEnter(Collider& other) override;
    void onTriggerExit(Collider& other) override;

private:
    float lastTime = 0;
};

} // namespace ip
