/*
 * Tracks the soldier through trigger callbacks: each stay callback refreshes what was heard and
 * where, and the exit callback only lowers the flag.
 */
#include "soldier/AI_Ears.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"

namespace ip {

void VESK_AI_Ears::describe(Fields<VESK_AI_Ears>& f) {
    using T = VESK_AI_Ears;
    f.field("Active", &T::Active)
        .field("HearSteps", &T::HearSteps)
        .field("SoundSourcePosition", &T::SoundSourcePosition)
        .field("SoundSource", &T::SoundSource);
}

void VESK_AI_Ears::onTriggerStay(Collider& other) {
    if (other.object().tag() != "Player") return;
    HearSteps = true;
    SoundSource = &other.transform();
    SoundSourcePosition = other.transform().position();
}

// SoundSource and SoundSourcePosition are left as the last stay callback wrote them, so check
// HearSteps before treating them as current.
void VESK_AI_Ears::onTriggerExit(Collider& other) {
    if (other.object().tag() == "Player") HearSteps = false;
}

} // namespace ip
