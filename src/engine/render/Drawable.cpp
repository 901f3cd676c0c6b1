/*
 * Enters a drawable in its world's RenderService on attach, takes it out on detach and reports
 * changes of its active state in between.
 */
#include "engine/render/Drawable.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/render/RenderService.h"
#include "engine/scene/Fields.h"

namespace ip {

bool Codec<Drawable::ComputedFlag>::read(const Json&, Drawable::ComputedFlag&, FieldReader& r) {
    return r.fail("\"visible\" and \"isPlaying\" are worked out by the engine and cannot be set"), false;
}

Json Codec<Drawable::ComputedFlag>::write(Drawable::ComputedFlag v, const FieldWriter&) {
    return v.value;
}

void Drawable::onAttach() {
    world().ensureService<RenderService>().add(*this);
}

void Drawable::onDetach() {
    // Without a service there is no record to take out, so null is simply skipped.
    if (auto* s = world().service<RenderService>()) s->remove(*this);
}

void Drawable::onActiveChanged() {
    if (auto* s = world().service<RenderService>()) s->activeChanged(*this);
}

// Uses the transform as it stands now, not matrix_, which is only as fresh as the last visibility
// pass.
bool Drawable::worldBounds(Bounds& out) const {
    return boundsIn(transform().localToWorld(), out);
}

} // namespace ip
