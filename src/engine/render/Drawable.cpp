#include "engine/render/Drawable.h"

#include "engine/core/World.h"
#include "engine/render/RenderService.h"

namespace ip {

void Drawable::onAttach() {
    world().ensureService<RenderService>().add(*this);
}

void Drawable::onDetach() {
    if (auto* s = world().service<RenderService>()) s->remove(*this);
}

bool Drawable::worldBounds(Bounds& out) const {
    return boundsIn(transform().localToWorld(), out);
}

} // namespace ip
