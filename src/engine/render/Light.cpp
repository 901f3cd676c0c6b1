/*
 * Keeps a light registered with its world's RenderService from attach to detach, and lists the
 * fields level data can set.
 */
#include "engine/render/Light.h"

#include "engine/core/World.h"
#include "engine/render/RenderService.h"
#include "engine/scene/Fields.h"

namespace ip {

void Light::describe(Fields<Light>& f) {
    f.field("kind", &Light::kind)
        .field("color", &Light::color)
        .field("intensity", &Light::intensity)
        .field("range", &Light::range);
}

void Light::onAttach() {
    world().ensureService<RenderService>().add(*this);
}

void Light::onDetach() {
    // Null means there is no registration to undo.
    if (auto* s = world().service<RenderService>()) s->remove(*this);
}

} // namespace ip
