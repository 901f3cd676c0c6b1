// RectTransform: the rectangle of an interface element, beside the object's Transform. Inside a
// canvas, rectangles come from RectTransforms alone: the Transform of an element does not move it
// (only a world canvas's own Transform places its plane in the scene).
//
// The rectangle is worked out from the parent's: the anchors mark a span of the parent (0..1 of its
// width and height; anchorMin == anchorMax is a single point), `size` is the rectangle's size minus
// that span (so with point anchors it is simply the size), and `position` moves the pivot away from
// the point the pivot picks inside the anchored span. The pivot is given in 0..1 of the rectangle.
// A screen canvas is the whole screen; a world canvas is its own rectangle around its origin. An
// object on a canvas without a RectTransform takes its parent's rectangle.
//
// Canvas-plane coordinates are pixels, y from the bottom, for screen canvases, and the canvas
// object's local units (x right, y up) for world canvases; screen points are pixels, y from the bottom.
// On a screen canvas with a design size (see Canvas.h) `position` and `size` are in design units and
// count `scale` pixels each, so the plane stays in pixels.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

#include <array>
#include <optional>

namespace ip {

class Canvas;
class Camera;

class RectTransform final : public Component {
    IP_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 position{0, 0};
    Vec2 size{100, 100};

    // The rectangle in its canvas's plane.
    Rect rect() const;
    // The corners on the screen (bottom-left, top-left, top-right, bottom-right); nothing when the
    // element is on a world canvas with no camera or partly behind it.
    std::optional<std::array<Vec2, 4>> screenCorners() const;
    // The screen box around screenCorners (an empty rect when there are none).
    Rect screenRect() const;
    bool containsScreenPoint(Vec2 screenPoint) const;

    // The rectangle given the parent's, by the rule above.
    static Rect layout(const Rect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position,
                       Vec2 size);
    Rect layoutIn(const Rect& parent, float scale = 1) const {
        return layout(parent, anchorMin, anchorMax, pivot, position * scale, size * scale);
    }
};

// Maps a canvas's plane onto the screen.
struct CanvasView {
    const Canvas* canvas = nullptr; // nullptr: plain screen pixels (an element on no canvas)
    const Camera* camera = nullptr; // world canvases
    Mat4 toWorld{1.0f};             // world canvases: canvas plane -> world
    float scale = 1;                // pixels per design unit (Canvas::scaleFactor)

    static CanvasView of(const Canvas* canvas);
    bool world() const;
    // The rectangle the canvas's root stands for: the screen, or the world canvas's own rect.
    Rect rootRect() const;
    // World corners of a canvas-plane rectangle (world canvases), in screenCorners' order.
    std::array<Vec3, 4> worldCorners(const Rect& r) const;
    std::optional<std::array<Vec2, 4>> screenCorners(const Rect& r) const;
};

// The canvas-plane rectangle of any object: by its RectTransform, or its parent's rectangle.
Rect uiRectOf(const SceneObject& object);

// Inside the convex quad (corners in order, either winding), edges included.
bool quadContains(const std::array<Vec2, 4>& quad, Vec2 p);

} // namespace ip
