// GlFixture: a world drawn into a small offscreen window, read back as pixels. Each test gets a
// fresh window of kWidth x kHeight whose size is the world's screen size.
#pragma once

#include "engine/platform/Device.h"
#include "engine/platform/sdl/Window.h"
#include "engine/render/RenderService.h"
#include "engine/ui/UiService.h"
#include "support/WorldFixture.h"

#include <memory>
#include <string>

namespace ip::test {

class GlFixture : public WorldFixture {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    GlFixture() {
        std::string error;
        window = Window::open({.title = "test", .size = {kWidth, kHeight}, .offscreen = true}, error);
        if (!window) {
            ADD_FAILURE() << error;
            return;
        }
        world.device().setScreenSize(window->drawableSize());
    }
    // The drawers hold GL objects of the window's context, so they go before the window does.
    ~GlFixture() override {
        world.ensureService<RenderService>().setBackend(nullptr);
        world.ensureService<UiService>().setBackend(nullptr);
    }

    // Pixel (x, y) of the last read-back, y from the top.
    struct Rgb {
        int r, g, b;
    };
    Rgb pixel(const PixelImage& image, int x, int y) const {
        const auto* p = image.at(x, y);
        return {p[0], p[1], p[2]};
    }

    std::unique_ptr<Window> window;
};

} // namespace ip::test
