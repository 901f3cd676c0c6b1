/*
 * Turns a foot's trigger contacts into step sounds. Entering a collider runs the shared landing
 * test, and a step that passes goes to FootStrike, which asks the VESK_AI_Sounds catalogue for a
 * clip by tag; leaving a collider sets CanPlay again.
 */
#include "soldier/zombie/AI_FootstepsSounds.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "soldier/Steps.h"
#include "soldier/zombie/AI_Sounds.h"

namespace ip {

namespace {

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
    // Handles set in the scene data win; only empty ones are filled from the foot's own object.
    if (!FootAudioSource) FootAudioSource = getComponent<AudioSource>();
    if (!FootCollider) FootCollider = getComponent<BoxCollider>();
}

void VESK_AI_FootstepsSounds::onTriggerEnter(Collider& other) {
    if (steps::landed(static_cast<float>(world().time().time()), kStepGap, hitLayer, other.object(), CanPlay,
                      lastTime))
        FootStrike(other.object().tag());
}

void VESK_AI_FootstepsSounds::onTriggerExit(Collider&) {
    CanPlay = true;
}

void VESK_AI_FootstepsSounds::FootStrike(std::string_view tag) {
    // A scene without a catalogue gives a null pointer here, and the step is then played with an
    // empty clip reference.
    VESK_AI_Sounds* sounds = VESK_AI_Sounds::Instance.get();
    steps::play(FootAudioSource.get(), MovementSpeed, sounds ? sounds->SelectHitAudio(tag) : AudioClipRef{});
}

} // namespace ip
