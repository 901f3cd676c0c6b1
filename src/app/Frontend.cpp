/*
 * Ties a window, GL drawers, sound, input sources and simulated ads to one World, and draws
 * overlays on top of each finished picture. open() builds and registers the pieces and installs
 * the window listener that hands events to the ad or to the controls. A normal frame runs
 * beforeFrame, the world's step and afterFrame; while an ad is up, hold does the drawing and
 * swapping instead. Parts mostly borrows objects it has handed to the world, so the destructor
 * takes the backends and sources out again while the window still exists.
 */
#include "app/Frontend.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/sdl/SoundBackend.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/DeviceControls.h"
#include "engine/input/VirtualInput.h"
#include "engine/input/sdl/GamepadSource.h"
#include "engine/input/sdl/KeyboardMouseSource.h"
#include "engine/input/sdl/TouchOverlay.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/platform/sdl/Window.h"
#include "engine/render/RenderService.h"
#include "engine/render/gl/GlCommon.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/UiService.h"
#include "engine/ui/gl/GlUiBackend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace ip::app {

namespace {

// The overlays' colours.
constexpr Color kAdBackground{0.05f, 0.06f, 0.09f, 0.96f};
constexpr Color kAdButton{0.85f, 0.85f, 0.88f, 1};
constexpr Color kAdButtonText{0.08f, 0.08f, 0.1f, 1};
constexpr Color kTextLight{0.95f, 0.95f, 0.97f, 1};
constexpr Color kFpsBackground{0, 0, 0, 0.55f};

// SDL reports finger positions as fractions of the window, so the drawable size is enough; mouse
// positions come in window units and need both sizes, which can differ on high-density screens.
// Every event other than a finger press is read as a mouse button event.
Vec2 pointOf(const SDL_Event& e, const ScreenSizes& sizes) {
    if (e.type == SDL_FINGERDOWN) return fingerToScreen({e.tfinger.x, e.tfinger.y}, sizes.drawable);
    return windowToScreen({float(e.button.x), float(e.button.y)}, sizes);
}

} // namespace

// The window is owned here, while the raw pointers are borrowed and must not be used once the
// destructor has begun to replace what they point to.
struct Frontend::Parts {
    std::unique_ptr<Window> window;
    KeyboardMouseSource* keyboardMouse = nullptr; // owned by the input layer
    GamepadSource* gamepad = nullptr;
    TouchOverlay* touch = nullptr;
    GlUiBackend* ui = nullptr; // owned by the UI service
    SimulatedAds* ads = nullptr;
    // Frames per second, smoothed over real time.
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    // 0 means nothing measured yet; drawOverlays then takes the first reading unsmoothed.
    float fps = 0;
    // GL draw calls of the last frame, for the F3 counter.
    std::uint64_t drawCallsAtFrameEnd = 0;
    std::uint64_t drawCallsPerFrame = 0;
    // Filled by afterFrame only when asked to keep the picture, and written out by
    // saveLastPicture.
    PixelImage picture;
    int controlsScene = -2; // the scene whose pad map and touch layout are set (none yet)
};

Frontend::Frontend(World& world) : world_(world), parts_(std::make_unique<Parts>()) {}

