/*
 * Turns intentions such as pressing an object, holding a point or setting an axis into virtual
 * input events spread over frames, and finds where on screen an object can be pressed. Pointer 0
 * moves and presses go through one queue guarded by pointerFreeAt_; what is not due this frame
 * waits in pending_. Keys, axes and tapButton feed at once, outside that queue. Finding a point
 * relies on UI raycasts, so that a covered element is not pressed through whatever lies over it.
 */
#include "app/PilotSupport.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <functional>
#include <optional>

namespace ip::app {

using namespace pilot;

// --- the interface ---------------------------------------------------------------------------

bool Pilot::canTap() const {
    return sceneFrames_ >= kFirstLook && frame_ >= lastTap_ + kTapGap && frame_ >= pointerFreeAt_ &&
           !holding_;
}

// Pointer 0 feeds are queued in order: each one lands after the last one already planned.
void Pilot::pointerFeed(std::uint64_t at, std::function<void(VirtualInput&)> feed) {
    // At most one queued feed lands per frame: a request for frame 100 while pointerFreeAt_ is 102
    // moves to 102, and the next free frame becomes 103.
    at = std::max(at, pointerFreeAt_);
    pointerFreeAt_ = at + 1;
    if (at == frame_)
        feed(*input_);
    else
        pending_.push_back({at, std::move(feed)});
}

// With a free pointer at frame 100, the move lands at 100, the press at 101 and the release at
// 103. If a hold had to be released first, that takes frame 100 and the move and press shift to
// 101 and 102.
void Pilot::tap(Vec2 at) {
    releasePointer();
    pointerFeed(frame_, [at](VirtualInput& in) { in.feedPointerPosition(at); });
    pointerFeed(frame_ + 1, [](VirtualInput& in) { in.feedPointerButton(0, true); });
    pointerFeed(frame_ + 3, [](VirtualInput& in) { in.feedPointerButton(0, false); });
    lastTap_ = frame_;
}

// Returns false only when the label's retries are used up or no pressable point exists. Tries are
// counted per label, not per object, and waiting for canTap() costs none.
bool Pilot::tapObject(SceneObject& target, const std::string& label, int retries) {
    if (!canTap()) return true; // still busy with the last press; the target stays the plan
    int& count = taps_[label];
    if (count >= retries) return false;
    std::optional<Vec2> at = screenPointOf(target);
    if (!at) return false;
    ++count;
    tap(*at);
    return true;
}

// Safe to call each frame: once held, only a changed position is fed, so the button is not pressed
// again.
void Pilot::holdPointer(Vec2 at) {
    if (pointerHeld_) {
        if (at != heldAt_) pointerFeed(frame_, [at](VirtualInput& in) { in.feedPointerPosition(at); });
        heldAt_ = at;
        return;
    }
    pointerFeed(frame_, [at](VirtualInput& in) { in.feedPointerPosition(at); });
    pointerFeed(frame_ + 1, [](VirtualInput& in) { in.feedPointerButton(0, true); });
    heldAt_ = at;
    pointerHeld_ = true;
}

void Pilot::releasePointer() {
    if (!pointerHeld_) return;
    // Queued rather than fed directly, so the release cannot overtake a press still planned for
    // the next frame.
    pointerFeed(frame_, [](VirtualInput& in) { in.feedPointerButton(0, false); });
    pointerHeld_ = false;
}

// The press goes out now and the release two frames later; keysHeld_ is not updated, so setKey()
// does not know of this press.
void Pilot::tapKey(Key key) {
    input_->feedKey(key, true);
    pending_.push_back({frame_ + 2, [key](VirtualInput& in) { in.feedKey(key, false); }});
}

void Pilot::tapButton(int button) {
    input_->feedPointerButton(button, true);
    pending_.push_back({frame_ + 2, [button](VirtualInput& in) { in.feedPointerButton(button, false); }});
}

void Pilot::setAxis(const char* axis, float value) {
    auto it = axes_.find(std::string_view(axis));
    if (it == axes_.end()) it = axes_.emplace(axis, 0.0f).first;
    float& was = it->second;
    // Compared with the last value fed, not the last one asked for, so slow drift still gets
    // through: from 0, 0.0006 is skipped but 0.0012 is fed.
    if (std::abs(was - value) < 1e-3f) return;
    was = value;
    input_->feedAxis(axis, value);
}

void Pilot::setKey(Key key, bool down) {
    // Only changes of state are fed; repeating the same state does nothing.
    if (down == keysHeld_.contains(key)) return;
    if (down)
        keysHeld_.insert(key);
    else
        keysHeld_.erase(key);
    input_->feedKey(key, down);
}

std::optional<Vec2> Pilot::screenPointOf(SceneObject& target) const {
    UiService* ui = world_.service<UiService>();
    // A point counts when the control under it is the target, or when no control is there and the
    // target itself is hit.
    auto lands = [&](Vec2 p) {
        if (!ui) return true;
        std::optional<PointerHit> hit = ui->events().raycast(p);
        if (!hit) return false;
        const SceneObject* control = controlFor(hit->object.get());
        return control == &target || (!control && hit->object.get() == &target);
    };
    std::vector<Vec2> tries;
    if (liveOn<RectTransform>(target) || target.getComponentInParent<Canvas>()) {
        Rect r;
        if (auto* rect = target.getComponent<RectTransform>())
            r = rect->screenRect();
        else
            r = uiRectOf(target);
        if (r.width <= 0 || r.height <= 0) return std::nullopt;
        // The middle first, then a grid across the element (a label or an icon may cover the middle).
        tries.push_back({r.x + r.width / 2, r.y + r.height / 2});
        // Inner fractions come before the edges; a 200 by 100 element at the origin is tried at
        // (100, 50), then (60, 30).
        for (float fy : {0.3f, 0.5f, 0.7f, 0.15f, 0.85f})
            for (float fx : {0.3f, 0.5f, 0.7f, 0.15f, 0.85f})
                tries.push_back({r.x + r.width * fx, r.y + r.height * fy});
    } else {
        Camera* cam = Camera::main(world_);
        if (!cam) return std::nullopt;
        std::vector<Vec3> points;
        for (Collider* c : target.getComponentsInChildren<Collider>())
            points.push_back(c->bounds().center);
        if (points.empty()) points.push_back(target.transform().position());
        for (Vec3 p : points) {
            Vec3 s = cam->worldToScreenPoint(p);
            // Points behind the camera are dropped, since their projected x and y mean nothing.
            if (s.z > 0) tries.push_back({s.x, s.y});
        }
    }
    const glm::ivec2 screen = world_.device().screenSize();
    for (Vec2 p : tries) {
        if (p.x < 0 || p.y < 0 || p.x >= static_cast<float>(screen.x) || p.y >= static_cast<float>(screen.y))
            continue;
        if (lands(p)) return p;
    }
    return std::nullopt;
}

bool Pilot::isHarmless(Vec2 at) const {
    UiService* ui = world_.service<UiService>();
    if (!ui) return true;
    std::optional<PointerHit> hit = ui->events().raycast(at);
    return !hit || !controlFor(hit->object.get());
}

// Keeps one spot as long as it stays harmless, testing it again only after 30 frames. If every
// candidate is over a control, the first one is returned anyway, so callers get a point in any
// case.
Vec2 Pilot::harmlessSpot() {
    if (safeSpot_ && frame_ < safeSpotChecked_ + 30) return *safeSpot_;
    safeSpotChecked_ = frame_;
    const glm::ivec2 screen = world_.device().screenSize();
    const float w = static_cast<float>(screen.x), h = static_cast<float>(screen.y);
    if (safeSpot_ && isHarmless(*safeSpot_)) return *safeSpot_;
    for (float fy : {0.62f, 0.75f, 0.5f, 0.88f, 0.4f})
        for (float fx : {0.5f, 0.4f, 0.6f, 0.3f, 0.7f, 0.2f, 0.8f})
            if (Vec2 p{w * fx, h * fy}; isHarmless(p)) return *(safeSpot_ = p);
    return *(safeSpot_ = Vec2{w * 0.5f, h * 0.62f});
}

// An object carrying several matching components is listed once for each, buttons first, then
// pointer bindings, then toggles.
std::vector<SceneObject*> Pilot::controlsCalling(const std::string& operation,
                                                 const std::string& type) const {
    std::vector<SceneObject*> out;
    for (Button* b : world_.findObjectsOfType<Button>())
        if (b->enabled() && b->interactable && bindingCalls(b->onClick, operation, type))
            out.push_back(&b->object());
    for (PointerBindings* p : world_.findObjectsOfType<PointerBindings>())
        if (p->enabled() && (bindingCalls(p->down, operation, type) || bindingCalls(p->up, operation, type)))
            out.push_back(&p->object());
    for (Toggle* t : world_.findObjectsOfType<Toggle>())
        if (t->enabled() && bindingCalls(t->onValueChanged, operation, type)) out.push_back(&t->object());
    return out;
}

} // namespace ip::app
