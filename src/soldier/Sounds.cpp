/*
 * Chooses a random clip from the list that matches a surface tag. Callers reach the catalogue
 * through the static Instance, set on creation, and the three Select methods all draw through
 * pick, so an unknown tag and an empty list both end in an empty clip.
 */
#include "soldier/Sounds.h"

#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"

namespace ip {

Handle<VESK_Sounds> VESK_Sounds::Instance;

void VESK_Sounds::describe(Fields<VESK_Sounds>& f) {
    using T = VESK_Sounds;
    f.field("FootstepsConcrete", &T::FootstepsConcrete)
        .field("FootstepsDirty", &T::FootstepsDirty)
        .field("FootstepsForest", &T::FootstepsForest)
        .field("FootstepsGravel", &T::FootstepsGravel)
        .field("FootstepsMetal", &T::FootstepsMetal)
        .field("FootstepsWood", &T::FootstepsWood)
        .field("WeaponShootFX", &T::WeaponShootFX)
        .field("HitConcrete", &T::HitConcrete)
        .field("HitWood", &T::HitWood)
        .field("HitGravel", &T::HitGravel)
        .field("HitMetal", &T::HitMetal)
        .field("HitBody", &T::HitBody);
    f.classField("Instance", &T::Instance);
    // Instance is static and would otherwise outlive the scene whose catalogue it names.
    f.classReset([] { Instance = nullptr; });
}

void VESK_Sounds::onCreate() {
    // If several catalogues are created, the last one is used.
    Instance = this;
}

AudioClipRef VESK_Sounds::pick(const std::vector<AudioClipRef>& clips) {
    // Answered first, since an empty list has no index to draw.
    if (clips.empty()) return {};
    return clips[static_cast<std::size_t>(world().random().range(0, static_cast<int>(clips.size())))];
}

AudioClipRef VESK_Sounds::SelectRandomFxAudio() {
    return pick(WeaponShootFX);
}

// Tags match exactly, case included. "Enemy" shares the body sounds, while "Dirty" and "Forest"
// have footsteps but no impact sounds.
AudioClipRef VESK_Sounds::SelectHitAudio(std::string_view HitTag) {
    if (HitTag == "Concrete") return pick(HitConcrete);
    if (HitTag == "Wood") return pick(HitWood);
    if (HitTag == "Metal") return pick(HitMetal);
    if (HitTag == "Gravel") return pick(HitGravel);
    if (HitTag == "Body" || HitTag == "Enemy") return pick(HitBody);
    return {};
}

AudioClipRef VESK_Sounds::SelectFootstepAudio(std::string_view tag) {
    if (tag == "Concrete") return pick(FootstepsConcrete);
    if (tag == "Dirty") return pick(FootstepsDirty);
    if (tag == "Forest") return pick(FootstepsForest);
    if (tag == "Gravel") return pick(FootstepsGravel);
    if (tag == "Metal") return pick(FootstepsMetal);
    if (tag == "Wood") return pick(FootstepsWood);
    return {};
}

} // namespace ip
