// Window: the SDL window with its OpenGL 3.3 core context. Headless runs open it through SDL's
// offscreen video driver, which draws into a hidden surface, so screenshots and GL tests need no
// display server. Only engine backends and the program include this (SDL stays out of game code).
//
// Events: pump() takes every pending SDL event, keeps the window's own state up to date (size,
// focus, close) and hands each event to the listeners in the order they were added.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"

union SDL_Event;
struct SDL_Window;

namespace ip {

struct WindowOptions {
    std::string title = "Ironpulse";
    glm::ivec2 size{1280, 720};
    bool offscreen = false; // SDL's offscreen video driver: no display server, nothing shown
    bool resizable = true;
    bool vsync = true;
};

// Pixels read back from the window: rows from the top, 4 bytes (RGBA) per pixel.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    // Pixel (x, y) with y from the TOP; nothing is checked.
    const std::uint8_t* at(int x, int y) const { return rgba.data() + (std::size_t(y) * width + x) * 4; }
    bool savePng(const std::string& path, std::string& error) const;
};

class Window {
public:
    using Listener = std::function<void(const SDL_Event&)>;

    // Nothing on failure, with `error` saying why (no display, no GL 3.3, ...).
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The size in pixels the GL context draws at.
    glm::ivec2 drawableSize() const;
    // The size in window coordinates, which mouse events use; differs on high-density screens.
    glm::ivec2 windowSize() const;
    bool offscreen() const { return offscreen_; }

    void pump();
    void addListener(Listener listener) { listeners_.push_back(std::move(listener)); }

    bool closeRequested() const { return closeRequested_; }
    bool focused() const { return focused_; }
    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen_); }
    // What the game asks of the cursor. Locked is relative mouse mode: the cursor is hidden and held
    // in the window, motion still arrives. A window without focus lets the cursor go whatever is
    // asked, and takes it again when the focus comes back if it is still asked for.
    void setCursor(bool locked, bool visible);
    // The cursor as it is now (an offscreen window keeps the state without a cursor to apply it to).
    bool cursorLocked() const { return cursorLocked_; }
    bool cursorShown() const { return cursorShown_; }
    // SDL's id of this window, which its window events carry.
    std::uint32_t id() const;

    void makeCurrent();
    void swap();
    // The back buffer as it is now (call before swap()).
    PixelImage readPixels() const;
    // The same into `image`, reusing its memory: no allocation while the size stays the same.
    void readPixels(PixelImage& image) const;

    // The GL version the context reports, e.g. "4.5 (Core Profile) Mesa ...".
    std::string glVersion() const;

private:
    Window() = default;

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool offscreen_ = false;
    bool closeRequested_ = false;
    bool focused_ = true;
    bool fullscreen_ = false;
    bool lockWanted_ = false;
    bool showWanted_ = true;
    bool cursorLocked_ = false;
    bool cursorShown_ = true;
    std::vector<Listener> listeners_;

    void applyCursor();
};

} // namespace ip
