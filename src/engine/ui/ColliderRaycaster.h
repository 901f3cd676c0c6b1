// Pointer events on things in the 3D scene: the object whose collider is first along the main
// camera's ray through the pointer. The canvas raycaster asks first, so interface elements win.
#pragma once

#include "engine/math/MathFwd.h"
#include "engine/ui/EventSystem.h"

#include <optional>

namespace ip {

class ColliderRaycaster final : public PointerRaycaster {
public:
    std::optional<PointerHit> raycast(World& world, Vec2 screenPoint) override;
};

} // namespace ip
