/*
 * Each attached settings component sits in its world's RenderService, creating that service if
 * needed, and the one in force is looked up afresh on each call.
 */
#include "engine/render/RenderSettings.h"

#include "engine/core/World.h"
#include "engine/render/RenderService.h"
#include "engine/scene/Fields.h"

namespace ip {

void RenderSettings::describe(Fields<RenderSettings>& f) {
    f.field("skyMaterial", &RenderSettings::skyMaterial).field("ambientColor", &RenderSettings::ambientColor);
}

RenderSettings* RenderSettings::current(World& w) {
    // The list is in creation order, so the oldest usable settings win.
    if (auto* s = w.service<RenderService>())
        for (RenderSettings* r : s->settings())
            if (r->isActiveAndEnabled()) return r;
    return nullptr;
}

void RenderSettings::onAttach() {
    world().ensureService<RenderService>().add(*this);
}

void RenderSettings::onDetach() {
    if (auto* s = world().service<RenderService>()) s->remove(*this);
}

} // namespace ip
