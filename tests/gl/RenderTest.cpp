// The GL scene renderer on small known scenes, read back from an offscreen window: sky, colours,
// lights, transparency, viewports, lines, particles, textures and meshes edited at run time.
#include "engine/render/gl/GlRenderBackend.h"

#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderService.h"
#include "engine/render/gl/GlCommon.h"
#include "gl/GlFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace ip::test {
namespace {

// The camera at the origin looking down +z; `objects` follow it in the level data.
std::string scene(const std::string& objects) {
    return R"([{"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]})" +
           (objects.empty() ? "" : ", " + objects) + "]";
}

const std::string kBlueSky = R"({"name": "Sky", "components": [{"type": "RenderSettings",
    "skyMaterial": {"color": [0, 0, 1, 1]}}]})";

std::string box(const std::string& color, const std::string& extra = "", const std::string& transform = "") {
    return R"({"name": "Box", "transform": {"position": [0, 0, 3])" + transform +
           R"(}, "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": )" + color +
           "}" + extra + "}]}";
}

class RenderTest : public GlFixture {
protected:
    RenderTest() {
        auto owned = std::make_unique<GlRenderBackend>(content.path());
        backend = owned.get();
        world.ensureService<RenderService>().setBackend(std::move(owned));
    }
    // The GL objects go while the window's context is still there.

    PixelImage draw() {
        step();
        return window ? window->readPixels() : PixelImage{};
    }
    PixelImage draw(const std::string& level) {
        load(level);
        return draw();
    }

    static bool near(Rgb got, Rgb want, int tolerance = 3) {
        return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
               std::abs(got.b - want.b) <= tolerance;
    }
    static std::string text(Rgb c) {
        return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
    }
    // Checks one pixel (y from the top) against a colour.
    void expectPixel(const PixelImage& image, int x, int y, Rgb want, int tolerance = 3) {
        Rgb got = pixel(image, x, y);
        EXPECT_TRUE(near(got, want, tolerance))
            << "pixel (" << x << ", " << y << ") is " << text(got) << ", expected " << text(want);
    }

    static constexpr int kCx = kWidth / 2, kCy = kHeight / 2;
    static Rgb rgb(Color c) {
        return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
    }

    ContentDir content;
    GlRenderBackend* backend = nullptr;
};

TEST_F(RenderTest, BoxInFrontIsItsColourOverTheSky) {
    struct Case {
        const char* name;
        std::string sky;
        Rgb skyColour;
    };
    const Case cases[] = {
        {"sky from the render settings", kBlueSky, {0, 0, 255}},
        {"no render settings", "", rgb(GlRenderBackend::kDefaultSky)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window);
        world.clear();
        std::string objects = box("[1, 0, 0, 1]");
        if (!c.sky.empty()) objects += ", " + c.sky;
        PixelImage image = draw(scene(objects));
        // No light in the scene: the material's own colour.
        expectPixel(image, kCx, kCy, {255, 0, 0});
        for (auto [x, y] : {std::pair{1, 1}, {kWidth - 2, 1}, {1, kHeight - 2}, {kWidth - 2, kHeight - 2}})
            expectPixel(image, x, y, c.skyColour);
    }
}

TEST_F(RenderTest, DisabledOrInactiveRendererDrawsNothing) {
    const std::pair<const char*, std::string> cases[] = {
        {"renderer disabled", box("[1, 0, 0, 1]", R"(, "enabled": false)")},
        {"object switched off", R"({"name": "Box", "active": false, "transform": {"position": [0, 0, 3]},
            "components": [{"type": "MeshRenderer", "mesh": "box"}]})"},
    };
    for (const auto& [name, object] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(window);
        world.clear();
        PixelImage image = draw(scene(kBlueSky + ", " + object));
        expectPixel(image, kCx, kCy, {0, 0, 255});
    }
}

