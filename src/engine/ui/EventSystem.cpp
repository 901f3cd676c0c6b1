/*
 * Turns the pointer's position and button edges into hover, press and click events once per
 * update. One raycast is made at the start and serves the whole update: its chain of objects is
 * compared with the previous one for exit and enter, and its handler receives presses and decides
 * clicks. Hooks and bindings may destroy objects at any step, so state between steps is held in
 * handles and resolved again before each use.
 */
#include "engine/ui/EventSystem.h"

#include "engine/core/Behaviour.h"
#include "engine/core/PointerEvent.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/ui/Controls.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace ip {

namespace {

// Hooks may add, remove or destroy components, so the behaviours are gathered by handle first.
template <class F> void toBehaviours(const Handle<SceneObject>& object, F&& f) {
    SceneObject* o = object.get();
    if (!o) return;
    std::vector<Handle<Component>> list;
    for (auto& c : o->components())
        if (dynamic_cast<Behaviour*>(c.get())) list.emplace_back(c.get());
    // Checked again at its turn, so a behaviour that an earlier hook destroyed or disabled gets no
    // call.
    for (auto& h : list)
        if (auto* b = dynamic_cast<Behaviour*>(h.get()); b && b->isActiveAndEnabled()) f(*b);
}

// The first active and enabled component of the type; a disabled one doesn't hide a live one after
// it.
template <class T> T* liveComponent(const SceneObject& o) {
    for (T* c : o.getComponents<T>())
        if (c->isActiveAndEnabled()) return c;
    return nullptr;
}

template <class F> void toBindings(const Handle<SceneObject>& object, F&& f) {
    if (SceneObject* o = object.get())
        if (PointerBindings* p = liveComponent<PointerBindings>(*o)) f(*p);
}

std::string where(const PointerBindings& p, const char* event) {
    return p.object().path() + ":PointerBindings " + event;
}

// Lists the hit object first, then its parents up to and including `top`. Without a live `top` it
// holds the hit object alone.
std::vector<Handle<SceneObject>> chainOf(const std::optional<PointerHit>& hit) {
    std::vector<Handle<SceneObject>> chain;
    if (!hit || !hit->object) return chain;
    const SceneObject* top = hit->top.get();
    for (Transform* t = &hit->object->transform(); t; t = t->parent()) {
        chain.emplace_back(&t->object());
        if (!top || &t->object() == top) break;
    }
    return chain;
}

bool holds(const std::vector<Handle<SceneObject>>& list, const Handle<SceneObject>& h) {
    return std::find(list.begin(), list.end(), h) != list.end();
}

} // namespace

EventSystem::EventSystem(World& world) : world_(world) {}

EventSystem::~EventSystem() = default;

void EventSystem::addRaycaster(std::unique_ptr<PointerRaycaster> raycaster) {
    if (raycaster) raycasters_.push_back(std::move(raycaster));
}

std::optional<PointerHit> EventSystem::raycast(Vec2 screenPoint) const {
    // The first raycaster with a live object wins, so the order of adding is the priority.
    for (auto& r : raycasters_)
        if (auto hit = r->raycast(world_, screenPoint); hit && hit->object) return hit;
    return std::nullopt;
}

SceneObject* EventSystem::pressed(int button) const {
    return button >= 0 && button < kButtons ? pressed_[button].get() : nullptr;
}

bool EventSystem::isHovered(const SceneObject& object) const {
    return std::any_of(hovered_.begin(), hovered_.end(),
                       [&](const Handle<SceneObject>& h) { return h.get() == &object; });
}

// Two full passes, so a control higher up beats a plain behaviour nearer the hit: a label with its
// own behaviour inside a Button still presses the Button.
SceneObject* EventSystem::handlerOf(const std::optional<PointerHit>& hit) const {
    auto chain = chainOf(hit);
    for (auto& h : chain)
        if (SceneObject* o = h.get())
            if (liveComponent<Button>(*o) || liveComponent<Toggle>(*o) || liveComponent<PointerBindings>(*o))
                return o;
    for (auto& h : chain)
        if (SceneObject* o = h.get())
            if (liveComponent<Behaviour>(*o)) return o;
    return hit ? hit->object.get() : nullptr;
}

