// VESK_Sounds: the scene's catalogue of soldier sounds, from which shots, impacts and footsteps pick a
// clip at random by the surface they meet. The scene's catalogue registers itself in `Instance`
// when it is created.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string_view>
#include <vector>

namespace ip {

class VESK_Sounds final : public Behaviour {
    IP_COMPONENT(VESK_Sounds)
public:
    static Handle<VESK_Sounds> Instance;

    std::vector<AudioClipRef> FootstepsConcrete;
    std::vector<AudioClipRef> FootstepsDirty;
    std::vector<AudioClipRef> FootstepsForest;
    std::vector<AudioClipRef> FootstepsGravel;
    std::vector<AudioClipRef> FootstepsMetal;
    std::vector<AudioClipRef> FootstepsWood;
    std::vector<AudioClipRef> WeaponShootFX;
    std::vector<AudioClipRef> HitConcrete;
    std::vector<AudioClipRef> HitWood;
    std::vector<AudioClipRef> HitGravel;
    std::vector<AudioClipRef> HitMetal;
    std::vector<AudioClipRef> HitBody;

    // Each gives an empty clip when there is none to choose from.
    AudioClipRef SelectRandomFxAudio();
    AudioClipRef SelectHitAudio(std::string_view HitTag);
    AudioClipRef SelectFootstepAudio(std::string_view tag);

    void onCreate() override;

private:
    AudioClipRef pick(const std::vector<AudioClipRef>& clips);
};

} // namespace ip
