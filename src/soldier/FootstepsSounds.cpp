/*
 * Turns a foot's trigger contacts into step sounds. Entering a trigger asks steps::landed whether
 * this counts as a step; if so, the ground's tag picks the clip and the speed copied each frame
 * goes along to the player. CanPlay and lastTime carry the state from one contact to the next.
 */
#include "soldier/FootstepsSounds.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "soldier/PlayerController.h"
#include "soldier/Sounds.h"
#include "soldier/Steps.h"

namespace ip {

namespace {

// In seconds, the same unit as the world time passed beside it.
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
    // Without a controller the last speed, or the one set in the scene, stays in use.
    if (const VESK_PlayerController* pc = PController.get()) MovementSpeed = pc->CurrentSpeed;
}

void VESK_FootstepsSounds::onTriggerEnter(Collider& other) {
    if (steps::landed(static_cast<float>(world().time().time()), kStepGap, hitLayer, other.object(), CanPlay,
                      lastTime))
        FootStrike(other.object().tag());
}

void VESK_FootstepsSounds::onTriggerExit(Collider&) {
    // Leaving any collider re-arms the foot, whatever its tag or layer.
    CanPlay = true;
}

void VESK_FootstepsSounds::FootStrike(std::string_view tag) {
    VESK_Sounds* sounds = VESK_Sounds::Instance.get();
    // A scene without a sound table passes on an empty clip reference instead of reading through
    // null.
    steps::play(FootAudioSource.get(), MovementSpeed,
                sounds ? sounds->SelectFootstepAudio(tag) : AudioClipRef{});
}

} // namespace ip
