#include "soldier/zombie/AI_FootstepsSounds.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "soldier/zombie/AI_Sounds.h"

#include <algorithm>

namespace ip {

namespace {

constexpr float kMoving = 0.1f; // below this the zombie counts as standing
constexpr float kStepGap = 0.6f;

} // namespace

void VESK_AI_FootstepsSounds::describe(Fields<VESK_AI_FootstepsSounds>& f) {
    using T = VESK_AI_FootstepsSounds;
    f.field("FootCollider", &T::FootCollider)
        .field("MovementSpeed", &T::MovementSpeed)
        .field("CanPlay", &T::CanPlay)
        .field("FootAudioSource", &T::FootAudioSource)
        .field("hitLayer", &T::hitLayer);
}

void VESK_AI_FootstepsSounds::onStart() {
    if (!FootAudioSource) FootAudioSource = getComponent<AudioSource>();
    if (!FootCollider) FootCollider = getComponent<BoxCollider>();
}

void VESK_AI_FootstepsSounds::onTriggerEnter(Collider& other) {
    const float now = static_cast<float>(world().time().time());
    if (!CanPlay || !(now > lastTime)) return;
    const int layer = other.object().layer();
    if (layer < 0 || layer > 31 || !(hitLayer & (1u << unsigned(layer)))) return;
    lastTime = now + kStepGap;
    FootStrike(other.object().tag());
    CanPlay = false;
}

void VESK_AI_FootstepsSounds::onTriggerExit(Collider&) {
    CanPlay = true;
}

void VESK_AI_FootstepsSounds::FootStrike(std::string_view tag) {
    const float s = MovementSpeed;
    const float volume = std::clamp(s >= kMoving ? 0.1f + s * 0.35f : 0.1f - s * 0.35f, 0.0f, 1.0f);
    const float pitch = s < kMoving ? 0.77f : std::clamp(0.77f + s * 0.3f, 0.0f, 1.0f);
    AudioSource* source = FootAudioSource.get();
    if (!source) return;
    source->pitch = pitch;
    VESK_AI_Sounds* sounds = VESK_AI_Sounds::Instance.get();
    const AudioClipRef clip = sounds ? sounds->SelectHitAudio(tag) : AudioClipRef{};
    if (!clip.empty()) source->playOneShot(clip, volume);
}

} // namespace ip
