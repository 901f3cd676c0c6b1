// The interface drawn with GL into the offscreen window: text, fills, canvas-group alpha, control
// states, world panels and the immediate-mode draws, read back as pixels.
// GlFixture.h uses Device without including it.
#include "engine/platform/Device.h"

#include "gl/GlFixture.h"

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/gl/GlCommon.h"
#include "engine/ui/Controls.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/UiService.h"
#include "engine/ui/gl/Font.h"
#include "engine/ui/gl/GlUiBackend.h"

#include <epoxy/gl.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using namespace ip;
using namespace ip::test;

namespace {

const TextureRef kWhite{"textures/white.png"};

// Two immediate-mode draws: the one with the lower depth is made first, so call order alone would
// bury it.
class GuiPainter : public Behaviour {
    IP_COMPONENT(GuiPainter)
public:
    void onGui() override {
        auto& gui = ImmediateGui::of(world());
        gui.setDepth(0);
        gui.setColor({0, 0, 1, 1});
        gui.drawTexture({30, 20, 40, 30}, kWhite);
        gui.setDepth(1);
        gui.setColor({1, 0, 0, 1});
        gui.drawTexture({10, 10, 40, 30}, kWhite);
    }
};
void GuiPainter::describe(Fields<GuiPainter>&) {}

class UiTest : public GlFixture {
protected:
    UiTest() {
        Registry::instance().add<GuiPainter>();
        // 2x2: red, green over blue, white, so orientation and fills of a sprite can be told apart.
        PixelImage quads{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}};
        PixelImage white{1, 1, {255, 255, 255, 255}};
        std::string error;
        std::filesystem::create_directories(content.path() + "/textures");
        EXPECT_TRUE(quads.savePng(content.path() + "/textures/quads.png", error)) << error;
        EXPECT_TRUE(white.savePng(content.path() + "/textures/white.png", error)) << error;
        if (window) ui().setBackend(std::make_unique<GlUiBackend>(world, content.path()));
    }
    // The backend's GL objects go while the window's context still exists.

    UiService& ui() { return world.ensureService<UiService>(); }

    // One frame over a framebuffer cleared to `background`, read back.
    PixelImage frame(Color background = Color::white(), float clearDepth = 1) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(background.r, background.g, background.b, 1);
        glClearDepth(clearDepth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        step();
        return window->readPixels();
    }
    // Pixel at (x, y) with y from the BOTTOM, as the interface places things.
    Rgb at(const PixelImage& image, float x, float y) const {
        return pixel(image, int(x), kHeight - 1 - int(y));
    }

    // A screen canvas of the given children (level-data text).
    void canvas(const std::string& children, const std::string& canvasComponents = "") {
        load(R"([{"name": "UI", "components": [{"type": "Canvas"})" + canvasComponents +
             R"(], "children": [)" + children + "]}]");
    }
    // An element at a fixed place: bottom-left anchored, pixels.
    static std::string element(const std::string& name, Rect r, const std::string& components) {
        return R"({"name": ")" + name +
               R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
                  "pivot": [0, 0], "position": [)" +
               std::to_string(r.x) + ", " + std::to_string(r.y) + R"(], "size": [)" +
               std::to_string(r.width) + ", " + std::to_string(r.height) + "]}, " + components + "]}";
    }

    ContentDir content;
};

template <class P> bool dark(P p) {
    return p.r < 128 && p.g < 128 && p.b < 128;
}

TEST_F(UiTest, TextDarkensItsRectAndNothingOutsideIt) {
    ASSERT_TRUE(window);
    const Rect box{20, 40, 120, 40};
    canvas(element("Label", box,
                   R"({"type": "Text", "text": "Hello, World", "fontSize": 18, "color": [0, 0, 0, 1]})"));
    PixelImage image = frame();
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (dark(at(image, float(x), float(y))))
                ++(box.contains({float(x) + 0.5f, float(y) + 0.5f}) ? inside : outside);
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);
}

