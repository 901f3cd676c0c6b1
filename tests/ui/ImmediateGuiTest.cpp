// The immediate-mode interface: what the passes record, with colour, depth and scale modes.
#include "ui/UiFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"

#include <gmock/gmock.h>

#include <memory>
#include <optional>

using namespace ip;
using namespace ip::test;

namespace {

const TextureRef kCrosshair{"textures/crosshair.png"};
const TextureRef kScope{"textures/scope.png"};

// Draws a crosshair in a faded colour over a scope picture, in every pass it is called for.
class Hud : public Behaviour {
    IP_COMPONENT(Hud)
public:
    int passes = 0;
    void onGui() override {
        ++passes;
        auto& gui = ImmediateGui::of(world());
        if (world().guiPass() == GuiPass::Layout) gui.setColor({0, 1, 0, 1}); // left set: must not leak
        gui.setDepth(0);
        Color remembered = gui.color();
        gui.setColor({1, 0, 0, 0.5f});
        gui.drawTexture({float(gui.screenWidth() / 2 - 16), float(gui.screenHeight() / 2 - 16), 32, 32},
                        kCrosshair, GuiFit::Fit, true, 1);
        gui.setColor(remembered);
        gui.setDepth(5);
        gui.drawTexture({0, 0, float(gui.screenWidth()), float(gui.screenHeight())}, kScope, GuiFit::Crop,
                        true, 1);
        gui.drawTexture({0, 0, 10, 10}, TextureRef{}); // nothing to draw
    }
};
void Hud::describe(Fields<Hud>&) {}

class Painter : public Behaviour {
    IP_COMPONENT(Painter)
public:
    void onGui() override { ImmediateGui::of(world()).drawTexture({0, 0, 100, 100}, kScope, GuiFit::Fit); }
};
void Painter::describe(Fields<Painter>&) {}

// Keeps what it is handed at the end of each frame.
class KeepingBackend : public UiBackend {
public:
    int frames = 0;
    std::vector<UiDrawItem> canvases;
    std::vector<GuiDraw> gui;
    std::optional<IVec2> textureSize(const TextureRef& t) const override {
        if (t == kScope) return IVec2{64, 32};
        return std::nullopt;
    }
    void present(const std::vector<UiDrawItem>& c, const std::vector<GuiDraw>& g) override {
        ++frames;
        canvases = c;
        gui = g;
    }
};

class ImmediateGuiTest : public UiFixture {};

TEST_F(ImmediateGuiTest, OnlyTheRepaintPassIsRecordedInDepthOrder) {
    auto& hud = make("Hud").addComponent<Hud>();
    world.device().setScreenSize({800, 600});
    step();
    EXPECT_EQ(hud.passes, 2) << "a layout and a repaint pass";
    auto drawn = ImmediateGui::of(world).drawn();
    ASSERT_EQ(drawn.size(), 2u);
    // Depth 5 paints first; the crosshair at depth 0 lands over it.
    EXPECT_EQ(drawn[0].texture, kScope);
    EXPECT_EQ(drawn[0].depth, 5);
    EXPECT_EQ(drawn[0].color, Color::white()) << "the colour restored after the crosshair";
    EXPECT_EQ(drawn[1].texture, kCrosshair);
    EXPECT_EQ(drawn[1].color, (Color{1, 0, 0, 0.5f}));
    EXPECT_EQ(drawn[1].depth, 0);
    EXPECT_EQ(drawn[1].rect, (Rect{384, 284, 32, 32}));

    // Every frame starts a fresh list; a frame without onGui leaves it empty.
    step();
    EXPECT_EQ(ImmediateGui::of(world).drawn().size(), 2u);
    hud.setEnabled(false);
    step();
    EXPECT_TRUE(ImmediateGui::of(world).drawn().empty());
}

TEST_F(ImmediateGuiTest, GuiFitsPlaceAndCropThePicture) {
    struct Case {
        GuiFit mode;
        float aspect;
        Rect drawRect, uv;
    };
    const Rect r{0, 0, 200, 100};
    const Case cases[] = {
        {GuiFit::Stretch, 1, r, {0, 0, 1, 1}},
        {GuiFit::Fit, 1, {50, 0, 100, 100}, {0, 0, 1, 1}},
        {GuiFit::Fit, 4, {0, 25, 200, 50}, {0, 0, 1, 1}},
        {GuiFit::Crop, 1, r, {0, 0.25f, 1, 0.5f}},
        {GuiFit::Crop, 4, r, {0.25f, 0, 0.5f, 1}},
        {GuiFit::Crop, 2, r, {0, 0, 1, 1}},
        {GuiFit::Fit, 0, r, {0, 0, 1, 1}}, // shape unknown: fills the rectangle
    };
    for (const Case& c : cases) {
        Rect drawRect, uv;
        ImmediateGui::place(r, c.mode, c.aspect, drawRect, uv);
        EXPECT_EQ(drawRect, c.drawRect) << int(c.mode) << " aspect " << c.aspect;
        EXPECT_EQ(uv, c.uv) << int(c.mode) << " aspect " << c.aspect;
    }
}

TEST_F(ImmediateGuiTest, TheBackendGetsTheFrameAndKnowsTextureShapes) {
    auto backend = std::make_unique<KeepingBackend>();
    KeepingBackend& kept = *backend;
    ui().setBackend(std::move(backend));
    SceneObject& root = canvas("UI");
    element("Health", root.transform(), {0, 0, 100, 20}).addComponent<Image>().setFillAmount(0.5f);
    make("Hud").addComponent<Hud>();
    world.device().setScreenSize({320, 200});
    step(2);
    EXPECT_EQ(kept.frames, 2);
    ASSERT_EQ(kept.canvases.size(), 1u);
    EXPECT_EQ(kept.canvases[0].fillAmount, 0.5f);
    ASSERT_EQ(kept.gui.size(), 2u);
    // The scope is drawn over the whole 320x200 screen with its given aspect 1: its middle band shows.
    EXPECT_EQ(kept.gui[0].uv, (Rect{0, 0.1875f, 1, 0.625f}));
    // ...and, drawn without one, the backend's 64x32 picture fits a square as a 2:1 strip.
    make("Painter").addComponent<Painter>();
    step();
    auto drawn = ImmediateGui::of(world).drawn();
    auto painted = std::find_if(drawn.begin(), drawn.end(), [](auto& d) {
        return d.rect == Rect{0, 0, 100, 100};
    });
    ASSERT_NE(painted, drawn.end());
    EXPECT_EQ(painted->drawRect, (Rect{0, 25, 100, 50}));
    EXPECT_EQ(painted->depth, 5) << "the current depth carries on to the next behaviour in the pass";
}

} // namespace
