/*
 * Maps surface tags to impact effect templates and publishes the scene's table through a static
 * handle.
 */
#include "soldier/HitParticle.h"

namespace ip {

// Instance belongs to the class rather than to one object, so it is described apart from the
// fields and has its own reset.
void VESK_HitParticle::describe(Fields<VESK_HitParticle>& f) {
    using T = VESK_HitParticle;
    f.field("MetalParticle", &T::MetalParticle)
        .field("BodyParticle", &T::BodyParticle)
        .field("WaterParticle", &T::WaterParticle)
        .field("ConcreteParticle", &T::ConcreteParticle)
        .field("BoxParticle", &T::BoxParticle)
        .field("WoodParticle", &T::WoodParticle)
        .classField("Instance", &T::Instance)
        .classReset([] { T::Instance = nullptr; });
}

void VESK_HitParticle::onCreate() {
    // With several tables in a scene, the one created last is used.
    Instance = this;
}

// Matching is exact and case-sensitive: "Wet" gives the water effect, "wet" gives an empty
// reference.
TemplateRef VESK_HitParticle::SelectHitParticle(std::string_view tag) const {
    if (tag == "Metal") return MetalParticle;
    if (tag == "Body" || tag == "Enemy") return BodyParticle;
    if (tag == "Water" || tag == "Wet") return WaterParticle;
    if (tag == "Concrete") return ConcreteParticle;
    if (tag == "Box" || tag == "Carpet") return BoxParticle;
    if (tag == "Wood") return WoodParticle;
    return {};
}

} // namespace ip
