/*
 * Turns raw input events into per-frame state that game code can query. Feeds only join a queue.
 * Once per frame beginFrame polls the sources, drops the last frame's edges and motion, applies
 * the queue in order and then derives the named buttons from keys, pointer buttons and direct
 * feeds. Axes are not stored but worked out from that state on each read. The JSON bindings that
 * name axes and buttons are parsed here too, and replace the old ones only when the whole input is
 * valid.
 */
#include "engine/input/VirtualInput.h"

#include "engine/core/Log.h"
#include "engine/input/Timeline.h"
#include "engine/math/Math.h"
#include "engine/scene/JsonDoc.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <memory>
#include <optional>
#include <utility>

namespace ip {

InputSource::~InputSource() = default;

namespace {

using nlohmann::json;

// The base that loadBindings layers user input over. With sensitivity 0.1, a motion of 20 reads as
// 2 while the look sensitivity is 1.
constexpr std::string_view kDefaultBindings = R"({
  "axes": {
    "Horizontal": {"positive": ["D", "RightArrow"], "negative": ["A", "LeftArrow"]},
    "Vertical": {"positive": ["W", "UpArrow"], "negative": ["S", "DownArrow"]},
    "Mouse X": {"mouse": "x", "sensitivity": 0.1},
    "Mouse Y": {"mouse": "y", "sensitivity": 0.1}
  },
  "buttons": {
    "Fire1": {"keys": ["LeftControl"], "pointer": [0]},
    "Fire2": {"keys": ["LeftAlt"], "pointer": [1]}
  }
})";

// Returns false in every case, so a parser can set the message and fail in one return statement.
bool bindingError(std::string& error, std::string_view binding, std::string_view what) {
    error = "input binding \"" + std::string(binding) + "\": " + std::string(what);
    return false;
}

// The list replaces what `out` held. An empty list is accepted and binds nothing; a failure part
// way leaves the keys read so far in `out`.
bool parseKeys(const json& list, std::string_view binding, std::string_view field, std::vector<Key>& out,
               std::string& error) {
    std::string where = "\"" + std::string(field) + "\"";
    if (!list.is_array()) return bindingError(error, binding, where + " must be a list of key names");
    out.clear();
    for (const auto& item : list) {
        if (!item.is_string()) return bindingError(error, binding, where + " must be a list of key names");
        const auto& name = item.get_ref<const std::string&>();
        auto key = keyFromName(name);
        if (!key) return bindingError(error, binding, "unknown key \"" + name + "\" in " + where);
        out.push_back(*key);
    }
    return true;
}

} // namespace

// Edges come only from a change, so a repeated press while held sets nothing. A press and release
// within one frame leave held false with both down and up set, so a quick tap is still seen.
void VirtualInput::Edges::apply(bool pressed) {
    if (pressed && !held) down = true;
    if (!pressed && held) up = true;
    held = pressed;
}

VirtualInput::VirtualInput() {
    std::string error, at;
    parseBindings(defaultBindings(), bindings_, error, at);
}

VirtualInput::~VirtualInput() = default;

json VirtualInput::defaultBindings() {
    return json::parse(kDefaultBindings);
}