// The window is opened before anything is registered, so a failure there returns with the world
// left as it was.
std::unique_ptr<Frontend> Frontend::open(World& world, const FrontendOptions& options, std::string& error) {
    std::unique_ptr<Window> window =
        Window::open({.title = "Ironpulse", .size = options.size, .offscreen = options.offscreen}, error);
    if (!window) return nullptr;
    std::unique_ptr<Frontend> f(new Frontend(world));
    Parts& p = *f->parts_;
    p.window = std::move(window);
    world.device().setScreenSize(p.window->drawableSize());

    // Both GL drawers are given the same texture cache instead of one each.
    auto textures = std::make_shared<gl::TextureCache>(options.contentDir);
    world.ensureService<RenderService>().setBackend(std::make_unique<GlRenderBackend>(textures));
    auto ui = std::make_unique<GlUiBackend>(world, textures);
    // The plain pointer is taken before the move below, which leaves the unique_ptr empty.
    p.ui = ui.get();
    world.ensureService<UiService>().setBackend(std::move(ui));
    if (options.sound) world.ensureService<AudioService>().setBackend(makeSoundBackend(options.contentDir));

    // Captures the window object's address, which stays valid when its unique_ptr moves. Sizes are
    // read at each call, so positions still convert correctly after a resize.
    Window* w = p.window.get();
    ScreenSizesFn sizes = [w] { return ScreenSizes{w->windowSize(), w->drawableSize()}; };
    auto touch = std::make_unique<TouchOverlay>(sizes);
    touch->setEnabled(options.touch);
    auto keyboardMouse = std::make_unique<KeyboardMouseSource>(sizes);
    keyboardMouse->setTouchOverlay(touch.get());
    GamepadSettings pads;
    pads.openDevices = !options.offscreen;
    auto gamepad = std::make_unique<GamepadSource>(pads);
    // Again the pointers are saved before ownership goes to the input layer.
    p.touch = touch.get();
    p.keyboardMouse = keyboardMouse.get();
    p.gamepad = gamepad.get();
    world.input().addSource(std::move(touch));
    world.input().addSource(std::move(gamepad));
    world.input().addSource(std::move(keyboardMouse));

    // Without simulated ads p.ads stays null, and adShowing() and the listener treat that as no ad
    // on screen.
    if (SimulatedAds* ads = world.ensureService<AdsService>().simulated()) {
        ads->setOverlayEnabled(true);
        // Nobody can press an offscreen window's buttons: its ads close when their time is up.
        ads->overlay().closesItself = options.autopilot || options.offscreen;
        p.ads = ads;
    }
    if (!options.offscreen) world.device().setOpener(&Device::launchBrowser);

    // The Frontend is on the heap, so this address still holds after open() returns the
    // unique_ptr. The listener must not be called once the Frontend is gone.
    Frontend* self = f.get();
    w->addListener([self, sizes](const SDL_Event& e) {
        Parts& parts = *self->parts_;
        // These keys are read before the ad check, so they work behind an ad too. Nothing returns
        // here, so the same key press also travels on to the controls. Ignoring repeats keeps a
        // held key from toggling over and over.
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            if (e.key.keysym.scancode == SDL_SCANCODE_F11) parts.window->toggleFullscreen();
            if (e.key.keysym.scancode == SDL_SCANCODE_F3) self->fpsShown_ = !self->fpsShown_;
            if (e.key.keysym.scancode == SDL_SCANCODE_F4)
                nav::showDebugView(self->world_, !nav::debugViewShown(self->world_));
        }
        // An ad on screen is modal: presses go to it and nothing else.
        if (parts.ads && parts.ads->overlay().active()) {
            if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_FINGERDOWN) {
                // SDL can report one tap both as a finger press and as a mouse press marked with
                // this id; dropping the second keeps a tap from pressing twice.
                if (e.type == SDL_MOUSEBUTTONDOWN && e.button.which == SDL_TOUCH_MOUSEID) return;
                parts.ads->overlay().press(pointOf(e, sizes()), parts.window->drawableSize());
            }
            // Releases and finger movement stop here as well as presses. Keys and mouse movement
            // still go on to the controls.
            if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_FINGERDOWN ||
                e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION)
                return;
        }
        // The first source to accept an event ends the search, so the keyboard and mouse source
        // sees only what touch and gamepad turned down.
        if (parts.touch->handle(e)) return;
        if (parts.gamepad->handle(e)) return;
        parts.keyboardMouse->handle(e);
    });
    return f;
}

