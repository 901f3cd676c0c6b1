// Where SDL's pointer coordinates land on the screen game code sees: drawable pixels with y from
// the bottom. Window coordinates differ from drawable pixels on high-density displays, so sources
// take a function that reports both sizes as they are now (the window may be resized at any time).
#pragma once

#include "engine/math/Math.h"

#include <functional>

namespace ip {

struct ScreenSizes {
    IVec2 window{0};
    IVec2 drawable{0};
};
using ScreenSizesFn = std::function<ScreenSizes()>;

// A mouse position in window coordinates (y from the top).
Vec2 windowToScreen(Vec2 windowPoint, const ScreenSizes& sizes);
// A finger position as SDL reports it, 0..1 across the window with y from the top.
Vec2 fingerToScreen(Vec2 normalised, IVec2 drawable);

} // namespace ip