// Adds to `out` by name and leaves other names alone; null input adds nothing and succeeds. A
// failure can leave `out` partly changed, so untrusted input must go into a scratch Bindings, as
// loadBindings does. `at` follows the entry being parsed, and so points at the culprit on failure.
bool VirtualInput::parseBindings(const json& input, Bindings& out, std::string& error, std::string& at) {
    at.clear();
    if (input.is_null()) return true;
    if (!input.is_object()) {
        error = "input: expected an object with \"axes\" and \"buttons\"";
        return false;
    }
    // Both sections are checked for name and shape first, so the loops below can walk them as
    // objects.
    for (const auto& [section, body] : input.items()) {
        at = "/" + section;
        if (section != "axes" && section != "buttons") {
            error = "input: unknown section \"" + section + "\" (expected \"axes\" or \"buttons\")";
            return false;
        }
        if (!body.is_object()) {
            error = "input: \"" + section + "\" must be an object of named bindings";
            return false;
        }
    }

    if (auto axes = input.find("axes"); axes != input.end()) {
        for (const auto& [name, body] : axes->items()) {
            at = "/axes/" + pointerKey(name);
            if (!body.is_object()) return bindingError(error, name, "must be an object");
            // Each entry starts blank and replaces a default of the same name whole. Giving
            // "Horizontal" only "positive": ["D"] therefore also drops A and LeftArrow from its
            // negative side.
            AxisBinding axis;
            bool keyFields = false;
            bool sensitivityGiven = false;
            for (const auto& [field, value] : body.items()) {
                if (field == "positive" || field == "negative") {
                    if (!parseKeys(value, name, field, field == "positive" ? axis.positive : axis.negative,
                                   error))
                        return false;
                    keyFields = true;
                } else if (field == "mouse") {
                    // A value that is not a string becomes empty text and ends in the error branch
                    // below.
                    std::string which = value.is_string() ? value.get<std::string>() : "";
                    if (which == "x")
                        axis.mouse = MouseAxis::X;
                    else if (which == "y")
                        axis.mouse = MouseAxis::Y;
                    else if (which == "scroll")
                        axis.mouse = MouseAxis::Scroll;
                    else
                        return bindingError(error, name, "\"mouse\" must be \"x\", \"y\" or \"scroll\"");
                } else if (field == "sensitivity") {
                    if (!value.is_number() || !std::isfinite(value.get<double>()))
                        return bindingError(error, name, "\"sensitivity\" must be a number");
                    axis.sensitivity = value.get<float>();
                    sensitivityGiven = true;
                } else {
                    return bindingError(error, name, "unknown field \"" + field + "\"");
                }
            }
            // These checks wait until every field is read, because they depend on combinations and
            // fields may come in any order.
            if (axis.mouse && keyFields)
                return bindingError(error, name,
                                    "give keys (\"positive\"/\"negative\") or \"mouse\", not both");
            if (!axis.mouse && !keyFields)
                return bindingError(error, name, "needs \"positive\"/\"negative\" keys or \"mouse\"");
            if (sensitivityGiven && !axis.mouse)
                return bindingError(error, name, "\"sensitivity\" applies to mouse axes only");
            out.axes[name] = std::move(axis);
        }
    }

    if (auto buttons = input.find("buttons"); buttons != input.end()) {
        for (const auto& [name, body] : buttons->items()) {
            at = "/buttons/" + pointerKey(name);
            if (!body.is_object()) return bindingError(error, name, "must be an object");
            ButtonBinding button;
            for (const auto& [field, value] : body.items()) {
                if (field == "keys") {
                    if (!parseKeys(value, name, field, button.keys, error)) return false;
                } else if (field == "pointer") {
                    const std::string what = "\"pointer\" must be a list of pointer buttons 0 to " +
                                             std::to_string(kPointerButtons - 1);
                    if (!value.is_array()) return bindingError(error, name, what);
                    for (const auto& item : value) {
                        // The range is tested on the 64-bit value before narrowing to int;
                        // otherwise 4294967296 could shrink to 0 and pass as the left button.
                        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 ||
                            item.get<std::int64_t>() >= kPointerButtons)
                            return bindingError(error, name, what);
                        button.pointer.push_back(item.get<int>());
                    }
                } else {
                    return bindingError(error, name, "unknown field \"" + field + "\"");
                }
            }
            // An entry with no fields is valid: "Fire1": {} takes the default key and pointer
            // button away, leaving only direct feeds to press it.
            out.buttons[name] = std::move(button);
        }
    }
    at.clear();
    return true;
}

// Starts from the defaults, not from the current bindings, so names from an earlier load do not
// linger and null input restores the defaults. Axis reads use the new bindings at once, while
// named buttons follow at the next beginFrame.
void VirtualInput::loadBindings(const json& input, std::string& error, std::string* at) {
    error.clear();
    Bindings next;
    std::string where;
    parseBindings(defaultBindings(), next, error, where);
    if (parseBindings(input, next, error, where)) bindings_ = std::move(next);
    if (at) *at = error.empty() ? std::string() : where;
}

void VirtualInput::feedKey(Key key, bool down) {
    feed(InputEvent::ofKey(key, down));
}
void VirtualInput::feedPointerButton(int button, bool down) {
    feed(InputEvent::ofPointerButton(button, down));
}
void VirtualInput::feedPointerPosition(glm::vec2 screenPixels) {
    feed(InputEvent::ofPointerPosition(screenPixels));
}
void VirtualInput::feedMouseMotion(glm::vec2 delta) {
    feed(InputEvent::ofMouseMotion(delta));
}
void VirtualInput::feedAxis(std::string_view name, std::optional<float> value) {
    feed(InputEvent::ofAxis(std::string(name), value));
}
void VirtualInput::feedButton(std::string_view name, bool down) {
    feed(InputEvent::ofButton(std::string(name), down));
}
void VirtualInput::feedScroll(float amount) {
    feed(InputEvent::ofScroll(amount));
}
void VirtualInput::feed(InputEvent event) {
    pending_.push_back(std::move(event));
}

