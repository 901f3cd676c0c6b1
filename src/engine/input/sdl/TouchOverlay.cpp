/*
 * Lets fingers and the left mouse button work an on-screen stick and round buttons, and queues the
 * result for poll(). Each press gets its own holder number and keeps the control it began on;
 * pressAt(), moveTo() and liftAt() carry it from start to end for both kinds of input. Control 0
 * is the stick and button i is control i + 1, in layout() as in a press. A finger on no control
 * acts as pointer button 0 or, with look-by-drag on, as mouse motion. Hiding the controls or
 * replacing the layout drops all presses through letGo().
 */
#include "engine/input/sdl/TouchOverlay.h"

#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"

#include <optional>

namespace ip {

namespace {

// The stick's own W/A/S/D holds; fingers and the mouse count from 1.
constexpr FeedQueue::Holder kStickKeys = 0;

} // namespace

TouchLayout TouchOverlay::builtInLayout() {
    auto button = [](const char* label, DevicePress press, Vec2 at, float radius, Color color) {
        return TouchButtonDef{label, press, at, radius, color};
    };
    TouchLayout l;
    l.buttons = {button("Fire", {true, Key::Space, 0}, {0.15f, 0.15f}, 0.10f, {0.9f, 0.3f, 0.25f, 1}),
                 button("Missile", {true, Key::Space, 1}, {0.12f, 0.38f}, 0.07f, {0.95f, 0.6f, 0.2f, 1}),
                 button("Jump", {false, Key::Space, 0}, {0.37f, 0.10f}, 0.07f, {0.3f, 0.85f, 0.4f, 1}),
                 button("Target", {false, Key::F, 0}, {0.32f, 0.31f}, 0.055f, {0.3f, 0.6f, 0.95f, 1}),
                 button("Back", {false, Key::Escape, 0}, {0.10f, 0.56f}, 0.045f, {0.8f, 0.8f, 0.8f, 1})};
    return l;
}

namespace {

// The knob's share of the stick's radius.
constexpr float kKnobShare = 0.055f / 0.14f;

// A pressed control is brighter and more opaque. The colour's own alpha is not used: red 0.5 at
// rest becomes 0.3 with alpha 0.4.
Color shade(Color c, bool pressed) {
    const float light = pressed ? 1.0f : 0.6f;
    return {c.r * light, c.g * light, c.b * light, pressed ? 0.75f : 0.4f};
}

} // namespace

TouchOverlay::TouchOverlay(ScreenSizesFn sizes, StickSettings stick)
    : sizes_(std::move(sizes)), layout_(builtInLayout()), stick_(kStickKeys, stick) {}

void TouchOverlay::setLayout(TouchLayout layout) {
    // Must come before the new layout: presses keep control indices, which would point at other
    // buttons or past the end afterwards.
    letGo();
    layout_ = std::move(layout);
}

void TouchOverlay::setLookByDrag(bool on) {
    if (on == lookByDrag_) return;
    lookByDrag_ = on;
    // A finger that was the pointer lets go of button 0 rather than holding it into the look.
    for (auto& [key, press] : fingers_)
        if (!press.control) queue_.releaseHolder(press.holder);
}

IVec2 TouchOverlay::drawable() const {
    return sizes_ ? sizes_().drawable : IVec2(0);
}

// Layout numbers are shares of the shorter screen side, with buttons measured from the right edge
// and the stick from the left. On 1920 x 1080 the built-in Fire button at (0.15, 0.15) with radius
// 0.10 is centred on (1758, 162) with radius 108.
std::vector<TouchOverlay::Area> TouchOverlay::layout() const {
    const Vec2 screen(drawable());
    const float unit = std::min(screen.x, screen.y);
    std::vector<Area> areas;
    areas.reserve(layout_.buttons.size() + 1);
    areas.push_back({std::string(kStick), layout_.stickAt * unit, layout_.stickRadius * unit});
    for (const auto& button : layout_.buttons)
        areas.push_back(
            {button.label, {screen.x - button.at.x * unit, button.at.y * unit}, button.radius * unit});
    return areas;
}

TouchOverlay::Area TouchOverlay::area(std::string_view label) const {
    for (auto& a : layout())
        if (a.label == label) return a;
    return {};
}

// The first hit wins, so where areas overlap the stick comes before the buttons, and they go in
// layout order. Areas without a radius are passed over, or a screen of size 0 would be hit at its
// corner.
std::optional<int> TouchOverlay::controlAt(Vec2 point) const {
    const auto areas = layout();
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (areas[i].radius > 0 && glm::distance(point, areas[i].centre) <= areas[i].radius)
            return static_cast<int>(i);
    return std::nullopt;
}

bool TouchOverlay::pressed(std::string_view label) const {
    const auto areas = layout();
    // Compares labels, not indices, so buttons sharing a label show as pressed together.
    auto holds = [&](const Press& p) {
        return p.control && areas[static_cast<std::size_t>(*p.control)].label == label;
    };
    if (mouse_ && holds(*mouse_)) return true;
    for (const auto& [key, press] : fingers_)
        if (holds(press)) return true;
    return false;
}

void TouchOverlay::setEnabled(bool on) {
    if (on == enabled_) return;
    const bool was = shown();
    enabled_ = on;
    // Presses are dropped only when this change takes the controls off the screen.
    if (was && !shown()) letGo();
}

void TouchOverlay::setWanted(bool wanted) {
    if (wanted == wanted_) return;
    const bool was = shown();
    wanted_ = wanted;
    if (was && !shown()) letGo();
}

// Ends every press at once. Later motion or lift events of the forgotten fingers find no entry and
// do nothing.
void TouchOverlay::letGo() {
    fingers_.clear();
    mouse_.reset();
    stickHolder_.reset();
    // Centring the stick also clears its own record of held keys. With releaseAll() alone it would
    // believe them still down and not press them again at the next push.
    stick_.set(Vec2(0), queue_);
    queue_.releaseAll();
}

void TouchOverlay::steer(Vec2 point) {
    const Area base = layout().front();
    // The offset in units of the radius: 60 pixels right of the centre with radius 100 gives (0.6,
    // 0), enough to press D by default. Offsets beyond the rim are shortened by the stick.
    stick_.set(base.radius > 0 ? (point - base.centre) / base.radius : Vec2(0), queue_);
}

// Starts a press and returns whether it landed on a control. pointerWhenFree is true for fingers
// and false for the mouse, whose presses on free space are left unclaimed by returning false.
bool TouchOverlay::pressAt(Press& press, Vec2 point, bool pointerWhenFree) {
    // Off screen, the controls are not there to press: every finger is a pointer.
    press.control = shown() ? controlAt(point) : std::nullopt;
    press.last = point;
    if (!press.control) {
        if (pointerWhenFree && !lookByDrag_) {
            queue_.push(InputEvent::ofPointerPosition(point));
            queue_.hold(ControlOutput::ofPointerButton(0), press.holder, true);
        }
        return false;
    }
    if (*press.control == 0) {
        // The newest finger on the stick steers it.
        stickHolder_ = press.holder;
        steer(point);
    } else {
        // Control 0 is the stick, so button indices are one lower than control indices.
        queue_.hold(ControlOutput::of(layout_.buttons[static_cast<std::size_t>(*press.control - 1)].press),
                    press.holder, true);
    }
    return true;
}

void TouchOverlay::moveTo(Press& press, Vec2 point, bool pointerWhenFree) {
    // A press stays with the control it began on. An older finger on the stick no longer steers,
    // and a finger sliding off a button keeps holding it.
    if (press.control == 0 && stickHolder_ == press.holder) {
        steer(point);
    } else if (!press.control && pointerWhenFree) {
        if (lookByDrag_)
            queue_.push(InputEvent::ofMouseMotion(point - press.last));
        else
            queue_.push(InputEvent::ofPointerPosition(point));
    }
    press.last = point;
}

void TouchOverlay::liftAt(const Press& press, Vec2 point, bool pointerWhenFree) {
    if (press.control == 0) {
        // Only the steering finger centres the stick; lifting an older one leaves the newer in
        // charge.
        if (stickHolder_ == press.holder) {
            stickHolder_.reset();
            stick_.set(Vec2(0), queue_);
        }
        return;
    }
    if (!press.control && pointerWhenFree && !lookByDrag_) queue_.push(InputEvent::ofPointerPosition(point));
    queue_.releaseHolder(press.holder);
}

bool TouchOverlay::fingerEvent(const SDL_Event& event) {
    // Touches SDL makes up from the mouse: the mouse is read directly.
    if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
    // Comes before the press is placed, so the very touch that enables the overlay can already
    // land on a control.
    setEnabled(true);
    const Vec2 point = fingerToScreen({event.tfinger.x, event.tfinger.y}, drawable());
    const FingerKey key{event.tfinger.touchId, event.tfinger.fingerId};
    auto it = fingers_.find(key);
    switch (event.type) {
    case SDL_FINGERDOWN: {
        if (it != fingers_.end()) {
            // A finger reported down twice: its first press missed its release.
            liftAt(it->second, point, true);
            fingers_.erase(it);
        }
        // A fresh number for each press keeps two fingers on one button apart: the button goes up
        // when the second of them lifts.
        Press press{nextHolder_++, std::nullopt};
        const bool consumed = pressAt(press, point, true);
        fingers_[key] = press;
        return consumed;
    }
    case SDL_FINGERMOTION:
        if (it == fingers_.end()) return false;
        moveTo(it->second, point, true);
        return it->second.control.has_value();
    default: {
        if (it == fingers_.end()) return false;
        // Copied because erasing the entry destroys the original, which is still needed below.
        const Press press = it->second;
        fingers_.erase(it);
        liftAt(press, point, true);
        return press.control.has_value();
    }
    }
}

bool TouchOverlay::mouseEvent(const SDL_Event& event) {
    Uint32 which = 0;
    Vec2 windowPoint;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        which = event.motion.which;
        windowPoint = {event.motion.x, event.motion.y};
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) return false;
        which = event.button.which;
        windowPoint = {event.button.x, event.button.y};
        break;
    default:
        return false;
    }
    // Mouse events SDL makes up from touches: the fingers are read directly.
    if (!shown() || which == SDL_TOUCH_MOUSEID) return false;
    const Vec2 point = windowToScreen(windowPoint, sizes_ ? sizes_() : ScreenSizes{});

    if (event.type == SDL_MOUSEBUTTONDOWN) {
        // A second press without a release in between ends the first, so its control does not stay
        // held.
        if (mouse_) liftAt(*mouse_, point, false);
        Press press{nextHolder_++, std::nullopt};
        if (!pressAt(press, point, false)) {
            mouse_.reset();
            return false;
        }
        mouse_ = press;
        return true;
    }
    // Motion and release are claimed only while the mouse holds a control; otherwise they are left
    // to the caller.
    if (!mouse_) return false;
    if (event.type == SDL_MOUSEMOTION) {
        moveTo(*mouse_, point, false);
        return true;
    }
    liftAt(*mouse_, point, false);
    mouse_.reset();
    return true;
}

