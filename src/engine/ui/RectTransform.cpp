/*
 * Works out where interface elements lie and whether a point is on them. uiRectOf walks from an
 * object up to its root canvas and lays the rectangles out on the way back down; CanvasView then
 * turns the result into screen points. On a screen canvas, or on none, the plane already is the
 * screen and corners pass straight through, while a world canvas goes through its transform and
 * camera. No rectangle is kept, so a changed field shows in the next call.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Canvas.h"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace ip {

void RectTransform::describe(Fields<RectTransform>& f) {
    f.field("anchorMin", &RectTransform::anchorMin)
        .field("anchorMax", &RectTransform::anchorMax)
        .field("pivot", &RectTransform::pivot)
        .field("position", &RectTransform::position)
        .field("size", &RectTransform::size);
}

Rect RectTransform::layout(const Rect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 position,
                           Vec2 size) {
    Vec2 origin{parent.x, parent.y}, extent{parent.width, parent.height};
    // In a parent of 200 by 100 at the origin, anchors 0 to 1 with size -20, -20, a centred pivot
    // and no offset give wh 180 by 80, pivotAt 100, 50 and corner 10, 10: a margin of 10 on each
    // side.
    Vec2 lo = origin + anchorMin * extent, hi = origin + anchorMax * extent;
    Vec2 wh = (hi - lo) + size;
    Vec2 pivotAt = lo + (hi - lo) * pivot + position;
    Vec2 corner = pivotAt - wh * pivot;
    return {corner.x, corner.y, wh.x, wh.y};
}

Rect RectTransform::rect() const {
    return uiRectOf(object());
}

std::optional<std::array<Vec2, 4>> RectTransform::screenCorners() const {
    return CanvasView::of(Canvas::rootOf(object())).screenCorners(rect());
}

Rect RectTransform::screenRect() const {
    auto corners = screenCorners();
    if (!corners) return {};
    // A world canvas can be turned in any direction, so no fixed corner is the lowest or highest;
    // the box has to be grown over all four.
    Vec2 lo = (*corners)[0], hi = (*corners)[0];
    for (Vec2 c : *corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

bool RectTransform::containsScreenPoint(Vec2 p) const {
    const Canvas* root = Canvas::rootOf(object());
    CanvasView view = CanvasView::of(root);
    if (!view.world()) return rect().contains(p);
    auto corners = view.screenCorners(rect());
    return corners && quadContains(*corners, p);
}

CanvasView CanvasView::of(const Canvas* canvas) {
    CanvasView v;
    v.canvas = canvas;
    if (canvas) v.scale = canvas->scaleFactor();
    if (canvas && canvas->mode == CanvasMode::World) {
        v.camera = canvas->viewCamera();
        v.toWorld = canvas->transform().localToWorld();
    }
    return v;
}

bool CanvasView::world() const {
    return canvas && canvas->mode == CanvasMode::World;
}

Rect CanvasView::rootRect() const {
    if (world()) {
        const RectTransform* rt = canvas->getComponent<RectTransform>();
        // With an empty parent the anchors drop out and only position, size and pivot count: a 100
        // by 100 canvas with a centred pivot and no offset spans -50 to 50 around its origin.
        return rt ? rt->layoutIn(Rect{}) : Rect{};
    }
    const SceneObject* any = canvas ? &canvas->object() : nullptr;
    if (!any) return {};
    auto screen = any->world().device().screenSize();
    return {0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)};
}

namespace {
// Neighbours in the result share an edge, which quadContains needs to walk the outline.
std::array<Vec2, 4> cornersOf(const Rect& r) {
    return {Vec2{r.x, r.y}, Vec2{r.x, r.y + r.height}, Vec2{r.x + r.width, r.y + r.height},
            Vec2{r.x + r.width, r.y}};
}
} // namespace

std::array<Vec3, 4> CanvasView::worldCorners(const Rect& r) const {
    std::array<Vec3, 4> out;
    auto flat = cornersOf(r);
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = Vec3(toWorld * Vec4(flat[i], 0.0f, 1.0f));
    return out;
}

std::optional<std::array<Vec2, 4>> CanvasView::screenCorners(const Rect& r) const {
    if (!world()) return cornersOf(r);
    if (!camera) return std::nullopt;
    std::array<Vec2, 4> out;
    auto w = worldCorners(r);
    for (std::size_t i = 0; i < 4; ++i) {
        Vec3 s = camera->worldToScreenPoint(w[i]);
        // Behind the camera the projection folds over; such a panel is not on screen.
        if (!(s.z > 0)) return std::nullopt;
        out[i] = {s.x, s.y};
    }
    return out;
}

Rect uiRectOf(const SceneObject& object) {
    const Canvas* root = Canvas::rootOf(object);
    std::vector<const SceneObject*> chain;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        // The root's own object stays out of the chain because rootRect already stands for it;
        // laying it out here would apply its RectTransform on top of that.
        if (root && &t->object() == &root->object()) break;
        chain.push_back(&t->object());
    }
    Rect r;
    float scale = 1;
    if (root) {
        CanvasView view = CanvasView::of(root);
        r = view.rootRect();
        scale = view.scale;
    } else {
        auto screen = object.world().device().screenSize();
        r = {0, 0, static_cast<float>(screen.x), static_cast<float>(screen.y)};
    }
    // The chain was gathered from the object upwards, so it is read backwards to have each
    // parent's rectangle ready before its child's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (const RectTransform* rt = (*it)->getComponent<RectTransform>()) r = rt->layoutIn(r, scale);
    return r;
}

bool quadContains(const std::array<Vec2, 4>& q, Vec2 p) {
    // A collapsed quad would hold every point on its line.
    float area2 = 0;
    // The shoelace sum gives twice the area, its sign depending on the winding, hence the absolute
    // value below.
    for (std::size_t i = 0; i < 4; ++i)
        area2 += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
    if (std::fabs(area2) < 1e-6f) return false;
    // The sign of the cross product tells on which side of an edge the point lies. Inside a convex
    // quad the sides agree for either winding, so only a mix of signs means outside. A point on an
    // edge gives zero there and sets neither flag.
    bool anyPositive = false, anyNegative = false;
    for (std::size_t i = 0; i < 4; ++i) {
        Vec2 a = q[i], b = q[(i + 1) % 4];
        float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        anyPositive |= cross > 0;
        anyNegative |= cross < 0;
    }
    return !(anyPositive && anyNegative);
}

} // namespace ip
