// Rectangles from anchors, pivot, position and size, and how they follow the screen.
#include "ui/UiFixture.h"

#include "engine/platform/Device.h"

using namespace ip;
using namespace ip::test;

namespace {

class LayoutTest : public UiFixture {};

void expectRect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_FLOAT_EQ(got.x, want.x) << what;
    EXPECT_FLOAT_EQ(got.y, want.y) << what;
    EXPECT_FLOAT_EQ(got.width, want.width) << what;
    EXPECT_FLOAT_EQ(got.height, want.height) << what;
}

TEST_F(LayoutTest, AnchorsPivotPositionAndSizePlaceTheRectInItsParent) {
    struct Case {
        const char* what;
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Rect expected;
    };
    const Rect screen{0, 0, 1280, 720};
    const Case cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {590, 335, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"top-right corner, inset", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {1170, 660, 100, 50}},
        {"off-centre pivot",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.25f, 0.75f},
         {0, 0},
         {100, 50},
         {615, 322.5f, 100, 50}},
        {"stretched over the parent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1280, 720}},
        {"stretched with a margin", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {10, 20, 1260, 680}},
        {"a bar along the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 60}, {0, 655, 1280, 60}},
        {"left half, moved", {0, 0}, {0.5f, 1}, {0, 0}, {30, 0}, {0, 0}, {30, 0, 640, 720}},
    };
    for (const Case& c : cases)
        expectRect(RectTransform::layout(screen, c.anchorMin, c.anchorMax, c.pivot, c.position, c.size),
                   c.expected, c.what);
    // The parent's own place counts.
    expectRect(
        RectTransform::layout({100, 200, 400, 300}, {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 10}, {40, 40}),
        {280, 210, 40, 40}, "inside a moved parent");
}

TEST_F(LayoutTest, NestedRectsFollowTheScreenWhenItIsResized) {
    SceneObject& root = canvas("UI");
    root.addComponent<RectTransform>().size = {5, 5}; // a screen canvas is the screen, whatever it says
    SceneObject& panel = make("Panel", &root.transform());
    auto& p = panel.addComponent<RectTransform>();
    p.anchorMin = {0, 0};
    p.anchorMax = {1, 1};
    p.size = {-100, -100};
    SceneObject& group = make("Group", &panel.transform()); // no RectTransform: takes the panel's rect
    SceneObject& badge = make("Badge", &group.transform());
    auto& b = badge.addComponent<RectTransform>();
    b.anchorMin = b.anchorMax = b.pivot = {1, 1};
    b.size = {64, 32};
    badge.addComponent<Image>();

    expectRect(p.rect(), {50, 50, 1180, 620}, "panel at 1280x720");
    expectRect(b.rect(), {1166, 638, 64, 32}, "badge at 1280x720");
    expectRect(b.screenRect(), b.rect(), "a screen canvas's plane is the screen");
    EXPECT_TRUE(b.containsScreenPoint({1200, 650}));
    EXPECT_EQ(ui().events().raycast({1200, 650})->object.get(), &badge);

    world.device().setScreenSize({800, 600});
    expectRect(p.rect(), {50, 50, 700, 500}, "panel at 800x600");
    expectRect(b.rect(), {686, 518, 64, 32}, "badge at 800x600");
    EXPECT_FALSE(b.containsScreenPoint({1200, 650}));
    EXPECT_FALSE(ui().events().raycast({1200, 650}).has_value());
    step();
    expectRect(ui().drawList().front().rect, {686, 518, 64, 32}, "the draw list");
    (void)group;
}

} // namespace