// Panels and the labels on them share one draw (solid shapes come from the font atlas's white
// spot), and still paint in their order: a later panel hides the part of a label it covers, a later
// label shows on it. A label of another size needs an atlas of its own, so a draw of its own.
TEST_F(UiTest, PanelsAndLabelsShareDrawsAndKeepTheirOrder) {
    ASSERT_TRUE(window);
    struct Case {
        const char* name;
        int topFontSize;
        std::uint64_t draws;
    };
    const Case cases[] = {{"one text size", 18, 1}, {"two text sizes", 30, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.clear();
        const std::string text =
            R"({"type": "Text", "text": "MMMMMMMM", "fontSize": 18, "color": [0, 0, 0, 1]})";
        canvas(element("Under", {10, 10, 140, 50}, R"({"type": "Image", "color": [1, 0, 0, 1]})") + ", " +
               element("Label", {10, 10, 140, 50}, text) + ", " +
               element("Cover", {80, 5, 75, 60}, R"({"type": "Image", "color": [0, 1, 0, 1]})") + ", " +
               element("Top", {85, 70, 70, 40},
                       R"({"type": "Text", "text": "MM", "fontSize": )" + std::to_string(c.topFontSize) +
                           R"(, "color": [0, 0, 1, 1]})") +
               ", " + element("Last", {0, 100, 20, 20}, R"({"type": "Image", "color": [1, 1, 0, 1]})"));
        step();
        const std::uint64_t before = gl::drawCalls();
        PixelImage image = frame();
        EXPECT_EQ(gl::drawCalls() - before, c.draws);
        // The label shows on the red panel's left part and nowhere on the green cover.
        int darkOnRed = 0, notGreen = 0, blueOnTop = 0;
        for (int y = 12; y < 58; ++y) {
            for (int x = 12; x < 78; ++x)
                darkOnRed += dark(at(image, float(x), float(y))) ? 1 : 0;
            for (int x = 82; x < 153; ++x) {
                const Rgb p = at(image, float(x), float(y));
                notGreen += p.r != 0 || p.g != 255 || p.b != 0 ? 1 : 0;
            }
        }
        for (int y = 70; y < 110; ++y)
            for (int x = 85; x < 155; ++x) {
                const Rgb p = at(image, float(x), float(y));
                blueOnTop += p.b > 128 && p.r < 100 && p.g < 100 ? 1 : 0;
            }
        EXPECT_GT(darkOnRed, 60);
        EXPECT_EQ(notGreen, 0);
        EXPECT_GT(blueOnTop, 30);
        const Rgb last = at(image, 10, 110);
        EXPECT_EQ(last.r, 255);
        EXPECT_EQ(last.g, 255);
        EXPECT_EQ(last.b, 0);
    }
}

TEST_F(UiTest, TextSitsWhereItsAlignmentPutsIt) {
    ASSERT_TRUE(window);
    const TextAlignment alignments[] = {
        TextAlignment::TopLeft,    TextAlignment::Top,    TextAlignment::TopRight,
        TextAlignment::Left,       TextAlignment::Center, TextAlignment::Right,
        TextAlignment::BottomLeft, TextAlignment::Bottom, TextAlignment::BottomRight};
    const char* names[] = {"topLeft", "top",        "topRight", "left",       "center",
                           "right",   "bottomLeft", "bottom",   "bottomRight"};
    // The label fills the screen; its ink's centre must fall in the matching third each way.
    canvas(element("Label", {0, 0, float(kWidth), float(kHeight)},
                   R"({"type": "Text", "text": "Ab", "fontSize": 16, "color": [0, 0, 0, 1]})"));
    Text* text = world.find("Label")->getComponent<Text>();
    for (int i = 0; i < 9; ++i) {
        text->alignment = alignments[i];
        PixelImage image = frame();
        float sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (dark(at(image, float(x), float(y)))) sx += float(x), sy += float(y), ++n;
        ASSERT_GT(n, 0) << names[i];
        int column = int(sx / float(n) / (kWidth / 3.0f)),
            rowFromTop = 2 - int(sy / float(n) / (kHeight / 3.0f));
        EXPECT_EQ(column, i % 3) << names[i];
        EXPECT_EQ(rowFromTop, i / 3) << names[i];
    }
}

TEST_F(UiTest, FontWrapsInsideTheWidthAndMeasuresLines) {
    ASSERT_TRUE(window);
    Font font;
    ASSERT_TRUE(font.ok());
    EXPECT_EQ(font.lineWidth("", 16), 0);
    EXPECT_GT(font.lineWidth("Wide words", 16), font.lineWidth("Wide", 16));
    EXPECT_FLOAT_EQ(font.lineWidth("one\ntwo and more", 16), font.lineWidth("one", 16));
    EXPECT_GT(font.lineHeight(32), font.lineHeight(16));
    // Beyond the baked sizes text scales, so measures stay in proportion (world panels use tiny units).
    EXPECT_NEAR(font.lineWidth("Score", Font::kMaxSize * 2), 2 * font.lineWidth("Score", Font::kMaxSize),
                0.01);
    EXPECT_NEAR(font.lineHeight(0.5f), font.lineHeight(Font::kMinSize) / Font::kMinSize * 0.5f, 1e-4);
    EXPECT_EQ(font.lineHeight(0), 0);

    const float width = std::max(font.lineWidth("Refill your", 16), font.lineWidth("missiles now", 16)) + 1;
    auto lines = font.wrap("Refill your missiles now\nOK", 16, width);
    EXPECT_THAT(lines, ::testing::ElementsAre("Refill your", "missiles now", "OK"));
    // A word longer than the line is cut, and no piece overflows.
    for (const auto& line : font.wrap("Supercalifragilistic", 16, 40))
        EXPECT_LE(font.lineWidth(line, 16), 40) << line;
    EXPECT_GT(font.wrap("Supercalifragilistic", 16, 40).size(), 1u);
    // Latin-1 letters have glyphs of their own; unknown characters still take a place.
    EXPECT_GT(font.lineWidth("\xC3\xA9t\xC3\xA9", 16), font.lineWidth("t", 16));
    EXPECT_GT(font.lineWidth("\xE2\x82\xAC", 16), 0);
}

// A sign in the scene with 2-unit letters, seen 10 pixels to the unit, is drawn from the 20-pixel
// atlas at the same place and size as before: only the atlas changes, so nothing is blurred.
TEST_F(UiTest, WorldTextIsDrawnFromTheAtlasOfItsSizeOnScreen) {
    ASSERT_TRUE(window);
    Font font;
    ASSERT_TRUE(font.ok());
    const Rect box{-12, -1.5f, 24, 3};
    Font::Layout tiny = font.layout("ARENA", box, 2, TextAlignment::Center);
    Font::Layout sharp = font.layout("ARENA", box, 2, TextAlignment::Center, true, 10);
    Font::Layout big = font.layout("ARENA", {-120, -15, 240, 30}, 20, TextAlignment::Center);
    ASSERT_EQ(sharp.glyphs.size(), 5u);
    ASSERT_EQ(tiny.glyphs.size(), 5u);
    EXPECT_NE(sharp.texture, tiny.texture);
    EXPECT_EQ(sharp.texture, big.texture) << "the atlas of the on-screen size";
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(sharp.glyphs[i].rect.x, big.glyphs[i].rect.x / 10, 0.15f) << i;
        EXPECT_NEAR(sharp.glyphs[i].rect.height, big.glyphs[i].rect.height / 10, 0.15f) << i;
        EXPECT_NEAR(sharp.glyphs[i].rect.x, tiny.glyphs[i].rect.x, 0.6f) << i << ": about where it was";
    }

    // How many pixels a world item's units cover, kept to a few atlas sizes.
    struct Case {
        const char* what;
        Rect rect;
        std::array<Vec2, 4> corners; // bottom-left, top-left, top-right, bottom-right
        CanvasMode mode;
        float expected;
    };
    const Case cases[] = {
        {"screen canvases are in pixels already", {0, 0, 24, 3}, {}, CanvasMode::Screen, 1},
        {"10 pixels to the unit",
         box,
         {Vec2{0, 0}, Vec2{0, 30}, Vec2{240, 30}, Vec2{240, 0}},
         CanvasMode::World,
         10},
        {"seen at a slant: the longer side counts",
         box,
         {Vec2{0, 0}, Vec2{0, 30}, Vec2{120, 25}, Vec2{120, 5}},
         CanvasMode::World,
         10},
        {"large: 70 pixel letters step to 72, then the 64 cap",
         box,
         {Vec2{0, 0}, Vec2{0, 105}, Vec2{840, 105}, Vec2{840, 0}},
         CanvasMode::World,
         32},
        {"30 pixels step to 32",
         box,
         {Vec2{0, 0}, Vec2{0, 45}, Vec2{360, 45}, Vec2{360, 0}},
         CanvasMode::World,
         16},
    };
    for (const Case& c : cases) {
        UiDrawItem item;
        item.kind = UiDrawKind::Text;
        item.mode = c.mode;
        item.rect = c.rect;
        item.fontSize = 2;
        if (c.mode == CanvasMode::World) item.screenCorners = c.corners;
        EXPECT_FLOAT_EQ(GlUiBackend::pixelsPerUnit(item), c.expected) << c.what;
    }
}

