#include "engine/platform/sdl/Window.h"
#include "engine/math/Math.h"
#include "engine/platform/sdl/QuietStderr.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace ip {

bool PixelImage::savePng(const std::string& path, std::string& error) const {
    if (width <= 0 || height <= 0) {
        error = path + ": nothing to save (empty image)";
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
        error = path + ": cannot write the PNG file";
        return false;
    }
    return true;
}

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error) {
    // One video driver per process: the first window picks it.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetHint(SDL_HINT_VIDEODRIVER, options.offscreen ? "offscreen" : "");
    // A desktop game keeps running when its window loses focus; the program pauses it instead.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    int started = 0;
    {
        QuietStderr quiet; // display libraries complain on their own; the error below says it once
        started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0) {
        error = std::string("cannot start the video system: ") + SDL_GetError();
        return nullptr;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!options.offscreen && (driver == "offscreen" || driver == "dummy")) {
        // SDL falls back to drawing nowhere when it finds no display; that is no window to play in.
        error = "no display to open a window on";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.offscreen) flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdlWindow = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                             SDL_WINDOWPOS_CENTERED, options.size.x, options.size.y, flags);
    if (!sdlWindow) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(sdlWindow);
    if (!context) {
        error = std::string("cannot get an OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(sdlWindow);
        return nullptr;
    }
    std::unique_ptr<Window> w(new Window());
    w->window_ = sdlWindow;
    w->context_ = context;
    w->offscreen_ = options.offscreen;
    SDL_GL_MakeCurrent(sdlWindow, context);
    SDL_GL_SetSwapInterval(options.vsync && !options.offscreen ? 1 : 0);
    return w;
}

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    // The video system stays up for the rest of the process: closing it unloads the GL driver,
    // and opening the next window (tests open many) would load it all over again.
    if (window_) SDL_DestroyWindow(window_);
}

glm::ivec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 Window::windowSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

void Window::pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) closeRequested_ = true;
        if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(window_)) {
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                closeRequested_ = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focused_ = true;
                applyCursor();
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focused_ = false;
                applyCursor();
                break;
            default:
                break;
            }
        }
        for (auto& listener : listeners_)
            listener(event);
    }
}

void Window::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
}

void Window::setCursor(bool locked, bool visible) {
    lockWanted_ = locked;
    showWanted_ = visible;
    applyCursor();
}

void Window::applyCursor() {
    // Out of focus the pointer belongs to the other windows: free and visible.
    const bool locked = lockWanted_ && focused_;
    const bool shown = focused_ ? showWanted_ && !locked : true;
    if (locked == cursorLocked_ && shown == cursorShown_) return;
    cursorLocked_ = locked;
    cursorShown_ = shown;
    if (offscreen_) return;
    SDL_SetRelativeMouseMode(locked ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

std::uint32_t Window::id() const {
    return SDL_GetWindowID(window_);
}

void Window::makeCurrent() {
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

PixelImage Window::readPixels() const {
    PixelImage image;
    readPixels(image);
    return image;
}

void Window::readPixels(PixelImage& image) const {
    glm::ivec2 size = drawableSize();
    image.width = size.x;
    image.height = size.y;
    const std::size_t row = std::size_t(size.x) * 4;
    image.rgba.resize(row * std::size_t(size.y)); // every byte is written below
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    // GL reads rows from the bottom; swap them in place.
    for (int y = 0; y < size.y / 2; ++y)
        std::swap_ranges(image.rgba.begin() + static_cast<std::ptrdiff_t>(row * y),
                         image.rgba.begin() + static_cast<std::ptrdiff_t>(row * (y + 1)),
                         image.rgba.begin() + static_cast<std::ptrdiff_t>(row * (size.y - 1 - y)));
}

std::string Window::glVersion() const {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return text ? text : "";
}

} // namespace ip
