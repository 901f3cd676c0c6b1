/*
 * Turns SDL controller events into queued key, pointer, axis and mouse-motion input. handle()
 * keeps the latest stick and trigger state of each pad and queues button, trigger and movement-key
 * edges as they happen, while the movement axes and the look motion wait for poll(), which then
 * empties the queue. Sticks are combined over all pads; buttons and triggers go through the map
 * given to setMap(). Open devices and pad state are kept separately under the same instance id, so
 * either can exist without the other.
 */
#include "engine/input/sdl/GamepadSource.h"

#include "engine/core/Log.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"

#include <algorithm>
#include <optional>
#include <string>

namespace ip {

namespace {

// Holders: a pad's button or trigger is (instance id, input), the movement stick one of its own.
constexpr FeedQueue::Holder kStick = ~FeedQueue::Holder(0);
// The triggers are numbered straight after SDL's buttons, so a loop from 0 to kRightTrigger
// reaches every input a pad can hold with.
constexpr int kLeftTrigger = SDL_CONTROLLER_BUTTON_MAX;
constexpr int kRightTrigger = SDL_CONTROLLER_BUTTON_MAX + 1;

// The input takes the low 8 bits and the instance id the bits above: pad 2, input 3 gives 2 * 256
// + 3 = 515. Inputs must stay below 256. The top 24 bits remain 0, so no result equals kStick.
FeedQueue::Holder holderOf(SDL_JoystickID id, int input) {
    return (FeedQueue::Holder(std::uint32_t(id)) << 8) | FeedQueue::Holder(input);
}

} // namespace

GamepadMap GamepadSource::builtInMap() {
    const DevicePress fire{true, Key::Space, 0}, missile{true, Key::Space, 1};
    const DevicePress jump{false, Key::Space, 0}, target{false, Key::F, 0}, back{false, Key::Escape, 0};
    return {{"RightTrigger", fire}, {"LeftTrigger", missile},  {"B", missile},  {"A", jump},
            {"Y", target},          {"RightShoulder", target}, {"Start", back}, {"Back", back}};
}

namespace {

// The negative end of Sint16 is one step longer than the positive one, so -32768 / 32767 falls
// just below -1 and is clamped.
float axisValue(Sint16 value) {
    return std::clamp(float(value) / SDL_JOYSTICK_AXIS_MAX, -1.0f, 1.0f);
}

} // namespace

GamepadSource::GamepadSource(GamepadSettings settings) : settings_(settings), move_(kStick, settings.move) {
    setMap(builtInMap());
    if (!settings_.openDevices) return;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        Log::warning(std::string("input: no gamepads (") + SDL_GetError() + ")");
        return;
    }
    // Set only after SDL started: open() refuses to work without it, and the destructor gives back
    // only what was taken.
    subsystem_ = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        open(i);
}