TEST_F(UiTest, AMissingFontSaysSoOnceAndDrawsNoText) {
    ASSERT_TRUE(window);
    const std::string missing = content.path() + "/no-such-font.ttf";
    ui().setBackend(std::make_unique<GlUiBackend>(world, content.path(), missing));
    canvas(element("Label", {0, 0, 160, 120}, R"({"type": "Text", "text": "Hello", "color": [0, 0, 0, 1]})"));
    PixelImage image = frame();
    frame();
    int darkPixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            darkPixels += dark(pixel(image, x, y));
    EXPECT_EQ(darkPixels, 0);
    int said = 0;
    for (const auto& line : Log::lastTexts(200))
        said += line.find(missing) != std::string::npos;
    EXPECT_EQ(said, 1);
}

// Samples at the centres of the image's quarters: bottom-left, top-left, top-right, bottom-right.
// 1 filled, 0 empty, -1 on the edge of the fill (not checked).
TEST_F(UiTest, FillsShowThePartTheirMethodAndOriginSay) {
    ASSERT_TRUE(window);
    struct Case {
        FillMethod method;
        int origin;
        float amount;
        int bl, tl, tr, br;
    };
    const Case cases[] = {
        {FillMethod::Radial360, 0, 0.25f, 1, 0, 0, 0}, {FillMethod::Radial360, 1, 0.25f, 0, 1, 0, 0},
        {FillMethod::Radial360, 2, 0.25f, 0, 0, 1, 0}, {FillMethod::Radial360, 3, 0.25f, 0, 0, 0, 1},
        {FillMethod::Radial360, 0, 0.75f, 1, 1, 1, 0}, {FillMethod::Radial360, 0, 0, 0, 0, 0, 0},
        {FillMethod::Radial180, 0, 0.5f, 1, 1, 0, 0},  {FillMethod::Radial180, 2, 0.5f, 0, 0, 1, 1},
        {FillMethod::Radial90, 0, 0.5f, -1, 1, -1, 0}, {FillMethod::Radial90, 2, 0.5f, -1, 0, -1, 1},
        {FillMethod::Horizontal, 0, 0.5f, 1, 1, 0, 0}, {FillMethod::Horizontal, 1, 0.5f, 0, 0, 1, 1},
        {FillMethod::Vertical, 0, 0.5f, 1, 0, 0, 1},   {FillMethod::Vertical, 1, 0.5f, 0, 1, 1, 0},
        {FillMethod::Horizontal, 0, 1, 1, 1, 1, 1},
    };
    const Rect box{40, 20, 80, 80};
    canvas(element("Fill", box, R"({"type": "Image", "color": [1, 0, 0, 1], "filled": true})"));
    Image* image = world.find("Fill")->getComponent<Image>();
    for (const Case& c : cases) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->setFillAmount(c.amount);
        PixelImage shot = frame();
        const float qx[] = {0.25f, 0.25f, 0.75f, 0.75f}, qy[] = {0.25f, 0.75f, 0.75f, 0.25f};
        const int expected[] = {c.bl, c.tl, c.tr, c.br};
        const char* quarter[] = {"bottom-left", "top-left", "top-right", "bottom-right"};
        for (int q = 0; q < 4; ++q) {
            if (expected[q] < 0) continue;
            Rgb p = at(shot, box.x + qx[q] * box.width, box.y + qy[q] * box.height);
            bool filled = p.r > 200 && p.g < 60;
            EXPECT_EQ(filled, expected[q] == 1)
                << EnumNames<FillMethod>::values[int(c.method)].second << " origin " << c.origin << " at "
                << c.amount << ", " << quarter[q];
        }
    }
}

