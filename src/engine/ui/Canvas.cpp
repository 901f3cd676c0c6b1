/*
 * Registers canvases with the interface service while they are attached, and answers what layout
 * and drawing need to know about them: scale, camera, outermost canvas and combined fade. The last
 * two are found by walking up the parent transforms on every call, so nothing is cached that
 * reparenting could make stale.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/scene/Fields.h"
#include "engine/ui/UiService.h"

#include <algorithm>
#include <cmath>

namespace ip {

void Canvas::describe(Fields<Canvas>& f) {
    f.field("mode", &Canvas::mode)
        .field("camera", &Canvas::camera)
        .field("order", &Canvas::order)
        .field("designSize", &Canvas::designSize)
        .field("widthShare", &Canvas::widthShare)
        .field("fitInside", &Canvas::fitInside);
}

float Canvas::scaleFactor(Vec2 design, float widthShare, bool fitInside, Vec2 screen) {
    // Written as a negated test so that NaN sizes also end in a scale of 1.
    if (!(design.x > 0 && design.y > 0 && screen.x > 0 && screen.y > 0)) return 1;
    const float share = math::clamp01(widthShare);
    const Vec2 ratio = screen / design;
    const float blend = std::pow(ratio.x, share) * std::pow(ratio.y, 1 - share);
    // For a 1000x500 design on a 2000x250 screen the ratios are 2 and 0.5; a share of 0.5 blends
    // them to 1, and fitInside lowers that to 0.5.
    return fitInside ? std::min({blend, ratio.x, ratio.y}) : blend;
}

float Canvas::scaleFactor() const {
    if (mode != CanvasMode::Screen) return 1;
    const IVec2 screen = world().device().screenSize();
    return scaleFactor(designSize, widthShare, fitInside, Vec2(screen));
}

void Canvas::onAttach() {
    world().ensureService<UiService>().addCanvas(*this);
}

void Canvas::onDetach() {
    // Unlike onAttach, this doesn't create the service when it is absent.
    if (auto* s = world().service<UiService>()) s->removeCanvas(*this);
}

Camera* Canvas::viewCamera() const {
    if (Camera* c = camera.get(); c && c->isActiveAndEnabled()) return c;
    return Camera::main(world());
}

Canvas* Canvas::rootOf(const SceneObject& object) {
    Canvas* found = nullptr;
    // Doesn't stop at the first canvas: each one higher up replaces the last, which leaves the
    // outermost.
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (Canvas* c = t->object().getComponent<Canvas>()) found = c;
    return found;
}

void CanvasGroup::describe(Fields<CanvasGroup>& f) {
    f.field("alpha", &CanvasGroup::alpha);
}

float CanvasGroup::combinedAlpha(const SceneObject& object) {
    float a = 1;
    // Two nested groups at 0.5 give 0.25; an alpha of 1.5 counts as 1.
    for (const Transform* t = &object.transform(); t; t = t->parent())
        for (CanvasGroup* g : t->object().getComponents<CanvasGroup>())
            if (g->isActiveAndEnabled()) a *= math::clamp01(g->alpha);
    return a;
}

} // namespace ip
