/*
 * Decides when a foot's contact counts as a step and turns walking speed into the step's volume
 * and pitch; the caller keeps the state between steps.
 */
#include "soldier/Steps.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"

#include <algorithm>

namespace ip::steps {

namespace {

// Below this speed the walker counts as standing.
constexpr float kMoving = 0.1f;

} // namespace

bool landed(float now, float gap, unsigned hitLayer, const SceneObject& ground, bool& canPlay,
            float& nextAllowed) {
    if (!canPlay || !(now > nextAllowed)) return false;
    const int layer = ground.layer();
    // The range test comes first because shifting by a negative or too large count is undefined.
    if (layer < 0 || layer > 31 || !(hitLayer & (1u << unsigned(layer)))) return false;
    nextAllowed = now + gap;
    canPlay = false;
    return true;
}

void play(AudioSource* source, float speed, const AudioClipRef& clip) {
    const float s = speed;
    // Speed 1 gives 0.45; from about 2.6 the volume stays at 1.
    const float volume = std::clamp(s >= kMoving ? 0.1f + s * 0.35f : 0.1f - s * 0.35f, 0.0f, 1.0f);
    const float pitch = s < kMoving ? 0.77f : std::clamp(0.77f + s * 0.3f, 0.0f, 1.0f);
    if (!source) return;
    source->pitch = pitch;
    if (!clip.empty()) source->playOneShot(clip, volume);
}

} // namespace ip::steps
