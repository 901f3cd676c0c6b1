/*
 * Casts a ray from the main camera through the pointer, no farther than its far clip distance, and
 * reports the object hit; points outside the camera's pixel rectangle hit nothing.
 */
#include "engine/ui/ColliderRaycaster.h"

#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"

#include <optional>

namespace ip {

std::optional<PointerHit> ColliderRaycaster::raycast(World& world, Vec2 screenPoint) {
    Camera* camera = Camera::main(world);
    if (!camera || !camera->pixelRect().contains(screenPoint)) return std::nullopt;
    Ray ray = camera->screenPointToRay({screenPoint.x, screenPoint.y, 0});
    RaycastHit hit;
    if (!physics::raycast(world, ray, &hit, camera->farClip)) return std::nullopt;
    PointerHit out;
    out.object = Handle<SceneObject>(hit.object());
    return out;
}

} // namespace ip
