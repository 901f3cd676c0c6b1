// The soldier's interface pictures in content/textures/soldier are exactly what draw-icons draws.
#include "Icons.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <set>
#include <string>

namespace ip {
namespace {

// Decodes each PNG in the folder and compares its size and bytes with the pixels drawAll() makes
// in memory, then walks the folder the other way to catch files that belong to no icon. The names
// gathered in the first loop are what the second one checks against.
TEST(IconsTest, TheShippedPicturesAreWhatDrawIconsDraws) {
    const std::filesystem::path dir = std::filesystem::path(IRONPULSE_CONTENT_DIR) / "textures/soldier";
    std::set<std::string> drawn;
    for (const icons::Icon& icon : icons::drawAll()) {
        drawn.insert(icon.name + ".png");
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels =
            stbi_load((dir / (icon.name + ".png")).string().c_str(), &w, &h, &channels, 4);
        ASSERT_NE(pixels, nullptr) << icon.name << ": run build/ci/tools/draw-icons content/textures/soldier";
        // Size is compared first: std::equal takes its length from icon.rgba alone and could run
        // past a smaller decoded picture.
        const bool same =
            w == icon.width && h == icon.height && std::equal(icon.rgba.begin(), icon.rgba.end(), pixels);
        stbi_image_free(pixels);
        EXPECT_TRUE(same) << icon.name << ": run build/ci/tools/draw-icons content/textures/soldier";
    }
    for (const auto& f : std::filesystem::directory_iterator(dir))
        EXPECT_TRUE(drawn.count(f.path().filename().string())) << f.path() << " is drawn by nothing";
}

} // namespace
} // namespace ip
