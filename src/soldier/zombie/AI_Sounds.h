// VESK_AI_Sounds: the scene's catalogue of zombie footsteps by surface. The catalogue registers
// itself in `Instance` when it is created.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string_view>
#include <vector>

namespace ip {

class VESK_AI_Sounds final : public Behaviour {
    IP_COMPONENT(VESK_AI_Sounds)
public:
    static Handle<VESK_AI_Sounds> Instance;

    std::vector<AudioClipRef> FootstepsConcrete;
    std::vector<AudioClipRef> FootstepsDirty;
    std::vector<AudioClipRef> FootstepsForest;
    std::vector<AudioClipRef> FootstepsGravel;
    std::vector<AudioClipRef> FootstepsMetal;
    std::vector<AudioClipRef> FootstepsWood;

    // Empty when the surface has no clips (dirt and gravel are silent for a zombie).
    AudioClipRef SelectHitAudio(std::string_view HitTag);

    void onCreate() override;
};

} // namespace ip
