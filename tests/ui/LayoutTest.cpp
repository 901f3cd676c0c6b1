// Rectangles from anchors, pivot, position and size, and how they follow the screen.
#include "ui/UiFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"

#include <cmath>

using namespace ip;
using namespace ip::test;

namespace {

class LayoutTest : public UiFixture {};

// Each side is checked on its own, so one bad rectangle can report up to four failures, all tagged
// with `what`. The comparison is EXPECT_FLOAT_EQ, which forgives the last few bits of rounding but
// nothing larger.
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
    // The anchors span a box in the parent, `size` is added to that span, and the pivot says which
    // point of the rectangle sits at the anchored point plus `position`. For the margin case the
    // span is 1280 wide, so the width is 1280 - 20 = 1260 and x is 640 - 630 = 10. For the bar
    // along the top, the pivot's top edge lands at 720 - 5 = 715, so y is 715 - 60 = 655.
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

// Three levels are chained: the panel stretches with the screen less 100, the group passes the
// panel's rectangle through, and the badge is pinned to its top-right corner. At 1280x720 the
// badge's x is 50 + 1180 - 64 = 1166.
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

    // The rectangles and the raycast are read again before any step, so they have to follow the
    // new size at once, not at the next frame. The draw list is read after a step.
    world.device().setScreenSize({800, 600});
    expectRect(p.rect(), {50, 50, 700, 500}, "panel at 800x600");
    expectRect(b.rect(), {686, 518, 64, 32}, "badge at 800x600");
    EXPECT_FALSE(b.containsScreenPoint({1200, 650}));
    EXPECT_FALSE(ui().events().raycast({1200, 650}).has_value());
    step();
    expectRect(ui().drawList().front().rect, {686, 518, 64, 32}, "the draw list");
    (void)group;
}

TEST_F(LayoutTest, ScaleFactorFollowsWidthHeightOrTheirBlend) {
    struct Case {
        const char* what;
        Vec2 design;
        float widthShare;
        bool fitInside;
        Vec2 screen;
        float expected;
    };
    // Width and height ratios blend as powers, not as a plain average: ratios 2 and 0.5 with a
    // share of 0.5 give 2^0.5 x 0.5^0.5 = 1, where an average would give 1.25. With fitInside the
    // result may not exceed the smaller ratio, so 2560x1080 against 1280x720 gives 1.5 and not 2.
    const Case cases[] = {
        {"no design size: pixels", {0, 0}, 1, false, {800, 600}, 1},
        {"half a design size: pixels", {1280, 0}, 1, true, {800, 600}, 1},
        {"by width", {1280, 720}, 1, false, {800, 600}, 0.625f},
        {"by height", {1280, 720}, 0, false, {800, 600}, 600.0f / 720},
        {"blend of width 2 and height 0.5", {1000, 1000}, 0.5f, false, {2000, 500}, 1},
        {"blend leaning to the width", {1000, 1000}, 0.75f, false, {1600, 1000}, std::pow(1.6f, 0.75f)},
        {"portrait by width", {1280, 720}, 1, false, {720, 1280}, 0.5625f},
        {"share outside 0..1 is kept in it", {1280, 720}, 3, false, {2560, 720}, 2},
        {"an empty screen", {1280, 720}, 1, false, {0, 0}, 1},
        {"by width on a wide screen overflows its height", {1280, 720}, 1, false, {2560, 1080}, 2},
        {"kept inside a wide screen: by height", {1280, 720}, 1, true, {2560, 1080}, 1.5f},
        {"kept inside a narrow screen: by width", {1280, 720}, 0, true, {720, 1280}, 0.5625f},
        {"kept inside: a blend of 1 comes down to the height ratio",
         {1000, 1000},
         0.5f,
         true,
         {2000, 500},
         0.5f},
    };
    // The tolerance is absolute because the blended cases go through powers, whose last bits may
    // differ from the expected value.
    for (const Case& c : cases)
        EXPECT_NEAR(Canvas::scaleFactor(c.design, c.widthShare, c.fitInside, c.screen), c.expected, 1e-5f)
            << c.what;
}

TEST_F(LayoutTest, ADesignSizedCanvasScalesOffsetsSizesAndFontsButNotAnchors) {
    SceneObject& root = canvas("UI");
    Canvas& c = *root.getComponent<Canvas>();
    // Only the design size is set, so the expected numbers also pin the default blend: 800x600 has
    // to give 800 / 1280 = 0.625, the width ratio.
    c.designSize = {1280, 720};
    SceneObject& badge = make("Badge", &root.transform());
    auto& b = badge.addComponent<RectTransform>();
    b.anchorMin = b.anchorMax = b.pivot = {1, 1};
    b.position = {-20, -10};
    b.size = {200, 40};
    badge.addComponent<Text>().fontSize = 30;
    SceneObject& bar = make("Bar", &root.transform());
    auto& r = bar.addComponent<RectTransform>();
    r.anchorMin = {0.25f, 0};
    r.anchorMax = {0.75f, 0};
    r.pivot = {0.5f, 0};
    r.size = {0, 50};
    bar.addComponent<Image>();

    expectRect(b.rect(), {1060, 670, 200, 40}, "badge at the design size");
    world.device().setScreenSize({2560, 1440});
    // The offset scales with the size: x is 2560 - 20 x 2 - 400 = 2120 and y is 1440 - 10 x 2 - 80
    // = 1340.
    expectRect(b.rect(), {2120, 1340, 400, 80}, "badge at twice the design size");
    expectRect(r.rect(), {640, 0, 1280, 100}, "bar: anchors keep their share, the height doubles");
    EXPECT_EQ(pick({2200, 1400}), &badge) << "the pointer finds the scaled rect";
    step();
    const auto& drawn = ui().drawList();
    ASSERT_EQ(drawn.size(), 2u);
    expectRect(drawn[0].rect, {2120, 1340, 400, 80}, "the draw list");
    EXPECT_EQ(drawn[0].fontSize, 60);

    world.device().setScreenSize({800, 600});
    // At 0.625 the badge is 125x25 and its inset 12.5 by 6.25, so x is 800 - 12.5 - 125 = 662.5
    // and y is 600 - 6.25 - 25 = 568.75.
    expectRect(b.rect(), {662.5f, 568.75f, 125, 25}, "badge at 800x600, by width");
    step();
    EXPECT_EQ(ui().drawList()[0].fontSize, 19) << "30 x 0.625, rounded";

    c.mode = CanvasMode::World; // a world canvas is in its own units whatever it says
    EXPECT_FLOAT_EQ(c.scaleFactor(), 1);
}

} // namespace
