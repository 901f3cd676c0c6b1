// VESK_HitParticle: the scene's table of impact effects by surface tag. The one in the scene is
// `Instance`, which shots and blades ask for the effect of what they struck.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Fields.h"

#include <string_view>

namespace ip {

class VESK_HitParticle final : public Behaviour {
    IP_COMPONENT(VESK_HitParticle)
public:
    static inline Handle<VESK_HitParticle> Instance;

    TemplateRef MetalParticle;
    TemplateRef BodyParticle;
    TemplateRef WaterParticle;
    TemplateRef ConcreteParticle;
    TemplateRef BoxParticle;
    TemplateRef WoodParticle;

    // The effect for a surface tag; empty for a tag without one.
    TemplateRef SelectHitParticle(std::string_view tag) const;

    void onCreate() override;
};

} // namespace ip
