// Canvas: the root of a tree of interface elements. A screen canvas covers the whole screen and draws
// over the 3D view; a world canvas is a flat panel in the scene, laid out in its own plane (x right,
// y up, in the canvas object's local units) and seen through a camera. Canvases draw and take the
// pointer in this order, bottom to top: world canvases, then screen canvases, each by `order`, ties
// by creation. A Canvas below another Canvas is an ordinary element of the outer one.
//
// A screen canvas with a `designSize` is laid out for that screen and scaled to the real one: the
// pixel offsets and sizes of its elements and its font sizes grow or shrink by one factor, while
// anchors keep their shares of the screen. The factor follows the width ratio, the height ratio or a
// blend of the two by `widthShare` (1 width only, 0 height only; blended geometrically, so 0.5 of a
// screen twice as wide and half as tall stays at 1). With `fitInside` the factor never grows past
// what keeps the whole design size on the screen, so a layout drawn for the design size holds on
// screens both narrower and wider than it. Without a design size the canvas is in pixels.
//
// CanvasGroup: fades a subtree. Alphas of the groups on an element and its parents multiply.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/scene/Describe.h"

namespace ip {

enum class CanvasMode { Screen, World };

template <> struct EnumNames<CanvasMode> {
    static constexpr std::pair<CanvasMode, const char*> values[] = {{CanvasMode::Screen, "screen"},
                                                                    {CanvasMode::World, "world"}};
};

class Canvas final : public Component {
    IP_COMPONENT(Canvas)
public:
    CanvasMode mode = CanvasMode::Screen;
    Handle<Camera> camera; // world canvases; the main camera when unset
    int order = 0;
    Vec2 designSize{0, 0}; // screen canvases; 0 on either axis: no scaling
    float widthShare = 1;  // 0..1
    bool fitInside = false;

    // Canvas units to screen pixels: 1 unless a screen canvas has a design size.
    float scaleFactor() const;
    static float scaleFactor(Vec2 designSize, float widthShare, bool fitInside, Vec2 screen);

    // The camera a world canvas is seen through: its own when that one is live, else the main camera.
    Camera* viewCamera() const;
    // The outermost canvas above (or on) `object`, or nullptr when it is on no canvas.
    static Canvas* rootOf(const SceneObject& object);

protected:
    void onAttach() override;
    void onDetach() override;
};

class CanvasGroup final : public Component {
    IP_COMPONENT(CanvasGroup)
public:
    float alpha = 1;

    // The product of the live groups' alphas on `object` and its parents, each taken in 0..1.
    static float combinedAlpha(const SceneObject& object);
};

} // namespace ip