TEST_F(UiTest, ASpriteKeepsItsPictureUprightAndAFillCutsIt) {
    ASSERT_TRUE(window);
    const Rect box{40, 20, 80, 80};
    canvas(element("Picture", box, R"({"type": "Image", "sprite": "textures/quads.png"})"));
    auto quarter = [&](const PixelImage& shot, float fx, float fy) {
        return at(shot, box.x + fx * box.width, box.y + fy * box.height);
    };
    PixelImage whole = frame({0, 0, 0, 1});
    EXPECT_GT(quarter(whole, 0.25f, 0.75f).r, 200) << "red at the top left";
    EXPECT_GT(quarter(whole, 0.75f, 0.75f).g, 200) << "green at the top right";
    EXPECT_GT(quarter(whole, 0.25f, 0.25f).b, 200) << "blue at the bottom left";
    EXPECT_LT(quarter(whole, 0.25f, 0.25f).r, 60);

    // Cut from the right, the right half of the picture stays where it was.
    Image* image = world.find("Picture")->getComponent<Image>();
    image->filled = true;
    image->fillOrigin = 1;
    image->setFillAmount(0.5f);
    PixelImage cut = frame({0, 0, 0, 1});
    EXPECT_GT(quarter(cut, 0.75f, 0.75f).g, 200);
    EXPECT_GT(quarter(cut, 0.75f, 0.25f).r, 200);
    EXPECT_GT(quarter(cut, 0.75f, 0.25f).b, 200);
    EXPECT_EQ(quarter(cut, 0.25f, 0.75f).r, 0);
    EXPECT_EQ(quarter(cut, 0.25f, 0.25f).b, 0);
}