// Sources are polled first so that what they feed lands in this same frame. A poll must not add or
// clear sources, since this loop is walking the list.
void VirtualInput::beginFrame(std::uint64_t frame) {
    frame_ = frame;
    for (auto& source : sources_)
        source->poll(*this, frame);

    // Only edges, motion and scroll last a single frame. Held states, the pointer position and
    // direct axis values carry over until an event changes them.
    for (auto& key : keys_)
        key.clearEdges();
    for (auto& button : pointerButtons_)
        button.clearEdges();
    for (auto& [name, button] : directButtons_)
        button.clearEdges();
    mouseDelta_ = glm::vec2(0);
    scroll_ = 0;

    // Taking the queue leaves pending_ empty for the next frame. Feeds made between frames come
    // before those from the polls, so when both set the same axis the source's value wins.
    auto events = std::exchange(pending_, {});
    for (const auto& event : events) {
        apply(event);
        if (recorder_) recorder_->record(frame, event);
    }
    // Must follow the whole queue, as it merges the final key, pointer and direct states.
    updateButtons();
}

void VirtualInput::apply(const InputEvent& event) {
    switch (event.kind) {
    case InputEvent::Kind::Key:
        // A negative key value turns into a huge unsigned one, so this single comparison rejects
        // both ends of the range.
        if (static_cast<std::size_t>(event.key) < kKeyCount)
            keys_[static_cast<std::size_t>(event.key)].apply(event.down);
        break;
    case InputEvent::Kind::PointerButton:
        if (event.pointerButton >= 0 && event.pointerButton < kPointerButtons)
            pointerButtons_[event.pointerButton].apply(event.down);
        break;
    case InputEvent::Kind::PointerPosition:
        pointer_ = event.point;
        break;
    case InputEvent::Kind::MouseMotion:
        // Motion adds up within a frame: (3, -2) and then (1, 1) give (4, -1). For the pointer
        // position above, the last event wins.
        mouseDelta_ += event.point;
        break;
    case InputEvent::Kind::Axis:
        // Marks the name as known, so reading it after its value is cleared gives no unknown-axis
        // warning.
        quietAxes_.insert(event.name);
        if (event.value)
            directAxes_[event.name] = *event.value;
        else
            directAxes_.erase(event.name);
        break;
    case InputEvent::Kind::Button:
        // Creates the entry on first use, which lets a name without a binding work as a button. It
        // stays after release, until reset.
        directButtons_[event.name].apply(event.down);
        break;
    case InputEvent::Kind::Scroll:
        scroll_ += event.scroll;
        break;
    }
}

// A virtual button is held while any of its inputs is; it goes down only when it was not held
// before, and up only when nothing holds it any more, so overlapping inputs give one press.
void VirtualInput::updateButtons() {
    // Built beside buttons_, because buttonState must still return the previous frame's held flag
    // while the new one is worked out. A name no longer in either map drops out without an up
    // edge.
    std::map<std::string, Edges, std::less<>> next;
    auto update = [&](const std::string& name, const ButtonBinding* binding) {
        Edges any;
        auto merge = [&any](const Edges& e) {
            any.held = any.held || e.held;
            any.down = any.down || e.down;
            any.up = any.up || e.up;
        };
        if (binding) {
            for (Key key : binding->keys)
                merge(keyState(key));
            for (int button : binding->pointer)
                merge(pointerState(button));
        }
        if (auto direct = directButtons_.find(name); direct != directButtons_.end()) merge(direct->second);
        bool wasHeld = buttonState(name).held;
        // With LeftControl holding Fire1, pressing pointer button 0 gives no second down, and
        // releasing LeftControl then gives no up while the pointer button is held. A tap within
        // one frame gives both edges. A release and new press within one frame, from a held
        // button, give neither.
        next[name] = Edges{any.held, any.down && !wasHeld, any.up && !any.held};
    };
    for (const auto& [name, binding] : bindings_.buttons)
        update(name, &binding);
    // Bound names have already merged their direct state above, so only names without a binding
    // are left.
    for (const auto& [name, direct] : directButtons_)
        if (!next.contains(name)) update(name, nullptr);
    buttons_ = std::move(next);
}