// A directional light lights the faces turned towards where it comes from; the rest get the
// ambient 0.2. The light along the view lights the near face, so that face is the one drawn.
TEST_F(RenderTest, DirectionalLightBrightensTheFacesItFaces) {
    struct Sample {
        int x;
        int lo, hi; // red channel
    };
    struct Case {
        const char* name;
        std::string boxEuler, lightEuler;
        std::vector<Sample> samples;
    };
    const int ambient = 51;
    const Case cases[] = {
        {"light along the view: the near face is lit", "[0, 0, 0]", "[0, 0, 0]", {{kCx, 250, 255}}},
        {"light towards the camera: the near face is dark",
         "[0, 0, 0]",
         "[0, 180, 0]",
         {{kCx, ambient - 2, ambient + 2}}},
        // Turned 45 degrees, the box shows its +x face on the right and its -z face on the left; the
        // light comes from +x.
        {"light from the right: right face lit, left face dark",
         "[0, 45, 0]",
         "[0, -90, 0]",
         {{kCx + 12, 225, 237}, {kCx - 12, ambient - 2, ambient + 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window);
        world.clear();
        std::string light = R"({"name": "Sun", "transform": {"euler": )" + c.lightEuler +
                            R"(}, "components": [{"type": "Light", "kind": "directional"}]})";
        PixelImage image = draw(scene(box("[1, 0, 0, 1]", "", R"(, "euler": )" + c.boxEuler) + ", " + light));
        for (const Sample& s : c.samples) {
            Rgb got = pixel(image, s.x, kCy);
            EXPECT_GE(got.r, s.lo) << "x " << s.x << ": " << text(got);
            EXPECT_LE(got.r, s.hi) << "x " << s.x << ": " << text(got);
            EXPECT_EQ(got.g, 0);
        }
    }
}

TEST_F(RenderTest, PointLightReachesOnlyItsRange) {
    struct Case {
        const char* name;
        float range;
        int lo, hi;
    };
    // The lamp stands 1.5 in front of the box's near face.
    const Case cases[] = {
        {"in range", 10, 230, 255},
        {"out of range: ambient only", 1.2f, 49, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window);
        world.clear();
        std::string lamp = R"({"name": "Lamp", "transform": {"position": [0, 0, 1]}, "components": [
            {"type": "Light", "kind": "point", "range": )" +
                           std::to_string(c.range) + "}]}";
        PixelImage image = draw(scene(box("[1, 0, 0, 1]") + ", " + lamp));
        Rgb got = pixel(image, kCx, kCy);
        EXPECT_GE(got.r, c.lo) << text(got);
        EXPECT_LE(got.r, c.hi) << text(got);
    }
}

// Blended after the opaque surfaces, with no depth of their own, so what is behind shows through.
TEST_F(RenderTest, TransparentBoxBlendsWithWhatIsBehind) {
    const std::string transparentRed =
        R"({"name": "Glass", "transform": {"position": [0, 0, 2]}, "components": [{"type": "MeshRenderer",
            "mesh": "box", "material": {"color": [1, 0, 0, 0.5], "transparent": true}}]})";
    const std::string greenBehind =
        R"({"name": "Wall", "transform": {"position": [0, 0, 5], "scale": [4, 4, 1]}, "components": [
            {"type": "MeshRenderer", "mesh": "box", "material": {"color": [0, 1, 0, 1]}}]})";
    const std::pair<const char*, std::pair<std::string, Rgb>> cases[] = {
        {"over the sky", {transparentRed, {128, 0, 128}}},
        // Listed first, so a backend drawing in creation order would hide the wall behind it.
        {"over an opaque box", {transparentRed + ", " + greenBehind, {128, 128, 0}}},
    };
    for (const auto& [name, c] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(window);
        world.clear();
        PixelImage image = draw(scene(kBlueSky + ", " + c.first));
        expectPixel(image, kCx, kCy, c.second, 4);
    }
}

