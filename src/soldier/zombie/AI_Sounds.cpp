/*
 * Picks a random footstep clip for a surface tag, from the catalogue that other components reach
 * through the static Instance.
 */
#include "soldier/zombie/AI_Sounds.h"

#include "engine/core/World.h"
#include "engine/scene/Fields.h"

namespace ip {

Handle<VESK_AI_Sounds> VESK_AI_Sounds::Instance;

void VESK_AI_Sounds::describe(Fields<VESK_AI_Sounds>& f) {
    using T = VESK_AI_Sounds;
    f.field("FootstepsConcrete", &T::FootstepsConcrete)
        .field("FootstepsDirty", &T::FootstepsDirty)
        .field("FootstepsForest", &T::FootstepsForest)
        .field("FootstepsGravel", &T::FootstepsGravel)
        .field("FootstepsMetal", &T::FootstepsMetal)
        .field("FootstepsWood", &T::FootstepsWood)
        .classField("Instance", &T::Instance)
        .classReset([] { Instance = Handle<VESK_AI_Sounds>(); });
}

void VESK_AI_Sounds::onCreate() {
    // If several catalogues are created, the last one takes over Instance.
    Instance = this;
}

AudioClipRef VESK_AI_Sounds::SelectHitAudio(std::string_view HitTag) {
    const std::vector<AudioClipRef>* clips = nullptr;
    if (HitTag == "Concrete")
        clips = &FootstepsConcrete;
    else if (HitTag == "Metal")
        clips = &FootstepsMetal;
    else if (HitTag == "Wood")
        clips = &FootstepsWood;
    else if (HitTag == "Forest")
        clips = &FootstepsForest;
    // An unmatched tag and a matching but empty list both end here, so the draw below has at least
    // one clip.
    if (!clips || clips->empty()) return {};
    // This relies on range leaving out its upper bound: with 4 clips the index must be 0 to 3.
    return (*clips)[static_cast<std::size_t>(world().random().range(0, static_cast<int>(clips->size())))];
}

} // namespace ip
