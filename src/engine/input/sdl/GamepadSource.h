// GamepadSource: game controllers through SDL's game-controller API, as the same controls the
// keyboard, mouse and touch overlay give:
//
//   left stick          "Horizontal" / "Vertical" (up is +1), and W/A/S/D past half deflection
//   right stick         mouse motion, so "Mouse X" / "Mouse Y" turn the view like the mouse does
//   buttons, triggers   the keys and pointer buttons of the map (settings.json "controls", see
//                       DeviceControls.h); until one is set, the robot game's: right trigger
//                       pointer 0 (rifle), left trigger and B pointer 1 (missiles), A Space (jump),
//                       Y and right shoulder F (next target), Start and Back Escape (back)
//
// Controllers are opened as they are connected (and those present at start) and closed when
// removed, which also lets go of everything they held. Events are taken by instance id whether or
// not a device of that id is open, so synthetic events drive it too.
#pragma once

#include "engine/input/DeviceControls.h"
#include "engine/input/InputSource.h"
#include "engine/input/sdl/FeedQueue.h"
#include "engine/input/sdl/StickMapping.h"
#include "engine/math/Math.h"

#include <SDL2/SDL.h>

#include <map>
#include <optional>

namespace ip {

class VirtualInput;

struct GamepadSettings {
    StickSettings move = {};
    // Right stick dead zone, and the mouse motion in pixels per frame at full deflection.
    float lookDeadZone = 0.2f;
    float lookSpeed = 12;
    // A trigger presses past triggerPress and lets go below triggerRelease.
    float triggerPress = 0.5f;
    float triggerRelease = 0.3f;
    // Off: no SDL subsystem and no devices, only the events handed in.
    bool openDevices = true;
};

class GamepadSource : public InputSource {
public:
    explicit GamepadSource(GamepadSettings settings = {});
    ~GamepadSource() override;
    GamepadSource(const GamepadSource&) = delete;
    GamepadSource& operator=(const GamepadSource&) = delete;

    // True for controller events (axes, buttons, connection).
    bool handle(const SDL_Event& event);
    // The robot game's map, for a world whose settings give none.
    static GamepadMap builtInMap();
    // Replaces what the buttons and triggers press; what the old map held is let go.
    void setMap(const GamepadMap& map);
    void poll(VirtualInput& input, std::uint64_t frame) override;

    int openCount() const { return static_cast<int>(open_.size()); }

private:
    struct Pad {
        Vec2 left{0};
        Vec2 right{0};
        bool triggerHeld[2] = {}; // left, right
    };

    void open(int deviceIndex);
    void close(SDL_JoystickID id);
    void moved(SDL_JoystickID id, Uint8 axis, Sint16 value);
    void pressed(SDL_JoystickID id, Uint8 button, bool down);
    // The strongest stick over all pads, so a resting second pad does not cancel the first.
    Vec2 strongest(Vec2 Pad::*stick) const;
    std::optional<ControlOutput> outputOf(int input) const;

    GamepadSettings settings_;
    bool subsystem_ = false;
    std::map<SDL_JoystickID, SDL_GameController*> open_;
    std::map<SDL_JoystickID, Pad> pads_;
    FeedQueue queue_;
    StickMapping move_;
    std::map<int, ControlOutput> outputs_; // by SDL button, then the two triggers
};

} // namespace ip
