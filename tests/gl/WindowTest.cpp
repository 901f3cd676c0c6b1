#include "engine/platform/sdl/Window.h"
#include "engine/math/Math.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace ip {
namespace {

TEST(WindowTest, OffscreenContextClearsAndReadsBack) {
    std::string error;
    auto window = Window::open({.title = "test", .size = {64, 32}, .offscreen = true}, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->drawableSize(), glm::ivec2(64, 32));
    glViewport(0, 0, 64, 32);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8); // bottom-left corner
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    PixelImage image = window->readPixels();
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 32);
    EXPECT_EQ(image.at(32, 16)[0], 255);
    EXPECT_EQ(image.at(32, 16)[2], 0);
    // Rows come from the top, so the blue corner is at the last rows.
    EXPECT_EQ(image.at(2, 30)[2], 255);
    EXPECT_EQ(image.at(2, 30)[0], 0);
}

} // namespace
} // namespace ip