void EventSystem::update() {
    VirtualInput& input = world_.input();
    const Vec2 at = input.pointerPosition();
    const auto hit = raycast(at);
    const auto chain = chainOf(hit);
    const PointerEvent event{at, 0};

    // Replaced before any hook runs, so isHovered() already gives the new state inside exit and
    // enter hooks. All exits are sent before the first enter.
    auto before = std::exchange(hovered_, chain);
    for (auto& h : before)
        if (!holds(chain, h)) {
            toBehaviours(h, [&](Behaviour& b) { b.onPointerExit(event); });
            toBindings(h, [&](PointerBindings& p) { p.exit.invoke(where(p, "exit")); });
        }
    for (auto& h : chain)
        if (!holds(before, h)) {
            toBehaviours(h, [&](Behaviour& b) { b.onPointerEnter(event); });
            toBindings(h, [&](PointerBindings& p) { p.enter.invoke(where(p, "enter")); });
        }
    // Objects entered in this update get their first over right away.
    for (auto& h : chain)
        toBehaviours(h, [&](Behaviour& b) { b.onPointerOver(event); });

    for (int button = 0; button < kButtons; ++button) {
        // A tap inside one frame brings both edges at once: the press comes first.
        if (input.getMouseButtonDown(button)) press(button, hit, at);
        if (input.getMouseButtonUp(button)) release(button, hit, at);
    }
}

void EventSystem::press(int button, const std::optional<PointerHit>& hit, Vec2 at) {
    Handle<SceneObject> target(handlerOf(hit));
    // Recorded even when the target has no component to react, so the release can still be matched
    // to it.
    pressed_[button] = target;
    // Not cleared on release, which is why pressedOnInterface() still answers for a press that has
    // just ended.
    pressedOnCanvas_[button] = hit && hit->onCanvas;
    // Set before the hooks run, so a handler reading the selection sees what was just pressed.
    if (button == 0) selected_ = hit && hit->onCanvas ? target : Handle<SceneObject>();
    const PointerEvent event{at, button};
    toBehaviours(target, [&](Behaviour& b) { b.onPointerDown(event); });
    if (button == 0) toBindings(target, [&](PointerBindings& p) { p.down.invoke(where(p, "down")); });
}

void EventSystem::release(int button, const std::optional<PointerHit>& hit, Vec2 at) {
    // Taken out before the hooks, so pressed() is already null inside onPointerUp. An empty or
    // dead target ends the release with no events.
    Handle<SceneObject> target = std::exchange(pressed_[button], Handle<SceneObject>());
    if (!target) return;
    const PointerEvent event{at, button};
    toBehaviours(target, [&](Behaviour& b) { b.onPointerUp(event); });
    if (button == 0) toBindings(target, [&](PointerBindings& p) { p.up.invoke(where(p, "up")); });
    // Compares handlers and not hit elements: pressing a Button's icon and releasing on its label
    // is a click, as both lead to the Button. The handler is worked out again after the up hooks,
    // so a control they disabled may no longer match.
    if (!target || !target.refersTo(handlerOf(hit))) return;
    toBehaviours(target, [&](Behaviour& b) { b.onPointerClick(event); });
    if (button != 0) return;
    if (SceneObject* o = target.get())
        if (Button* b = liveComponent<Button>(*o)) b->click();
    // Resolved again because the button's click may have destroyed the object. One with both a
    // live Button and a live Toggle gets both reactions, the Button first.
    if (SceneObject* o = target.get())
        if (Toggle* t = liveComponent<Toggle>(*o)) t->toggle();
}

} // namespace ip
