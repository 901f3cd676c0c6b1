// KeyboardMouseSource: the window's keyboard and mouse as raw input. The program hands it every
// SDL event (after the touch overlay, which may claim mouse presses on its controls); what it
// takes is fed to the virtual-input layer at the next frame, in the order it arrived.
//
//   keys            physical key (scancode) -> Key; auto-repeat is dropped
//   mouse buttons   left 0, right 1, middle 2, side buttons 3 and 4
//   mouse position  drawable pixels, y from the bottom
//   mouse motion    relative motion with y up (drives "Mouse X"/"Mouse Y")
//   wheel           scroll, positive away from the user
//
// The cursor follows the game's request each frame:
//   auto mode = cursorMode(world.input(), &overlay);
//   window.setCursor(mode.locked, mode.visible);
#pragma once

#include "engine/input/InputSource.h"
#include "engine/input/Key.h"
#include "engine/input/sdl/FeedQueue.h"
#include "engine/input/sdl/ScreenMapping.h"

#include <SDL2/SDL.h>

#include <optional>

namespace ip {

class TouchOverlay;
class VirtualInput;

std::optional<Key> keyFromScancode(SDL_Scancode scancode);
// SDL's button number (SDL_BUTTON_LEFT, ...) as the layer's pointer button.
std::optional<int> pointerButtonFromSdl(int sdlButton);

class KeyboardMouseSource : public InputSource {
public:
    explicit KeyboardMouseSource(ScreenSizesFn sizes);

    // While this overlay is enabled it reads touches itself, so SDL's mouse emulation of those
    // touches is ignored here (a press already taken still gets its release). Not owned.
    void setTouchOverlay(const TouchOverlay* overlay) { overlay_ = overlay; }

    // True when the event was keyboard or mouse input taken here.
    bool handle(const SDL_Event& event);
    void poll(VirtualInput& input, std::uint64_t frame) override;

private:
    bool touchMouseIgnored(Uint32 which) const;

    ScreenSizesFn sizes_;
    const TouchOverlay* overlay_ = nullptr;
    FeedQueue queue_;
};

struct CursorMode {
    bool locked = false;
    bool visible = true;
};

// The game's cursor request, except that a shown overlay keeps the cursor free and visible so the
// mouse can reach its controls, and so does a game held still (`held`: paused, or behind an ad),
// whose panels are pressed with the pointer.
CursorMode cursorMode(const VirtualInput& input, const TouchOverlay* overlay, bool held = false);

} // namespace ip