TEST_F(RenderTest, EachCameraDrawsItsOwnViewport) {
    ASSERT_TRUE(window);
    // The right camera stands far to the side, over a green box, and clears only its half.
    PixelImage image = draw(R"([
      {"name": "Left", "components": [{"type": "Camera", "viewport": [0, 0, 0.5, 1]}]},
      {"name": "Right", "transform": {"position": [100, 0, 0]},
       "components": [{"type": "Camera", "viewport": [0.5, 0, 0.5, 1], "depth": 1}]},
      {"name": "Red", "transform": {"position": [0, 0, 3]},
       "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [1, 0, 0, 1]}}]},
      {"name": "Green", "transform": {"position": [100, 0, 3]},
       "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [0, 1, 0, 1]}}]},
      )" + kBlueSky + "]");
    expectPixel(image, kWidth / 4, kCy, {255, 0, 0});
    expectPixel(image, kWidth * 3 / 4, kCy, {0, 255, 0});
    // Each box sits in the middle of its own half: the middle of the screen is sky on both sides.
    expectPixel(image, kCx - 2, kCy, {0, 0, 255});
    expectPixel(image, kCx + 2, kCy, {0, 0, 255});
}

// A horizontal ribbon from x = -2 to 2, thin at the left end and wide at the right, facing the camera.
TEST_F(RenderTest, LineRendererDrawsAWideningRibbon) {
    struct Case {
        const char* name;
        std::string objectPosition;
        bool worldSpace;
        int row; // where the line crosses the middle column, from the top
    };
    const Case cases[] = {
        {"world points", "[0, 5, 0]", true, kCy},
        // Local points ride on the object, raised by 0.5 at a distance of 4.
        {"local points", "[0, 0.5, 0]", false, kCy - 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window);
        world.clear();
        PixelImage image = draw(scene(kBlueSky + R"(, {"name": "Line", "transform": {"position": )" +
                                      c.objectPosition + R"(}, "components": [{"type": "LineRenderer",
            "points": [[-2, 0, 4], [2, 0, 4]], "startWidth": 0.05, "endWidth": 0.6,
            "useWorldSpace": )" + (c.worldSpace ? "true" : "false") +
                                      R"(, "material": {"color": [1, 1, 0, 1]}}]})"));
        expectPixel(image, kCx, c.row, {255, 255, 0});
        // Counted down a column: few rows near the thin end, many near the wide end.
        auto thickness = [&](int x) {
            int n = 0;
            for (int y = 0; y < kHeight; ++y)
                n += near(pixel(image, x, y), {255, 255, 0}, 40) ? 1 : 0;
            return n;
        };
        int thin = thickness(kCx - 50), wide = thickness(kCx + 50);
        EXPECT_GE(thin, 1);
        EXPECT_LE(thin, 4);
        EXPECT_GE(wide, 10);
    }
}

TEST_F(RenderTest, ParticlesShowAsCameraFacingSpots) {
    ASSERT_TRUE(window);
    // Still particles piling up on one spot 4 units ahead.
    PixelImage image = draw(scene(kBlueSky + R"(, {"name": "Sparks", "transform": {"position": [0, 0, 4]},
        "components": [{"type": "Particles", "startSpeed": 0, "emissionRate": 600, "lifetime": 100,
                        "startSize": 1, "material": {"color": [0, 1, 0, 1]}}]})"));
    expectPixel(image, kCx, kCy, {0, 255, 0}, 6);
    expectPixel(image, 2, 2, {0, 0, 255});
    // The spot is round: the corners of its square are still sky.
    int half = static_cast<int>(0.5f / (std::tan(30.0f * 3.14159265f / 180.0f) * 4) * kCy);
    expectPixel(image, kCx + half - 1, kCy - half + 1, {0, 0, 255}, 10);
}

// A texture is laid the way up it was drawn: its top row on the top of a quad, and of the sky.
TEST_F(RenderTest, TexturesAreTheRightWayUp) {
    PixelImage picture{1, 2, {255, 0, 0, 255, 0, 0, 255, 255}}; // red over blue
    std::string error;
    std::filesystem::create_directories(content.path() + "/textures");
    ASSERT_TRUE(picture.savePng(content.path() + "/textures/redOverBlue.png", error)) << error;
    const std::pair<const char*, std::string> cases[] = {
        {"on a quad", R"({"name": "Poster", "transform": {"position": [0, 0, 1.2], "scale": [1.5, 1.5, 1]},
            "components": [{"type": "MeshRenderer", "mesh": "quad",
                            "material": {"texture": "textures/redOverBlue.png"}}]})"},
        {"on the sky", R"({"name": "Sky", "components": [{"type": "RenderSettings",
            "skyMaterial": {"texture": "textures/redOverBlue.png"}}]})"},
    };
    for (const auto& [name, object] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(window);
        world.clear();
        PixelImage image = draw(scene(object));
        expectPixel(image, kCx, 5, {255, 0, 0}, 6);
        expectPixel(image, kCx, kHeight - 6, {0, 0, 255}, 6);
    }
}

