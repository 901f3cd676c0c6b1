/*
 * Casts the fan of sight rays in onFrame and leaves frontHits and frontColliders filled in step,
 * so one index names the same ray in both lists. VESK_AI_VisionCone reads those hits later in the
 * frame to shape its mesh. showRays runs last because it draws from the freshly filled frontHits.
 */
#include "soldier/zombie/AI_Eyes.h"

#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Fields.h"

namespace ip {

namespace {

constexpr float kRayWidth = 0.03f;
constexpr Color kBlockedRay{1.0f, 0.25f, 0.2f, 1.0f};
constexpr Color kClearRay{0.3f, 1.0f, 0.35f, 1.0f};

} // namespace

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
    if (!Active) {
        showRays(false);
        return;
    }
    numRays = quality * fovAngle;
    // The integer halving drops a fraction, and the last ray stops one step short of the far edge.
    // With quality 1 and 90 degrees, 90 rays run from -45 to 44; with quality 2, 180 rays run from
    // -45 to 44.5.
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
        // Starts from an empty record so a miss does not keep the previous ray's collider, which
        // showRays uses to pick the colour.
        hit = RaycastHit{};
        if (!physics::raycast(world(), Ray{origin, direction}, &hit, fovMaxDistance, ~exceptLayer))
            hit.point = origin + direction * fovMaxDistance;
        frontHits.push_back(hit);
        frontColliders.emplace_back(hit.collider);
        currentAngle += stepAngle;
    }
    showRays(debugRaysEnabled);
}

void VESK_AI_Eyes::showRays(bool on) {
    SceneObject* root = rays.get();
    if (!on) {
        if (root && root->activeSelf()) root->setActive(false);
        return;
    }
    if (!root) {
        root = &world().createObject("EyeRays", &transform());
        root->setLayer(Layers::kIgnoreRaycast);
        rays = root;
        // The old handles belonged to the former root, so a new root starts with no lines.
        rayLines.clear();
    }
    if (!root->activeSelf()) root->setActive(true);
    // Lines are added but never removed; when the fan shrinks, the loop below blanks the surplus
    // ones.
    while (rayLines.size() < frontHits.size()) {
        auto& line = root->addComponent<LineRenderer>();
        line.startWidth = line.endWidth = kRayWidth;
        rayLines.emplace_back(&line);
    }
    const Vec3 origin = transform().position();
    for (std::size_t i = 0; i < rayLines.size(); ++i) {
        LineRenderer* line = rayLines[i].get();
        if (!line) continue;
        if (i >= frontHits.size()) {
            line->setPositions({});
            continue;
        }
        const RaycastHit& h = frontHits[i];
        line->material.color = h.collider ? kBlockedRay : kClearRay;
        line->setPositions({origin, h.point});
    }
}

} // namespace ip
