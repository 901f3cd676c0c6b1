/*
 * Builds InputEvent values, one factory for each kind. A factory sets the kind and the fields that
 * kind uses and leaves the rest at their defaults; since equality compares every field, this keeps
 * unused fields from making two like events differ.
 */
#include "engine/input/InputEvent.h"

#include <optional>
#include <utility>

#include "engine/math/Math.h"

namespace ip {

InputEvent InputEvent::ofKey(Key key, bool down) {
    InputEvent e;
    e.kind = Kind::Key;
    e.key = key;
    e.down = down;
    return e;
}

InputEvent InputEvent::ofPointerButton(int button, bool down) {
    InputEvent e;
    e.kind = Kind::PointerButton;
    e.pointerButton = button;
    e.down = down;
    return e;
}

InputEvent InputEvent::ofPointerPosition(glm::vec2 screenPixels) {
    InputEvent e;
    e.kind = Kind::PointerPosition;
    e.point = screenPixels;
    return e;
}

// Shares `point` with pointer positions, so a reader must check `kind` to tell a movement from a
// place.
InputEvent InputEvent::ofMouseMotion(glm::vec2 delta) {
    InputEvent e;
    e.kind = Kind::MouseMotion;
    e.point = delta;
    return e;
}

InputEvent InputEvent::ofAxis(std::string name, std::optional<float> value) {
    InputEvent e;
    e.kind = Kind::Axis;
    e.name = std::move(name);
    e.value = value;
    return e;
}

InputEvent InputEvent::ofButton(std::string name, bool down) {
    InputEvent e;
    e.kind = Kind::Button;
    e.name = std::move(name);
    e.down = down;
    return e;
}

InputEvent InputEvent::ofScroll(float amount) {
    InputEvent e;
    e.kind = Kind::Scroll;
    e.scroll = amount;
    return e;
}

} // namespace ip
