// PointerEvent: what the pointer hooks of a behaviour are told (Behaviour.h declares them).
#pragma once

#include "engine/math/Math.h"

namespace ip {

struct PointerEvent {
    Vec2 position{0};
    int button = 0;
};

} // namespace ip