bool TouchOverlay::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        return fingerEvent(event);
    default:
        return mouseEvent(event);
    }
}

void TouchOverlay::poll(VirtualInput& input, std::uint64_t) {
    // The axes are queued before the queue is emptied, so they arrive in this poll and not the
    // next.
    stick_.flushAxes(queue_);
    queue_.feedTo(input);
}

std::vector<OverlayShape> TouchOverlay::shapes() const {
    std::vector<OverlayShape> shapes;
    if (!shown()) return shapes;
    const auto areas = layout();
    const bool steering = stickHolder_.has_value();
    const Color stickColor{1, 1, 1, 1};
    shapes.push_back(
        {OverlayShape::Kind::Ring, areas[0].centre, areas[0].radius, shade(stickColor, steering), ""});
    // The knob follows the raw stick, so it moves inside the dead zone too. The raw length is at
    // most 1, which keeps the knob's centre within the ring.
    shapes.push_back({OverlayShape::Kind::Disc, areas[0].centre + stick_.raw() * areas[0].radius,
                      areas[0].radius * kKnobShare, shade(stickColor, steering), ""});
    for (std::size_t i = 0; i < layout_.buttons.size(); ++i) {
        const TouchButtonDef& button = layout_.buttons[i];
        // Skips the stick, which is the first area.
        const Area& a = areas[i + 1];
        shapes.push_back({OverlayShape::Kind::Disc, a.centre, a.radius,
                          shade(button.color, pressed(button.label)), button.label});
    }
    return shapes;
}

} // namespace ip
