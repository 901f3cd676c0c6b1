// Frontend: what a run has when it has a window (or the hidden offscreen one behind
// `--screenshot`): the GL drawers for the scene and the interface, sound, the keyboard, mouse,
// gamepad and touch controls, the simulated ads' overlay, the FPS counter and the window's own keys
// (F11 fullscreen, F3 FPS counter, F4 the navigation debug view). Headless runs without a
// screenshot have none of it.
#pragma once

#include "engine/math/Math.h"

#include <memory>
#include <string>

namespace ip {
class Window;
class World;
} // namespace ip

namespace ip::app {

struct FrontendOptions {
    bool offscreen = false;
    IVec2 size{1280, 720};
    bool touch = false; // show the touch overlay from the start
    bool sound = true;
    bool autopilot = false; // the pilot plays: ads close themselves after their countdown
    std::string contentDir;
};

class Frontend {
public:
    // Nothing when no window opens, with `error` saying why.
    static std::unique_ptr<Frontend> open(World& world, const FrontendOptions& options, std::string& error);
    ~Frontend();
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // Before each world step: window events to the controls, the screen size and the cursor.
    void beforeFrame();
    // After each world step (the scene and the interface are drawn by then): the overlays, then the
    // picture goes to the screen. With `keepPicture` the finished frame is read back first.
    void afterFrame(bool keepPicture);
    // The last picture kept, as a PNG file.
    bool saveLastPicture(const std::string& path, std::string& error) const;

    // The window was closed.
    bool closeRequested() const;
    // A desktop window that lost focus: the program stops stepping the game until it is back.
    bool paused() const;
    void setPaused(bool paused);
    // A full-screen ad is up. On a phone the ad puts the game in the background, so the program
    // holds the game as it does out of focus, and it resumes where it was when the ad closes.
    bool adShowing() const;
    // Out of focus or behind an ad: the world is not stepped this frame.
    bool holdsGame() const { return paused() || adShowing(); }
    // A frame that holds the game: the ad counts down on real time and is drawn over a dark screen.
    void hold(float realSeconds);

    bool fpsShown() const { return fpsShown_; }
    // The window itself: its cursor state and id, for tests that hand it events.
    Window& window() const;
    bool touchOverlayShown() const;

private:
    struct Parts;
    void drawOverlays();
    explicit Frontend(World& world);

    World& world_;
    std::unique_ptr<Parts> parts_;
    bool fpsShown_ = false;
    bool audioPaused_ = false;
};

} // namespace ip::app
