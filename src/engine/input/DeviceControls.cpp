/*
 * Turns the "controls" JSON into DeviceProfiles and picks the controls that apply to one scene.
 * parseDeviceProfiles reads the general sections through parseControls, then runs it again for
 * each entry under "scenes"; parseControls hands gamepad maps and touch layouts to their own
 * parsers, which share parsePress for what a control presses. Each level extends the `where` path,
 * so a message points at the exact JSON element. Results are built in locals and moved out on
 * success, so a failure deep down leaves the caller's profiles as they were. forScene does the
 * merging later, at lookup time.
 */
#include "engine/input/DeviceControls.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace ip {

namespace {

using Json = nlohmann::json;

// Returns false so that a parser can set the message and give up in a single return statement.
bool fail(std::string& error, const std::string& where, const std::string& what) {
    error = where + ": " + what;
    return false;
}

bool parsePress(const Json& j, const std::string& where, DevicePress& out, std::string& error) {
    if (!j.is_object()) return fail(error, where, "expected {\"key\": name} or {\"pointer\": button}");
    const auto key = j.find("key");
    const auto pointer = j.find("pointer");
    // The two tests are equal when both fields are present or both are missing, so this one
    // comparison rejects either case.
    if ((key != j.end()) == (pointer != j.end()))
        return fail(error, where, "give either \"key\" or \"pointer\"");
    if (key != j.end()) {
        const auto k = key->is_string() ? keyFromName(key->get<std::string>()) : std::nullopt;
        // The replace handler matters because dump() throws on invalid UTF-8 by default, and this
        // value is known to be bad input.
        if (!k)
            return fail(error, where + "/key",
                        "unknown key " + key->dump(-1, ' ', false, Json::error_handler_t::replace));
        out = {false, *k, 0};
        return true;
    }
    if (!pointer->is_number_integer() || pointer->get<int>() < 0 || pointer->get<int>() > 4)
        return fail(error, where + "/pointer", "expected a pointer button 0 to 4");
    // The key slot only fills the aggregate here; `pointer` being true marks `button` as the part
    // that counts.
    out = {true, Key::Space, pointer->get<int>()};
    return true;
}

bool parseGamepad(const Json& j, const std::string& where, GamepadMap& out, std::string& error) {
    if (!j.is_object()) return fail(error, where, "expected an object of gamepad inputs");
    // An empty object is accepted and gives an empty map. In a scene that still counts as a map of
    // its own, so it replaces the general one and leaves no gamepad input bound.
    GamepadMap map;
    const auto& names = gamepadInputNames();
    for (const auto& [name, value] : j.items()) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            return fail(error, where + "/" + name, "unknown gamepad input \"" + name + "\"");
        // map[name] creates the entry that parsePress fills. If that fails, the half-built local
        // map is dropped and `out` stays untouched.
        if (!parsePress(value, where + "/" + name, map[name], error)) return false;
    }
    out = std::move(map);
    return true;
}

// Accepts an array of lo to hi numbers, both ends included. It sets no message, so the caller
// words the error, and `out` may hold part of the list after a failure.
bool parseFloats(const Json& j, std::size_t lo, std::size_t hi, std::vector<float>& out) {
    if (!j.is_array() || j.size() < lo || j.size() > hi) return false;
    out.clear();
    for (const Json& v : j) {
        if (!v.is_number()) return false;
        out.push_back(v.get<float>());
    }
    return true;
}

bool parseButton(const Json& j, const std::string& where, TouchButtonDef& out, std::string& error) {
    if (!j.is_object())
        return fail(error, where, "expected a button {\"label\", \"key\" or \"pointer\", \"at\"}");
    TouchButtonDef b;
    const auto label = j.find("label");
    if (label == j.end() || !label->is_string() || label->get<std::string>().empty())
        return fail(error, where + "/label", "a button needs a label");
    b.label = label->get<std::string>();
    // Gathers just the press fields into an object shaped like a gamepad entry, so parsePress
    // applies the same either-or rule. The button's own path is passed on, giving errors such as
    // "/touch/buttons/2/key".
    Json press = Json::object();
    for (const char* k : {"key", "pointer"})
        if (j.contains(k)) press[k] = j[k];
    if (!parsePress(press, where, b.press, error)) return false;
    std::vector<float> f;
    const auto at = j.find("at");
    if (at == j.end() || !parseFloats(*at, 2, 2, f) || f[0] < 0 || f[1] < 0)
        return fail(error, where + "/at", "expected [x, y] from the bottom-right corner, 0 or more");
    b.at = {f[0], f[1]};
    if (auto r = j.find("radius"); r != j.end()) {
        // Written as !(x > 0) rather than x <= 0 so that a NaN is refused as well. Without a
        // "radius" the default from TouchButtonDef stands.
        if (!r->is_number() || !(r->get<float>() > 0))
            return fail(error, where + "/radius", "expected a size above 0");
        b.radius = r->get<float>();
    }
    if (auto c = j.find("color"); c != j.end()) {
        if (!parseFloats(*c, 3, 4, f))
            return fail(error, where + "/color", "expected [r, g, b] or [r, g, b, a]");
        // Alpha is optional: [0.9, 0.3, 0.25] has three entries and becomes an opaque colour with
        // alpha 1.
        b.color = {f[0], f[1], f[2], f.size() > 3 ? f[3] : 1.0f};
    }
    out = std::move(b);
    return true;
}