TEST_F(UiTest, CanvasGroupAlphaScalesAnImagesContribution) {
    ASSERT_TRUE(window);
    struct Case {
        const char* groups; // on the canvas
        const char* inner;  // on the image's parent
        int expected;
    };
    const Case cases[] = {
        {"", "", 255},
        {R"(, {"type": "CanvasGroup", "alpha": 0.5})", "", 128},
        {R"(, {"type": "CanvasGroup", "alpha": 0.5})", R"({"type": "CanvasGroup", "alpha": 0.5})", 64}};
    for (const Case& c : cases) {
        world.clear();
        std::string inner = c.inner[0] ? std::string(c.inner) : std::string();
        canvas(R"({"name": "Panel", "components": [)" + inner + R"(], "children": [)" +
                   element("Image", {40, 20, 80, 80}, R"({"type": "Image"})") + "]}",
               c.groups);
        PixelImage shot = frame({0, 0, 0, 1});
        EXPECT_NEAR(at(shot, 80, 60).r, c.expected, 2) << c.groups << " / " << c.inner;
        EXPECT_EQ(at(shot, 10, 10).r, 0);
    }
}

TEST_F(UiTest, ImmediateDrawsLandAtTheirRectFromTheTopAndLowerDepthPaintsOver) {
    ASSERT_TRUE(window);
    make("Hud").addComponent<GuiPainter>();
    PixelImage shot = frame();
    // Pixels as (x, y from the top).
    auto fromTop = [&](int x, int y) { return pixel(shot, x, y); };
    Rgb redOnly = fromTop(15, 15), blueOnly = fromTop(60, 45), both = fromTop(40, 30), none = fromTop(5, 5);
    EXPECT_TRUE(redOnly.r > 200 && redOnly.b < 60);
    EXPECT_TRUE(blueOnly.b > 200 && blueOnly.r < 60);
    EXPECT_TRUE(both.b > 200 && both.r < 60) << "depth 0 paints over depth 1";
    EXPECT_TRUE(none.r > 200 && none.g > 200 && none.b > 200);
    EXPECT_EQ(ui().backend().textureSize(kWhite), IVec2(1, 1));
    EXPECT_EQ(ui().backend().textureSize({"textures/none.png"}), std::nullopt);
}