const VirtualInput::Edges& VirtualInput::keyState(Key key) const {
    static const Edges untouched;
    auto index = static_cast<std::size_t>(key);
    return index < kKeyCount ? keys_[index] : untouched;
}

const VirtualInput::Edges& VirtualInput::pointerState(int button) const {
    static const Edges untouched;
    return button >= 0 && button < kPointerButtons ? pointerButtons_[button] : untouched;
}

// The reference points into buttons_ and ends when updateButtons replaces the map, so read it at
// once and don't keep it.
const VirtualInput::Edges& VirtualInput::buttonState(std::string_view name) const {
    static const Edges untouched;
    auto it = buttons_.find(name);
    return it != buttons_.end() ? it->second : untouched;
}

bool VirtualInput::getKey(Key key) const {
    return keyState(key).held;
}
bool VirtualInput::getKeyDown(Key key) const {
    return keyState(key).down;
}
bool VirtualInput::getKeyUp(Key key) const {
    return keyState(key).up;
}
bool VirtualInput::getMouseButton(int button) const {
    return pointerState(button).held;
}
bool VirtualInput::getMouseButtonDown(int button) const {
    return pointerState(button).down;
}
bool VirtualInput::getMouseButtonUp(int button) const {
    return pointerState(button).up;
}
bool VirtualInput::getButton(std::string_view name) const {
    return buttonState(name).held;
}
bool VirtualInput::getButtonDown(std::string_view name) const {
    return buttonState(name).down;
}
bool VirtualInput::getButtonUp(std::string_view name) const {
    return buttonState(name).up;
}

bool VirtualInput::anyHeld(const std::vector<Key>& keys) const {
    for (Key key : keys)
        if (getKey(key)) return true;
    return false;
}

// No smoothing is applied; the result equals getAxisRaw.
float VirtualInput::getAxis(std::string_view name) const {
    return getAxisRaw(name);
}

float VirtualInput::getAxisRaw(std::string_view name) const {
    // A direct value overrides the binding and skips both sensitivities and invertY.
    if (auto direct = directAxes_.find(name); direct != directAxes_.end()) return direct->second;
    auto it = bindings_.axes.find(name);
    if (it == bindings_.axes.end()) {
        // The insert succeeds only the first time, which limits the warning to one per name even
        // when the axis is read every frame.
        if (quietAxes_.emplace(name).second)
            Log::warning("input: unknown axis \"" + std::string(name) + "\" reads 0");
        return 0;
    }
    const AxisBinding& axis = it->second;
    if (axis.mouse) {
        switch (*axis.mouse) {
        case MouseAxis::X:
            // A motion of 20 with axis sensitivity 0.1 and look sensitivity 2 gives 4. Scroll,
            // below, leaves the look settings out.
            return mouseDelta_.x * axis.sensitivity * look_.sensitivity;
        case MouseAxis::Y:
            return mouseDelta_.y * axis.sensitivity * look_.sensitivity * (look_.invertY ? -1.0f : 1.0f);
        case MouseAxis::Scroll:
            return scroll_ * axis.sensitivity;
        }
    }
    // Opposite keys cancel to 0, and two keys on the same side still give 1, not 2. A side without
    // keys counts as not held.
    return (anyHeld(axis.positive) ? 1.0f : 0.0f) - (anyHeld(axis.negative) ? 1.0f : 0.0f);
}

void VirtualInput::addSource(std::unique_ptr<InputSource> source) {
    if (source) sources_.push_back(std::move(source));
}

// Events the sources have already fed stay queued and still apply at the next beginFrame.
void VirtualInput::clearSources() {
    sources_.clear();
}

// Held inputs vanish without up edges, so code waiting for a release won't see one. A key that is
// physically still down reads as released until it is fed as down again, which then counts as a
// new press.
void VirtualInput::reset() {
    keys_ = {};
    pointerButtons_ = {};
    directButtons_.clear();
    buttons_.clear();
    directAxes_.clear();
    pointer_ = mouseDelta_ = glm::vec2(0);
    scroll_ = 0;
    pending_.clear();
}

} // namespace ip