// A mesh edited while the game runs is drawn as it is now; renderers sharing a primitive share its
// buffers, and buffers go with the last renderer using them.
TEST_F(RenderTest, MeshesEditedAtRunTimeAreUploadedAgain) {
    ASSERT_TRUE(window);
    load(scene(kBlueSky + R"(, {"name": "A", "transform": {"position": [0, 0, 2]}, "components": [
        {"type": "MeshRenderer", "mesh": "quad", "material": {"color": [1, 1, 1, 1]}}]},
      {"name": "B", "transform": {"position": [-1.2, 0, 2]}, "components": [
        {"type": "MeshRenderer", "mesh": "quad"}]})"));
    PixelImage image = draw();
    expectPixel(image, kCx, kCy, {255, 255, 255});
    EXPECT_EQ(backend->cachedMeshCount(), 1);

    // Shifted right by 1.5: the middle is sky again and the right edge is covered.
    auto& quad = *world.find("A")->getComponent<MeshRenderer>();
    std::vector<Vec3> moved = quad.mesh.vertices();
    for (Vec3& v : moved)
        v.x += 1.5f;
    quad.mesh.setVertices(moved);
    image = draw();
    expectPixel(image, kCx, kCy, {0, 0, 255});
    expectPixel(image, kWidth - 4, kCy, {255, 255, 255});
    // B still holds the primitive, A its own edited copy.
    EXPECT_EQ(backend->cachedMeshCount(), 2);

    world.destroy(*world.find("A"));
    step(2);
    EXPECT_EQ(backend->cachedMeshCount(), 1);
}

// Boxes of one mesh go out in one instanced draw, yet each shows its own colour where it stands; a
// mirrored one is a batch of its own and still shows its outside.
TEST_F(RenderTest, BatchedBoxesEachShowTheirOwnColourAndPlace) {
    ASSERT_TRUE(window);
    const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {255, 0, 255}};
    std::string objects = kBlueSky;
    for (int i = 0; i < 4; ++i) {
        const Rgb& c = colours[i];
        objects +=
            R"(, {"name": "Box", "transform": {"position": [)" + std::to_string(-2.25 + 1.5 * i) +
            R"(, 0, 6], "scale": [)" + (i == 3 ? "-1" : "1") +
            R"(, 1, 1]}, "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [)" +
            std::to_string(c.r / 255) + ", " + std::to_string(c.g / 255) + ", " + std::to_string(c.b / 255) +
            ", 1]}}]}";
    }
    load(scene(objects));
    step();
    const std::uint64_t before = gl::drawCalls();
    PixelImage image = draw();
    // One draw for the three upright boxes, one for the mirrored one.
    EXPECT_EQ(gl::drawCalls() - before, 2u);
    // 1.5 apart at a distance of 6: about 30 pixels apart on screen.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        expectPixel(image,
                    kCx + int(std::lround((-2.25 + 1.5 * i) / (std::tan(30.0 * 3.14159265 / 180) * 6) * kCy)),
                    kCy, colours[i]);
    }
}

// With more lights than a surface takes, each side of the scene is lit by its own lamps: a red
// cluster on the left, a green one on the right, seven lamps each.
TEST_F(RenderTest, WithManyLightsEachSurfaceTakesItsNearestOnes) {
    ASSERT_TRUE(window);
    std::string objects = kBlueSky;
    for (float side : {-1.0f, 1.0f}) {
        const std::string colour = side < 0 ? "[1, 0, 0, 1]" : "[0, 1, 0, 1]";
        for (int i = 0; i < 7; ++i)
            objects +=
                R"(, {"name": "Lamp", "transform": {"position": [)" +
                std::to_string(side * (1.5 + 0.01 * i)) +
                R"(, 0, 4]}, "components": [{"type": "Light", "kind": "point", "range": 2.5, "intensity": 0.15,
                       "color": )" +
                colour + "}]}";
        objects += R"(, {"name": "Box", "transform": {"position": [)" + std::to_string(side * 1.5) +
                   R"(, 0, 6]}, "components": [{"type": "MeshRenderer", "mesh": "box"}]})";
    }
    PixelImage image = draw(scene(objects));
    const int offset = int(std::lround(1.5 / (std::tan(30.0 * 3.14159265 / 180) * 6) * kCy));
    const Rgb left = pixel(image, kCx - offset, kCy), right = pixel(image, kCx + offset, kCy);
    EXPECT_GT(left.r, left.g + 60) << text(left);
    EXPECT_GT(right.g, right.r + 60) << text(right);
}

} // namespace
} // namespace ip::test
