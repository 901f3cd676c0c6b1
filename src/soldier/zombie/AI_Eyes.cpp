#include "soldier/zombie/AI_Eyes.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"

namespace ip {

void VESK_AI_Eyes::describe(Fields<VESK_AI_Eyes>& f) {
    using T = VESK_AI_Eyes;
    f.field("Active", &T::Active)
        .field("debugRaysEnabled", &T::debugRaysEnabled)
        .field("quality", &T::quality)
        .field("fovAngle", &T::fovAngle)
        .field("fovMaxDistance", &T::fovMaxDistance)
        .field("exceptLayer", &T::exceptLayer);
}

void VESK_AI_Eyes::onFrame() {
    if (!Active) return;
    numRays = quality * fovAngle;
    currentAngle = static_cast<float>(-(fovAngle / 2));
    frontHits.clear();
    frontColliders.clear();
    const Transform& t = transform();
    const Vec3 origin = t.position();
    const Vec3 forward = t.forward();
    const Vec3 up = t.up();
    const float stepAngle = quality > 0 ? 1.0f / static_cast<float>(quality) : 0.0f;
    for (int i = 0; i < numRays; ++i) {
        direction = math::angleAxis(currentAngle, up) * forward;
        hit = RaycastHit{};
        if (!physics::raycast(world(), Ray{origin, direction}, &hit, fovMaxDistance, ~exceptLayer))
            hit.point = origin + direction * fovMaxDistance;
        frontHits.push_back(hit);
        frontColliders.emplace_back(hit.collider);
        currentAngle += stepAngle;
    }
}

} // namespace ip