Frontend::~Frontend() {
    // The drawers hold GL objects of this window's context: they go first, while it is current.
    parts_->window->makeCurrent();
    // The world must still be alive here. Each service gets a stand-alone replacement backend, so
    // the world can go on without a window.
    world_.ensureService<UiService>().setBackend(std::make_unique<UiBackend>());
    world_.ensureService<RenderService>().setBackend(std::make_unique<NullRenderBackend>());
    world_.ensureService<AudioService>().setBackend(std::make_unique<NullAudioBackend>());
    // The touch and the keyboard and mouse sources hold a function that points at the window, so
    // they go before Parts destroys it.
    world_.input().clearSources();
    if (audioPaused_) Mix_Resume(-1);
}

bool Frontend::closeRequested() const {
    return parts_->window->closeRequested();
}

// An offscreen run never counts as paused; otherwise a hidden window without focus could hold the
// game for good.
bool Frontend::paused() const {
    return !parts_->window->offscreen() && !parts_->window->focused();
}

void Frontend::setPaused(bool paused) {
    // Repeating the current state does nothing, so this can be called every frame.
    if (paused == audioPaused_) return;
    audioPaused_ = paused;
    // Sounds hold still with the game; Mix_Pause on a closed device does nothing.
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

Window& Frontend::window() const {
    return *parts_->window;
}

bool Frontend::touchOverlayShown() const {
    return parts_->touch->shown();
}

void Frontend::beforeFrame() {
    Parts& p = *parts_;
    p.window->makeCurrent();
    p.window->pump();
    // Read after pump, so a resize among the events just handled already counts for this frame.
    world_.device().setScreenSize(p.window->drawableSize());
    // Each scene presses what its game wants from the pad and the touch buttons.
    const int scene = world_.scenes().activeSceneIndex();
    // Runs when the active scene's index changes, and on the first frame because of the -2 start
    // value. A gamepad map or touch layout the scene's profile lacks is replaced by the built-in
    // one, so nothing carries over from the previous scene.
    if (scene != p.controlsScene) {
        p.controlsScene = scene;
        const DeviceControls controls = world_.input().deviceProfiles().forScene(scene);
        p.gamepad->setMap(controls.gamepad ? *controls.gamepad : GamepadSource::builtInMap());
        p.touch->setLayout(controls.touch ? *controls.touch : TouchOverlay::builtInLayout());
    }
    // Dragging to look needs both a layout that allows it and a locked cursor, so it is off while
    // the cursor is free.
    p.touch->setLookByDrag(p.touch->buttons().lookByDrag &&
                           world_.input().cursorLock() == CursorLock::Locked);
    // The wish is passed on before shown() is read, so the input layer hears the state that
    // follows from it.
    p.touch->setWanted(world_.input().touchControlsWanted());
    world_.input().setTouchControlsShown(p.touch->shown());
    const bool held = adShowing() || world_.time().timeScale() == 0;
    CursorMode mode = cursorMode(world_.input(), p.touch, held);
    p.window->setCursor(mode.locked, mode.visible);
}

bool Frontend::adShowing() const {
    return parts_->ads && parts_->ads->overlay().active();
}

void Frontend::hold(float realSeconds) {
    Parts& p = *parts_;
    // With lost focus but no ad nothing is ticked or drawn here.
    if (!adShowing()) return;
    // This tick may end the ad; the frame is then still cleared and swapped, only without the ad
    // panel.
    p.ads->tick(realSeconds);
    const IVec2 size = p.window->drawableSize();
    glViewport(0, 0, size.x, size.y);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawOverlays();
    p.window->swap();
    p.drawCallsAtFrameEnd = gl::drawCalls();
}

void Frontend::afterFrame(bool keepPicture) {
    Parts& p = *parts_;
    drawOverlays();
    // Read before the swap, because the back buffer's contents are undefined afterwards.
    if (keepPicture) p.window->readPixels(p.picture);
    p.window->swap();
    p.drawCallsAtFrameEnd = gl::drawCalls();
}

void Frontend::drawOverlays() {
    Parts& p = *parts_;
    const IVec2 size = p.window->drawableSize();
    auto now = std::chrono::steady_clock::now();
    const float seconds = std::chrono::duration<float>(now - p.last).count();
    p.last = now;
    // Each frame moves the value a tenth of the way to its own rate: from 60, a frame of 0.05 s
    // (20 fps) gives 54 + 2 = 56. A zero interval is skipped, as it would divide by zero.
    if (seconds > 0) p.fps = p.fps == 0 ? 1 / seconds : p.fps * 0.9f + 0.1f / seconds;
    // Taken before the overlays draw, against a mark set after the previous swap, so the overlays'
    // own draw calls are left out of the count.
    p.drawCallsPerFrame = gl::drawCalls() - p.drawCallsAtFrameEnd;

    Painter2D& painter = p.ui->painter();
    Font& font = p.ui->font();
    painter.begin(size);
    const float unit = float(std::min(size.x, size.y));
    // Drawing order decides what covers what: touch controls first, the ad panel over them, the
    // FPS counter last.
    for (const OverlayShape& s : p.touch->shapes()) {
        if (s.kind == OverlayShape::Kind::Disc)
            painter.disc(s.centre, s.radius, s.color);
        else
            painter.ring(s.centre, s.radius * 0.85f, s.radius, s.color);
        if (!s.label.empty())
            painter.text(font, s.label,
                         {s.centre.x - s.radius, s.centre.y - s.radius, s.radius * 2, s.radius * 2},
                         std::max(10.0f, s.radius * 0.45f), TextAlignment::Center, kTextLight, false);
    }
    if (p.ads && p.ads->overlay().active()) {
        AdOverlay::Layout l = p.ads->overlay().layout(size);
        painter.rect(l.panel, kAdBackground);
        // Text scales with the shorter side but has a floor: at 1280x720 the title is about 51
        // pixels high and the small text 30.
        const float big = std::max(14.0f, unit / 14), small = std::max(12.0f, unit / 24);
        painter.text(font, l.title, {0, size.y * 0.45f, float(size.x), big * 1.5f}, big,
                     TextAlignment::Center, kTextLight, false);
        painter.text(font, "Simulated ad", {0, size.y * 0.45f - big * 1.6f, float(size.x), small * 1.5f},
                     small, TextAlignment::Center, kTextLight, false);
        if (!l.countdown.empty())
            painter.text(font, l.countdown, {0, size.y * 0.3f, float(size.x), small * 1.5f}, small,
                         TextAlignment::Center, kTextLight, false);
        for (auto [rect, label] : {std::pair{l.skip, "Skip"}, std::pair{l.close, "Close"}}) {
            // A button whose rectangle has no width is left out, label included.
            if (rect.width <= 0) continue;
            painter.rect(rect, kAdButton);
            painter.text(font, label, rect, rect.height * 0.5f, TextAlignment::Center, kAdButtonText, false);
        }
    }
    if (fpsShown_) {
        char text[48];
        std::snprintf(text, sizeof text, "%.0f fps, %llu draws", double(p.fps),
                      static_cast<unsigned long long>(p.drawCallsPerFrame));
        // At 1280x720 h is 24, so the box is 240 wide and 33.6 high with its edge at y = 343.2.
        const float h = std::max(14.0f, unit / 30);
        // Halfway down the left edge: the corners hold the heads-up counts, menu bars and hints.
        const Rect box{4, (float(size.y) - h * 1.4f) * 0.5f, h * 10, h * 1.4f};
        painter.rect(box, kFpsBackground);
        painter.text(font, text, box, h, TextAlignment::Center, kTextLight, false);
    }
    painter.end();
}

// Needs an earlier afterFrame(true); the picture saved is the one from the latest such call.
bool Frontend::saveLastPicture(const std::string& path, std::string& error) const {
    return parts_->picture.savePng(path, error);
}

} // namespace ip::app
