// TouchOverlay: on-screen controls for touch screens, also usable with the mouse. A fixed stick
// at the bottom left moves like a gamepad's left stick; the buttons of the layout (settings.json
// "controls", see DeviceControls.h) sit toward the bottom right. Until a layout is set, the robot
// game's:
//
//   Fire     pointer button 0 held (rifle)       Jump     Space held (jump, jet-pack thrust)
//   Missile  pointer button 1 (missiles)         Target   F (next target)
//   Back     Escape (the back key: leaves a screen, or quits from play)
//
// Every finger is tracked on its own, so one can steer while another fires. A press that starts on
// a control belongs to it until it lifts and is consumed (handle returns true), so the interface
// behind it is not pressed too. A finger elsewhere is not consumed and acts as the pointer
// (position and button 0), so taps on the interface work; while looking by drag is on, it turns
// the view instead (its motion is mouse motion). A mouse press elsewhere is left to the
// keyboard-and-mouse source. The program gives every event to the overlay first.
//
// It switches itself on at the first real finger event; setEnabled(true) shows it anyway. An enabled
// overlay is only on screen (and only takes presses) while the game wants touch controls
// (setWanted): during play, not over the title, cut-scenes, menus and panels.
// Sizes follow the smaller side of the screen, so the layout fits any shape of window.
#pragma once

#include "engine/input/InputSource.h"
#include "engine/input/sdl/FeedQueue.h"
#include "engine/input/sdl/ScreenMapping.h"
#include "engine/input/sdl/StickMapping.h"
#include "engine/math/Math.h"

#include <SDL2/SDL.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ip {

class VirtualInput;

// Something to draw, in screen pixels with y from the bottom.
struct OverlayShape {
    enum class Kind { Disc, Ring };
    Kind kind = Kind::Disc;
    Vec2 centre{0};
    float radius = 0;
    Color color;
    std::string label;
};

class TouchOverlay : public InputSource {
public:
    // The stick's label; a layout's buttons have labels of their own.
    static constexpr std::string_view kStick = "Stick";

    struct Area {
        std::string label;
        Vec2 centre{0};
        // Presses inside this radius belong to the control; for the stick it is the reach of the
        // knob too, so a press at the rim is full deflection.
        float radius = 0;
    };

    explicit TouchOverlay(ScreenSizesFn sizes, StickSettings stick = {});

    bool enabled() const { return enabled_; }
    // Switching off lets go of everything the overlay holds.
    void setEnabled(bool on);
    void setWanted(bool wanted);
    // Enabled and wanted: drawn, and its controls take presses.
    bool shown() const { return enabled_ && wanted_; }
    // A shown control lies under this screen point.
    bool covers(Vec2 screenPoint) const { return shown() && controlAt(screenPoint).has_value(); }

    bool handle(const SDL_Event& event);
    void poll(VirtualInput& input, std::uint64_t frame) override;

    // The robot game's buttons, for a world whose settings give no layout.
    static TouchLayout builtInLayout();
    // Replaces the buttons; whatever is held lets go.
    void setLayout(TouchLayout layout);
    const TouchLayout& buttons() const { return layout_; }
    // Free fingers turn the view while on (the game has the cursor locked and the layout asks).
    void setLookByDrag(bool on);

    // The stick first, then the buttons in layout order.
    std::vector<Area> layout() const;
    // No area (radius 0) for an unknown label.
    Area area(std::string_view label) const;
    bool pressed(std::string_view label) const;
    // Stick base, knob and buttons, pressed ones brighter; nothing while not shown.
    std::vector<OverlayShape> shapes() const;

private:
    void letGo();
    // A finger, or the mouse, that is down.
    struct Press {
        FeedQueue::Holder holder = 0;
        std::optional<int> control; // 0 the stick, then the buttons; none: a free finger
        Vec2 last{0};               // where a free finger was, for looking by drag
    };
    using FingerKey = std::pair<SDL_TouchID, SDL_FingerID>;

    bool fingerEvent(const SDL_Event& event);
    bool mouseEvent(const SDL_Event& event);
    // Returns whether the press landed on a control.
    bool pressAt(Press& press, Vec2 point, bool pointerWhenFree);
    void moveTo(Press& press, Vec2 point, bool pointerWhenFree);
    void liftAt(const Press& press, Vec2 point, bool pointerWhenFree);
    void steer(Vec2 point);
    std::optional<int> controlAt(Vec2 point) const;
    IVec2 drawable() const;

    ScreenSizesFn sizes_;
    bool enabled_ = false;
    bool wanted_ = true;
    bool lookByDrag_ = false;
    TouchLayout layout_;
    FeedQueue queue_;
    StickMapping stick_;
    std::map<FingerKey, Press> fingers_;
    std::optional<Press> mouse_;
    std::optional<FeedQueue::Holder> stickHolder_;
    FeedQueue::Holder nextHolder_ = 1;
};

} // namespace ip
