#include "engine/ui/Canvas.h"

#include "engine/core/World.h"
#include "engine/ui/UiService.h"

namespace ip {

void Canvas::describe(Fields<Canvas>& f) {
    f.field("mode", &Canvas::mode).field("camera", &Canvas::camera).field("order", &Canvas::order);
}

void Canvas::onAttach() {
    world().ensureService<UiService>().addCanvas(*this);
}

void Canvas::onDetach() {
    if (auto* s = world().service<UiService>()) s->removeCanvas(*this);
}

Camera* Canvas::viewCamera() const {
    if (Camera* c = camera.get(); c && c->isActiveAndEnabled()) return c;
    return Camera::main(world());
}

Canvas* Canvas::rootOf(const SceneObject& object) {
    Canvas* found = nullptr;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        if (Canvas* c = t->object().getComponent<Canvas>()) found = c;
    return found;
}

void CanvasGroup::describe(Fields<CanvasGroup>& f) {
    f.field("alpha", &CanvasGroup::alpha);
}

float CanvasGroup::combinedAlpha(const SceneObject& object) {
    float a = 1;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        for (CanvasGroup* g : t->object().getComponents<CanvasGroup>())
            if (g->isActiveAndEnabled()) a *= math::clamp01(g->alpha);
    return a;
}

} // namespace ip
