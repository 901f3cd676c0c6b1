// VirtualInput: the one place game code reads controls from. Sources feed raw events at any time;
// beginFrame polls the sources and then applies everything fed since the last frame, so all reads
// during a frame see the same state and edges belong to exactly one frame.
//
// Bindings ("input" section of settings.json), layered over defaultBindings() by name:
//   {"axes":    {"Vertical": {"positive": ["W"], "negative": ["S"]},
//                "Mouse X":  {"mouse": "x", "sensitivity": 0.1}},     // "x", "y" or "scroll"
//    "buttons": {"Fire1": {"keys": ["LeftControl"], "pointer": [0]}}}
//
// Look settings (settings.json "mouseLook") sit on top of the bindings: every axis bound to mouse
// motion is scaled by the look sensitivity, and those on "y" turn over with invertY. The right stick
// and a finger dragged to look arrive as mouse motion, so they follow the same settings; axis values
// fed directly (the pilot, timelines) are taken as they are.
#pragma once

#include "engine/input/DeviceControls.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputSource.h"
#include "engine/input/Key.h"
#include "engine/math/Math.h"

#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class InputRecorder;

enum class CursorLock { None, Locked, Confined };

struct LookSettings {
    static constexpr float kMinSensitivity = 0.05f;
    static constexpr float kMaxSensitivity = 10;
    float sensitivity = 1; // kMinSensitivity .. kMaxSensitivity
    bool invertY = false;  // pushing the mouse (or the stick) away looks down
};

class VirtualInput {
public:
    // 0 left, 1 right, 2 middle, then the side buttons.
    static constexpr int kPointerButtons = 5;

    VirtualInput();
    ~VirtualInput();
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    // Feeds take effect at the next beginFrame.
    void feedKey(Key key, bool down);
    void feedPointerButton(int button, bool down);
    void feedPointerPosition(glm::vec2 screenPixels);
    void feedMouseMotion(glm::vec2 delta);
    void feedAxis(std::string_view name, std::optional<float> value);
    void feedButton(std::string_view name, bool down);
    void feedScroll(float amount);
    void feed(InputEvent event);

    void beginFrame(std::uint64_t frame);
    std::uint64_t frame() const { return frame_; }

    bool getKey(Key key) const;
    bool getKeyDown(Key key) const;
    bool getKeyUp(Key key) const;
    bool getMouseButton(int button) const;
    bool getMouseButtonDown(int button) const;
    bool getMouseButtonUp(int button) const;
    bool getButton(std::string_view name) const;
    bool getButtonDown(std::string_view name) const;
    bool getButtonUp(std::string_view name) const;

    float getAxis(std::string_view name) const;
    float getAxisRaw(std::string_view name) const;

    // On error nothing changes and `error` names the binding at fault; on success it is cleared.
    // `at`, when given, gets the JSON pointer of the binding at fault inside `input` ("/axes/Mouse X").
    void loadBindings(const nlohmann::json& input, std::string& error, std::string* at = nullptr);
    static nlohmann::json defaultBindings();

    void setLookSettings(LookSettings look) { look_ = look; }
    const LookSettings& lookSettings() const { return look_; }

    glm::vec2 pointerPosition() const { return pointer_; }
    glm::vec2 mouseDelta() const { return mouseDelta_; }
    float scrollDelta() const { return scroll_; }

    void setCursorLock(CursorLock lock) { cursorLock_ = lock; }
    CursorLock cursorLock() const { return cursorLock_; }
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }
    bool cursorVisible() const { return cursorVisible_; }

    // On-screen touch controls: the game says when they make sense (during play, not over menus,
    // panels and cut-scenes), and the window says whether they are on screen, so keyboard hints can
    // step aside for them.
    void setTouchControlsWanted(bool wanted) { touchControlsWanted_ = wanted; }
    bool touchControlsWanted() const { return touchControlsWanted_; }
    void setTouchControlsShown(bool shown) { touchControlsShown_ = shown; }
    bool touchControlsShown() const { return touchControlsShown_; }

    // What the gamepad and the touch overlay press, per scene (settings.json "controls"); the
    // window's sources take them from here.
    void setDeviceProfiles(DeviceProfiles profiles) { deviceProfiles_ = std::move(profiles); }
    const DeviceProfiles& deviceProfiles() const { return deviceProfiles_; }

    void addSource(std::unique_ptr<InputSource> source);
    void clearSources();
    // Nothing held, no direct values, no pending feeds; bindings, sources and cursor state stay.
    void reset();

    // Sees every applied feed with the frame it landed in; not owned.
    void setRecorder(InputRecorder* recorder) { recorder_ = recorder; }

private:
    struct Edges {
        bool held = false;
        bool down = false;
        bool up = false;
        void apply(bool pressed);
        void clearEdges() { down = up = false; }
    };
    enum class MouseAxis { X, Y, Scroll };
    struct AxisBinding {
        std::vector<Key> positive;
        std::vector<Key> negative;
        std::optional<MouseAxis> mouse;
        float sensitivity = 1;
    };
    struct ButtonBinding {
        std::vector<Key> keys;
        std::vector<int> pointer;
    };
    struct Bindings {
        std::map<std::string, AxisBinding, std::less<>> axes;
        std::map<std::string, ButtonBinding, std::less<>> buttons;
    };

    static bool parseBindings(const nlohmann::json& input, Bindings& out, std::string& error,
                              std::string& at);
    void apply(const InputEvent& event);
    void updateButtons();
    bool anyHeld(const std::vector<Key>& keys) const;
    // Out-of-range and unknown inputs read as an untouched one.
    const Edges& keyState(Key key) const;
    const Edges& pointerState(int button) const;
    const Edges& buttonState(std::string_view name) const;

    std::array<Edges, kKeyCount> keys_{};
    std::array<Edges, kPointerButtons> pointerButtons_{};
    std::map<std::string, Edges, std::less<>> directButtons_;
    std::map<std::string, Edges, std::less<>> buttons_;
    std::map<std::string, float, std::less<>> directAxes_;
    glm::vec2 pointer_{0};
    glm::vec2 mouseDelta_{0};
    float scroll_ = 0;

    Bindings bindings_;
    LookSettings look_;
    std::vector<InputEvent> pending_;
    std::vector<std::unique_ptr<InputSource>> sources_;
    InputRecorder* recorder_ = nullptr;
    std::uint64_t frame_ = 0;
    CursorLock cursorLock_ = CursorLock::None;
    bool cursorVisible_ = true;
    bool touchControlsWanted_ = false;
    bool touchControlsShown_ = false;
    DeviceProfiles deviceProfiles_;
    // Unknown axis names already warned about, and names a source has fed directly.
    mutable std::set<std::string, std::less<>> quietAxes_;
};

} // namespace ip
