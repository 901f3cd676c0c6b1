#include "soldier/FootstepsSounds.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "soldier/PlayerController.h"
#include "soldier/Sounds.h"

#include <algorithm>

namespace ip {

namespace {

// Below this speed the soldier counts as standing.
constexpr float kMoving = 0.1f;
constexpr float kStepGap = 0.5f;

} // namespace

void VESK_FootstepsSounds::describe(Fields<VESK_FootstepsSounds>& f) {
    using T = VESK_FootstepsSounds;
    f.field("PController", &T::PController)
        .field("MovementSpeed", &T::MovementSpeed)
        .field("CanPlay", &T::CanPlay)
        .field("FootAudioSource", &T::FootAudioSource)
        .field("hitLayer", &T::hitLayer);
}

void VESK_FootstepsSounds::onStart() {
    if (!FootAudioSource) FootAudioSource = getComponent<AudioSource>();
}

void VESK_FootstepsSounds::onFrame() {
    if (const VESK_PlayerController* pc = PController.get()) MovementSpeed = pc->CurrentSpeed;
}

void VESK_FootstepsSounds::onTriggerEnter(Collider& other) {
    const float now = static_cast<float>(world().time().time());
    if (!CanPlay || !(now > lastTime)) return;
    const int layer = other.object().layer();
    if (layer < 0 || layer > 31 || !(hitLayer & (1u << unsigned(layer)))) return;
    lastTime = now + kStepGap;
    FootStrike(other.object().tag());
    CanPlay = false;
}

void VESK_FootstepsSounds::onTriggerExit(Collider&) {
    CanPlay = true;
}

void VESK_FootstepsSounds::FootStrike(std::string_view tag) {
    const float s = MovementSpeed;
    const float volume = std::clamp(s >= kMoving ? 0.1f + s * 0.35f : 0.1f - s * 0.35f, 0.0f, 1.0f);
    const float pitch = s < kMoving ? 0.77f : std::clamp(0.77f + s * 0.3f, 0.0f, 1.0f);
    AudioSource* source = FootAudioSource.get();
    if (!source) return;
    source->pitch = pitch;
    VESK_Sounds* sounds = VESK_Sounds::Instance.get();
    const AudioClipRef clip = sounds ? sounds->SelectFootstepAudio(tag) : AudioClipRef{};
    if (!clip.empty()) source->playOneShot(clip, volume);
}

} // namespace ip
