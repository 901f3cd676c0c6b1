// InputEvent: one raw input fed to the virtual-input layer. Sources feed them, the layer applies
// them at the start of a frame, and timelines and recordings store them one per line.
#pragma once

#include "engine/input/Key.h"
#include "engine/math/Math.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>

namespace ip {

struct InputEvent {
    enum class Kind { Key, PointerButton, PointerPosition, MouseMotion, Axis, Button, Scroll };

    Kind kind = Kind::Key;
    Key key = Key::A;
    int pointerButton = 0;
    bool down = false;
    // Pointer position (screen pixels, origin bottom-left, y up) or mouse motion in the same axes.
    glm::vec2 point{0};
    float scroll = 0;
    // Axis or virtual button name.
    std::string name;
    // Axis value; empty clears the direct value.
    std::optional<float> value;

    static InputEvent ofKey(Key key, bool down);
    static InputEvent ofPointerButton(int button, bool down);
    static InputEvent ofPointerPosition(glm::vec2 screenPixels);
    static InputEvent ofMouseMotion(glm::vec2 delta);
    static InputEvent ofAxis(std::string name, std::optional<float> value);
    static InputEvent ofButton(std::string name, bool down);
    static InputEvent ofScroll(float amount);

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

} // namespace ip