GamepadSource::~GamepadSource() {
    // Controllers are closed while the subsystem that owns them is still running.
    for (const auto& [id, controller] : open_)
        SDL_GameControllerClose(controller);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GamepadSource::setMap(const GamepadMap& map) {
    // Whatever the old map holds down lets go first, so nothing stays pressed across the change.
    for (const auto& [id, pad] : pads_)
        for (int input = 0; input <= kRightTrigger; ++input)
            queue_.releaseHolder(holderOf(id, input));
    outputs_.clear();
    const auto& names = gamepadInputNames();
    for (const auto& [name, press] : map) {
        const auto at = std::find(names.begin(), names.end(), name);
        // A name that is not a known gamepad input is skipped; the rest of the map still applies.
        if (at == names.end()) continue;
        const int index = static_cast<int>(at - names.begin());
        // The names run in SDL's button order up to the d-pad, then the two triggers.
        const int input = name == "LeftTrigger"    ? kLeftTrigger
                          : name == "RightTrigger" ? kRightTrigger
                                                   : index;
        outputs_[input] = ControlOutput::of(press);
    }
}

std::optional<ControlOutput> GamepadSource::outputOf(int input) const {
    if (auto it = outputs_.find(input); it != outputs_.end()) return it->second;
    return std::nullopt;
}

void GamepadSource::open(int deviceIndex) {
    if (!subsystem_ || !SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL also announces the controllers that were there at start, which are open already.
    if (open_.contains(id)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        Log::warning(std::string("input: cannot open gamepad: ") + SDL_GetError());
        return;
    }
    open_[id] = controller;
    const char* name = SDL_GameControllerName(controller);
    Log::info(std::string("input: gamepad \"") + (name ? name : "?") + "\" connected");
}

void GamepadSource::close(SDL_JoystickID id) {
    if (auto it = open_.find(id); it != open_.end()) {
        SDL_GameControllerClose(it->second);
        open_.erase(it);
    }
    // Pad state may exist without an open controller, so this runs even when nothing was closed
    // above. Without state the pad never held anything.
    if (pads_.erase(id) == 0) return;
    for (int input = 0; input <= kRightTrigger; ++input)
        queue_.releaseHolder(holderOf(id, input));
    // With the pad's state gone, the strongest remaining stick takes over, or zero, which releases
    // the movement keys.
    move_.set(strongest(&Pad::left), queue_);
}

Vec2 GamepadSource::strongest(Vec2 Pad::*stick) const {
    Vec2 best(0);
    for (const auto& [id, pad] : pads_)
        if (glm::length(pad.*stick) > glm::length(best)) best = pad.*stick;
    return best;
}

void GamepadSource::moved(SDL_JoystickID id, Uint8 axis, Sint16 value) {
    Pad& pad = pads_[id];
    const float v = axisValue(value);
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        pad.left.x = v;
        break;
    case SDL_CONTROLLER_AXIS_LEFTY:
        // SDL's stick y grows downwards; the sign is turned so that up is positive.
        pad.left.y = -v;
        break;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        pad.right.x = v;
        break;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        pad.right.y = -v;
        break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
        const int side = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
        bool& held = pad.triggerHeld[side];
        // Two thresholds keep a trigger from flickering. With the defaults 0.5 and 0.3, a value of
        // 0.4 keeps a held trigger held but does not press a free one.
        const bool now = held ? v >= settings_.triggerRelease : v > settings_.triggerPress;
        if (now != held) {
            // Recorded even when the trigger is mapped to nothing, so a map set in mid-pull takes
            // effect at the next pull.
            held = now;
            const int input = side == 0 ? kLeftTrigger : kRightTrigger;
            if (auto output = outputOf(input)) queue_.hold(*output, holderOf(id, input), now);
        }
        return;
    }
    default:
        return;
    }
    move_.set(strongest(&Pad::left), queue_);
}

void GamepadSource::pressed(SDL_JoystickID id, Uint8 button, bool down) {
    // Creates the pad's state even if no stick has moved, because setMap() and close() release
    // buttons only for pads listed here.
    pads_.try_emplace(id);
    if (auto output = outputOf(button)) queue_.hold(*output, holderOf(id, button), down);
}

bool GamepadSource::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device SDL gives a device index here; the other controller events carry the
        // instance id.
        open(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        close(event.cdevice.which);
        return true;
    case SDL_CONTROLLERAXISMOTION:
        moved(event.caxis.which, event.caxis.axis, event.caxis.value);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        pressed(event.cbutton.which, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        return true;
    default:
        return false;
    }
}

void GamepadSource::poll(VirtualInput& input, std::uint64_t) {
    move_.flushAxes(queue_);
    const Vec2 look = StickMapping::applyDeadZone(strongest(&Pad::right), settings_.lookDeadZone);
    // Queued at each poll while the stick is outside its dead zone, since a resting deflection
    // sends no new events. Full right with the default speed gives (12, 0) per poll.
    if (look != Vec2(0)) queue_.push(InputEvent::ofMouseMotion(look * settings_.lookSpeed));
    queue_.feedTo(input);
}

} // namespace ip
