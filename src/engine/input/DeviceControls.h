// DeviceControls: what the gamepad's buttons and the touch overlay's buttons press, as data from
// the "controls" section of settings.json, for all scenes and per scene:
//   {"gamepad": {"A": {"key": "Space"}, "RightTrigger": {"pointer": 0}, ...},
//    "touch": {"lookByDrag": false, "stick": {"at": [0.2, 0.2], "radius": 0.14},
//              "buttons": [{"label": "Fire", "pointer": 0, "at": [0.15, 0.15], "radius": 0.1,
//                           "color": [0.9, 0.3, 0.25]}, ...]},
//    "scenes": {"7": {"gamepad": {...}, "touch": {...}}}}
// A scene's own gamepad map or touch layout replaces the general one whole. A touch button sits at
// `at` from the bottom-right corner, in units of the screen's smaller side, like its radius; the
// stick sits at its `at` from the bottom-left corner (so a layout can keep both clear of a scene's
// heads-up display). With
// `lookByDrag`, a finger away from the controls turns the view (mouse motion) while the cursor is
// locked, instead of acting as the pointer.
#pragma once

#include "engine/input/Key.h"
#include "engine/math/Math.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ip {

// A key or a pointer button, held while the control is.
struct DevicePress {
    bool pointer = false;
    Key key = Key::Space;
    int button = 0;
};

struct TouchButtonDef {
    std::string label;
    DevicePress press;
    Vec2 at{0};
    float radius = 0.05f;
    Color color{0.8f, 0.8f, 0.8f, 1};
};

struct TouchLayout {
    std::vector<TouchButtonDef> buttons;
    bool lookByDrag = false;
    Vec2 stickAt{0.2f, 0.2f}; // from the bottom-left corner
    float stickRadius = 0.14f;
};

// Gamepad inputs by name: the face buttons A, B, X, Y, Back, Start, LeftStick, RightStick,
// LeftShoulder, RightShoulder, DPadUp, DPadDown, DPadLeft, DPadRight, and LeftTrigger, RightTrigger.
using GamepadMap = std::map<std::string, DevicePress, std::less<>>;

struct DeviceControls {
    std::optional<GamepadMap> gamepad;
    std::optional<TouchLayout> touch;
};

struct DeviceProfiles {
    DeviceControls all;
    std::map<int, DeviceControls> scenes;
    // What a scene uses: its own map and layout where it has them, else the general ones.
    DeviceControls forScene(int scene) const;
};

// The names a gamepad map may use, in SDL's button order, then the two triggers.
const std::vector<std::string>& gamepadInputNames();

// On error `out` is unchanged and `error` names the place ("/scenes/7/touch/buttons/2: ...").
bool parseDeviceProfiles(const nlohmann::json& controls, DeviceProfiles& out, std::string& error);

} // namespace ip
