/*
 * Translates SDL keyboard, mouse and window events into queued input that poll() hands on in
 * arrival order. Pointer positions are converted when the event arrives, with the window sizes of
 * that moment, while keys and buttons go through the queue's holds so that losing focus can
 * release them together. An attached touch overlay changes what is taken: mouse events SDL makes
 * from touches are dropped while it is enabled, and pointer positions over its controls are left
 * out. cursorMode() stands apart and only reads the input layer and the overlay.
 */
#include "engine/input/sdl/KeyboardMouseSource.h"

#include "engine/input/VirtualInput.h"
#include "engine/input/sdl/TouchOverlay.h"
#include "engine/math/Math.h"

#include <array>
#include <optional>
#include <utility>

namespace ip {

namespace {

// The keyboard is one holder: its keys never overlap with anything else in this source.
constexpr FeedQueue::Holder kKeyboard = 0;

using ScancodeTable = std::array<std::optional<Key>, SDL_NUM_SCANCODES>;

// Scancodes that are not listed stay empty, which keyFromScancode() reports as no key.
ScancodeTable buildScancodeTable() {
    ScancodeTable table{};
    // Maps count neighbouring scancodes to neighbouring keys, so both enumerations must run in the
    // same order without gaps. In the first run, i = 2 pairs SDL_SCANCODE_A + 2, the C key, with
    // the Key two after Key::A.
    auto run = [&table](SDL_Scancode first, Key firstKey, int count) {
        for (int i = 0; i < count; ++i)
            table[first + i] = static_cast<Key>(static_cast<int>(firstKey) + i);
    };
    run(SDL_SCANCODE_A, Key::A, 26);
    // SDL places 0 after 9, both in the digit row and on the keypad, so these runs cover 1 to 9
    // and each 0 is listed singly below.
    run(SDL_SCANCODE_1, Key::Alpha1, 9);
    run(SDL_SCANCODE_F1, Key::F1, 12);
    run(SDL_SCANCODE_KP_1, Key::Keypad1, 9);
    const std::pair<SDL_Scancode, Key> single[] = {
        {SDL_SCANCODE_0, Key::Alpha0},
        {SDL_SCANCODE_KP_0, Key::Keypad0},
        {SDL_SCANCODE_SPACE, Key::Space},
        {SDL_SCANCODE_ESCAPE, Key::Escape},
        {SDL_SCANCODE_RETURN, Key::Return},
        {SDL_SCANCODE_TAB, Key::Tab},
        {SDL_SCANCODE_BACKSPACE, Key::Backspace},
        {SDL_SCANCODE_LSHIFT, Key::LeftShift},
        {SDL_SCANCODE_RSHIFT, Key::RightShift},
        {SDL_SCANCODE_LCTRL, Key::LeftControl},
        {SDL_SCANCODE_RCTRL, Key::RightControl},
        {SDL_SCANCODE_LALT, Key::LeftAlt},
        {SDL_SCANCODE_RALT, Key::RightAlt},
        {SDL_SCANCODE_UP, Key::UpArrow},
        {SDL_SCANCODE_DOWN, Key::DownArrow},
        {SDL_SCANCODE_LEFT, Key::LeftArrow},
        {SDL_SCANCODE_RIGHT, Key::RightArrow},
        {SDL_SCANCODE_DELETE, Key::Delete},
        {SDL_SCANCODE_INSERT, Key::Insert},
        {SDL_SCANCODE_HOME, Key::Home},
        {SDL_SCANCODE_END, Key::End},
        {SDL_SCANCODE_PAGEUP, Key::PageUp},
        {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
        {SDL_SCANCODE_MINUS, Key::Minus},
        {SDL_SCANCODE_EQUALS, Key::Equals},
        {SDL_SCANCODE_COMMA, Key::Comma},
        {SDL_SCANCODE_PERIOD, Key::Period},
        {SDL_SCANCODE_SLASH, Key::Slash},
        {SDL_SCANCODE_SEMICOLON, Key::Semicolon},
        {SDL_SCANCODE_APOSTROPHE, Key::Quote},
        {SDL_SCANCODE_LEFTBRACKET, Key::LeftBracket},
        {SDL_SCANCODE_RIGHTBRACKET, Key::RightBracket},
        {SDL_SCANCODE_BACKSLASH, Key::Backslash},
        {SDL_SCANCODE_GRAVE, Key::BackQuote},
    };
    for (const auto& [scancode, key] : single)
        table[scancode] = key;
    return table;
}

} // namespace

std::optional<Key> keyFromScancode(SDL_Scancode scancode) {
    // Built once, on the first call, and only read afterwards.
    static const ScancodeTable table = buildScancodeTable();
    // Must come before the lookup, as the array's operator[] does not check its index.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
    return table[scancode];
}

std::optional<int> pointerButtonFromSdl(int sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return std::nullopt;
    }
}

KeyboardMouseSource::KeyboardMouseSource(ScreenSizesFn sizes) : sizes_(std::move(sizes)) {}

// True for mouse events SDL derived from a touch while an enabled overlay reads that touch itself;
// taking both would count one touch twice.
bool KeyboardMouseSource::touchMouseIgnored(Uint32 which) const {
    return which == SDL_TOUCH_MOUSEID && overlay_ && overlay_->enabled();
}

bool KeyboardMouseSource::handle(const SDL_Event& event) {
    const ScreenSizes sizes = sizes_ ? sizes_() : ScreenSizes{};
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        auto key = keyFromScancode(event.key.keysym.scancode);
        if (!key) return false;
        // A repeat queues nothing but still counts as taken, so the caller sees the same answer as
        // for the first press.
        if (event.key.repeat == 0)
            queue_.hold(ControlOutput::ofKey(*key), kKeyboard, event.type == SDL_KEYDOWN);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        auto button = pointerButtonFromSdl(event.button.button);
        if (!button) return false;
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        const auto output = ControlOutput::ofPointerButton(*button);
        // A press made before the overlay was enabled is still held here, so its release must
        // pass; otherwise the button would stay down. New presses from touches are turned away.
        if (touchMouseIgnored(event.button.which) && (down || !queue_.held(output))) return false;
        // The position goes into the queue ahead of the button, so the press is met with the
        // pointer already where the click happened.
        queue_.push(InputEvent::ofPointerPosition(windowToScreen({event.button.x, event.button.y}, sizes)));
        queue_.hold(output, kKeyboard, down);
        return true;
    }
    case SDL_MOUSEMOTION: {
        if (touchMouseIgnored(event.motion.which)) return false;
        // Over a shown touch control the pointer stays where it was, so the crosshair on it does
        // not follow the mouse onto the Fire button.
        const Vec2 at = windowToScreen({event.motion.x, event.motion.y}, sizes);
        if (!(overlay_ && overlay_->covers(at))) queue_.push(InputEvent::ofPointerPosition(at));
        // Motion is queued even over a touch control, where the position above is withheld. SDL's
        // y grows downwards, so moving the mouse up by 5 (yrel -5) gives +5.
        if (event.motion.xrel != 0 || event.motion.yrel != 0)
            queue_.push(InputEvent::ofMouseMotion({float(event.motion.xrel), -float(event.motion.yrel)}));
        return true;
    }
    case SDL_MOUSEWHEEL: {
        if (touchMouseIgnored(event.wheel.which)) return false;
        // A flipped wheel reports the opposite sign, so preciseY = -1 there becomes +1, the same
        // as on a normal wheel.
        const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        if (event.wheel.preciseY != 0) queue_.push(InputEvent::ofScroll(event.wheel.preciseY * flip));
        return true;
    }
    case SDL_WINDOWEVENT:
        // Releases are not delivered to a window without focus; nothing may stay held.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue_.releaseAll();
        // Not claimed even when focus was lost, since a window event is neither keyboard nor mouse
        // input.
        return false;
    default:
        return false;
    }
}

void KeyboardMouseSource::poll(VirtualInput& input, std::uint64_t) {
    queue_.feedTo(input);
}

// The default CursorMode is free and visible, and it wins over the game's request when the game is
// held or the overlay is shown. A null overlay counts as not shown; any lock other than None
// counts as locked.
CursorMode cursorMode(const VirtualInput& input, const TouchOverlay* overlay, bool held) {
    if (held || (overlay && overlay->shown())) return {};
    return {input.cursorLock() != CursorLock::None, input.cursorVisible()};
}

} // namespace ip