TEST_F(UiTest, ButtonsShowTheirStates) {
    ASSERT_TRUE(window);
    canvas(element("Play", {10, 20, 60, 40}, R"({"type": "Image"}, {"type": "Button"})") + ", " +
           element("Locked", {90, 20, 60, 40},
                   R"({"type": "Image"}, {"type": "Button", "interactable": false})"));
    auto brightness = [&](const PixelImage& shot, float x) {
        Rgb p = at(shot, x, 40);
        return p.r + p.g + p.b;
    };
    // Pointer away from both.
    script().pointer(world.time().frameCount(), {5, 110});
    PixelImage idle = frame({0, 0, 0, 1});
    EXPECT_EQ(brightness(idle, 40), 3 * 255);
    EXPECT_LT(brightness(idle, 120), brightness(idle, 40) / 2) << "a button that cannot be pressed is dimmed";

    script().pointer(world.time().frameCount(), {40, 40});
    PixelImage hovered = frame({0, 0, 0, 1});
    script().pointerButton(world.time().frameCount(), 0, true);
    PixelImage held = frame({0, 0, 0, 1});
    PixelImage stillHeld = frame({0, 0, 0, 1});
    EXPECT_LT(brightness(hovered, 40), brightness(idle, 40));
    EXPECT_LT(brightness(held, 40), brightness(hovered, 40));
    EXPECT_EQ(brightness(stillHeld, 40), brightness(held, 40));
    EXPECT_EQ(brightness(held, 120), brightness(idle, 120));
}

TEST_F(UiTest, AToggleShowsACheckOnlyWhenOn) {
    ASSERT_TRUE(window);
    canvas(element("Audio", {20, 20, 120, 40}, R"({"type": "Image"}, {"type": "Toggle", "isOn": false})"));
    auto darkCount = [&](const PixelImage& shot) {
        int n = 0;
        for (int y = 25; y < 55; ++y)
            for (int x = 25; x < 55; ++x)
                n += dark(at(shot, float(x), float(y)));
        return n;
    };
    int off = darkCount(frame());
    world.find("Audio")->getComponent<Toggle>()->setIsOn(true);
    int on = darkCount(frame());
    EXPECT_GT(on, off + 20);
}

TEST_F(UiTest, AWorldPanelIsSeenThroughItsCameraAndHiddenBehindNearerDepth) {
    ASSERT_TRUE(window);
    // A 2x2 panel 5 units in front of the camera, a red image over all of it.
    load(R"([{"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
             {"name": "Panel", "transform": {"position": [0, 0, 5]}, "components": [
               {"type": "Canvas", "mode": "world"}, {"type": "RectTransform", "size": [2, 2]}],
              "children": [{"name": "Red", "components": [
                {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                {"type": "Image", "color": [1, 0, 0, 1]}]}]}])");
    PixelImage seen = frame();
    Rgb centre = at(seen, kWidth / 2.0f, kHeight / 2.0f), corner = at(seen, 2, 2);
    EXPECT_TRUE(centre.r > 200 && centre.g < 60) << centre.r << " " << centre.g;
    EXPECT_TRUE(corner.g > 200) << "the panel does not cover the screen";
    // Where the panel's edge should be: half its height over the camera's half-height at 5 units.
    const float halfHeight = 5 * std::tan(glm::radians(30.0f));
    const float edge = kHeight / 2.0f + (1 / halfHeight) * (kHeight / 2.0f);
    EXPECT_GT(at(seen, kWidth / 2.0f, edge + 2).g, 200) << "above the edge is background";
    EXPECT_LT(at(seen, kWidth / 2.0f, edge - 2).g, 60) << "below the edge is panel";

    PixelImage hidden = frame(Color::white(), 0);
    Rgb behind = at(hidden, kWidth / 2.0f, kHeight / 2.0f);
    EXPECT_TRUE(behind.g > 200) << "nearer depth hides the panel";
}

} // namespace