// Writes straight into the caller's layout, so a failure can leave it half changed; parseTouch
// passes a local that it then discards. A setting that is absent keeps its default, while an
// unknown one is an error.
bool parseStick(const Json& j, const std::string& where, TouchLayout& layout, std::string& error) {
    if (!j.is_object()) return fail(error, where, "expected {\"at\": [x, y], \"radius\": size}");
    for (const auto& [key, value] : j.items()) {
        std::vector<float> f;
        if (key == "at") {
            if (!parseFloats(value, 2, 2, f) || f[0] < 0 || f[1] < 0)
                return fail(error, where + "/at", "expected [x, y] from the bottom-left corner, 0 or more");
            layout.stickAt = {f[0], f[1]};
        } else if (key == "radius") {
            if (!value.is_number() || !(value.get<float>() > 0))
                return fail(error, where + "/radius", "expected a size above 0");
            layout.stickRadius = value.get<float>();
        } else {
            return fail(error, where + "/" + key, "unknown stick setting \"" + key + "\"");
        }
    }
    return true;
}

bool parseTouch(const Json& j, const std::string& where, TouchLayout& out, std::string& error) {
    if (!j.is_object()) return fail(error, where, "expected {\"buttons\": [...], \"lookByDrag\"}");
    // Starts from the struct defaults, not from the general layout. A scene layout without "stick"
    // therefore gets the stick at 0.2, 0.2 with radius 0.14, whatever the general layout says.
    TouchLayout layout;
    if (auto look = j.find("lookByDrag"); look != j.end()) {
        if (!look->is_boolean()) return fail(error, where + "/lookByDrag", "expected true or false");
        layout.lookByDrag = look->get<bool>();
    }
    if (auto stick = j.find("stick"); stick != j.end())
        if (!parseStick(*stick, where + "/stick", layout, error)) return false;
    const auto buttons = j.find("buttons");
    // The list is required but may be empty, which gives a layout with no buttons.
    if (buttons == j.end() || !buttons->is_array())
        return fail(error, where + "/buttons", "expected a list of buttons");
    for (std::size_t i = 0; i < buttons->size(); ++i) {
        TouchButtonDef b;
        if (!parseButton((*buttons)[i], where + "/buttons/" + std::to_string(i), b, error)) return false;
        // The label "Stick" is reserved for the stick, so a button may not take it; the match is
        // exact, including case.
        if (b.label == "Stick")
            return fail(error, where + "/buttons/" + std::to_string(i), "\"Stick\" is the stick's");
        layout.buttons.push_back(std::move(b));
    }
    out = std::move(layout);
    return true;
}

bool parseControls(const Json& j, const std::string& where, DeviceControls& out, bool scenesAllowed,
                   std::string& error) {
    // The top level has an empty path, which would leave the message without a place, so "/"
    // stands in for it.
    if (!j.is_object()) return fail(error, where.empty() ? "/" : where, "expected an object");
    DeviceControls c;
    for (const auto& [key, value] : j.items()) {
        const std::string at = where + "/" + key;
        if (key == "gamepad") {
            GamepadMap map;
            if (!parseGamepad(value, at, map, error)) return false;
            c.gamepad = std::move(map);
        } else if (key == "touch") {
            TouchLayout layout;
            if (!parseTouch(value, at, layout, error)) return false;
            c.touch = std::move(layout);
        } else if (!(scenesAllowed && key == "scenes")) {
            return fail(error, at, "unknown section \"" + key + "\"");
        }
    }
    out = std::move(c);
    return true;
}

} // namespace

// Gamepad and touch are replaced independently and whole. If scene 7 sets just a gamepad map, it
// gets that map plus the general touch layout, and general gamepad entries missing from its map
// are not carried over. A scene with no entry gets the general controls.
DeviceControls DeviceProfiles::forScene(int scene) const {
    DeviceControls c = all;
    if (auto it = scenes.find(scene); it != scenes.end()) {
        if (it->second.gamepad) c.gamepad = it->second.gamepad;
        if (it->second.touch) c.touch = it->second.touch;
    }
    return c;
}

const std::vector<std::string>& gamepadInputNames() {
    static const std::vector<std::string> names = {"A",
                                                   "B",
                                                   "X",
                                                   "Y",
                                                   "Back",
                                                   "Guide",
                                                   "Start",
                                                   "LeftStick",
                                                   "RightStick",
                                                   "LeftShoulder",
                                                   "RightShoulder",
                                                   "DPadUp",
                                                   "DPadDown",
                                                   "DPadLeft",
                                                   "DPadRight",
                                                   "LeftTrigger",
                                                   "RightTrigger"};
    return names;
}

bool parseDeviceProfiles(const Json& controls, DeviceProfiles& out, std::string& error) {
    DeviceProfiles p;
    // Also establishes that `controls` is an object before "scenes" is looked up in it.
    if (!parseControls(controls, "", p.all, true, error)) return false;
    if (auto scenes = controls.find("scenes"); scenes != controls.end()) {
        if (!scenes->is_object()) return fail(error, "/scenes", "expected an object of scene numbers");
        for (const auto& [key, value] : scenes->items()) {
            int n = -1;
            // One to three digits limits the number to 0 to 999, so stoi can neither throw nor
            // overflow. Signs, spaces and the empty key leave n at -1 and are refused; "07" is
            // accepted as scene 7.
            const bool digits =
                !key.empty() && key.size() < 4 &&
                std::all_of(key.begin(), key.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
            if (digits) n = std::stoi(key);
            if (n < 0) return fail(error, "/scenes/" + key, "\"" + key + "\" is not a scene number");
            if (!parseControls(value, "/scenes/" + key, p.scenes[n], false, error)) return false;
        }
    }
    out = std::move(p);
    return true;
}

} // namespace ip
