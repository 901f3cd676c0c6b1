// The event system: what the pointer hits, which events go where, bound operations, selection.
#include "ui/UiFixture.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"

#include <gmock/gmock.h>

#include <memory>
#include <optional>

using namespace ip;
using namespace ip::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class EventsTest : public UiFixture {};

// A level button with a label over it, bound to the menu's operation by level data.
constexpr const char* kLevelButtons = R"([
  {"name": "GameLogic", "components": [{"type": "Menu"}]},
  {"name": "UI", "components": [{"type": "Canvas"}], "children": [
    {"name": "1", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "position": [100, 100], "size": [200, 80]},
      {"type": "Image"},
      {"type": "Button", "onClick": {"target": "/GameLogic", "type": "Menu", "operation": "SaveSelectedLevel"}}]},
    {"name": "2", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
       "position": [400, 100], "size": [200, 80]},
      {"type": "Image"},
      {"type": "Button", "onClick": {"target": "/GameLogic", "type": "Menu", "operation": "SaveSelectedLevel"}}],
     "children": [
      {"name": "Label", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [-20, -20]},
        {"type": "Text", "text": "Level 2"}]}]}]}])";

TEST_F(EventsTest, AScriptedTapOnAButtonCallsItsBoundOperation) {
    load(kLevelButtons);
    // The tap lands on the label; the click climbs to the button, which is what gets selected.
    tap({500, 140});
    // Button 2 spans x 400 to 600 and y 100 to 180, so 500, 140 is inside it. The entry ends in
    // the button's name, not the label's, which shows where the click ended up.
    EXPECT_THAT(calls, ElementsAre("SaveSelectedLevel:2"));
    EXPECT_EQ(ui().selected()->name(), "2");

    tap({150, 120});
    EXPECT_THAT(calls, ElementsAre("SaveSelectedLevel:2", "SaveSelectedLevel:1"));

    // Pressed on one button and released on the other: no click anywhere.
    pressAndRelease({150, 120}, {500, 140});
    // The press belongs to button 1 and the release to button 2. The count stays at the two
    // entries from the earlier taps.
    EXPECT_EQ(calls.size(), 2u);

    // There are two separate ways to silence a button: here the interactable flag, and further
    // down the component's own enabled state. Each is tried on a button that worked a moment ago,
    // so the count of 2 must hold through both.
    world.find("1")->getComponent<Button>()->interactable = false;
    tap({150, 120});
    EXPECT_EQ(calls.size(), 2u) << "a button that is not interactable does nothing";
    world.find("2")->getComponent<Button>()->setEnabled(false);
    tap({500, 140});
    EXPECT_EQ(calls.size(), 2u);
}

// A panel's close button hides the panel itself, and an open button elsewhere shows it again; the
// same call made on a panel with two calls toggles it.
TEST_F(EventsTest, ButtonsShowAndHideObjectsThemselves) {
    load(R"([{"name": "UI", "components": [{"type": "Canvas"}], "children": [
      {"name": "Open", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "position": [0, 0], "size": [100, 100]},
        {"type": "Image"},
        {"type": "Button", "onClick": {"target": "/UI/Panel", "type": "SceneObject", "operation": "Show"}}]},
      {"name": "Flip", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "position": [0, 200], "size": [100, 100]},
        {"type": "Image"},
        {"type": "Button", "onClick": {"target": "/UI/Panel", "type": "SceneObject", "operation": "Toggle"}}]},
      {"name": "Panel", "children": [
        {"name": "Close", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
           "position": [300, 0], "size": [100, 100]},
          {"type": "Image"},
          {"type": "Button", "onClick": {"target": "/UI/Panel", "type": "SceneObject", "operation": "Hide"}}]}]}]}])");
    // Hiding deactivates the panel without destroying it, so this pointer stays good through the
    // whole test.
    SceneObject* panel = world.objectAtPath("/UI/Panel");
    // Close spans x 300 to 400 and y 0 to 100. It is a child of the panel it hides, so it
    // disappears together with it.
    tap({350, 50});
    EXPECT_FALSE(panel->activeSelf());
    tap({350, 50});
    EXPECT_FALSE(panel->activeSelf()) << "a hidden close button takes no taps";
    // Open sits outside the panel, which is why it can still be pressed while the panel is hidden.
    tap({50, 50});
    EXPECT_TRUE(panel->activeSelf());
    // Flip spans y 200 to 300. The panel is shown at this point, so the first tap hides it and the
    // second shows it again.
    tap({50, 250});
    EXPECT_FALSE(panel->activeSelf());
    tap({50, 250});
    EXPECT_TRUE(panel->activeSelf());

    // A binding on the object itself takes a fixed set of operations. Any other name, here
    // Destroy, is refused while loading, and the message lists the valid ones.
    EXPECT_THAT(loadError(R"([{"name": "B", "components": [{"type": "Button",
        "onClick": {"target": "/B", "type": "SceneObject", "operation": "Destroy"}}]}])"),
                HasSubstr("Show, Hide, Toggle"));
}

// Canvases are ranked by their order first, and within one canvas a later element covers an
// earlier one. The setup mixes both rules with elements that must let the pointer through.
TEST_F(EventsTest, TheTopmostElementUnderThePointerIsPicked) {
    // Canvas "High" is made first but its order puts it over "Mid"; "Low" is made last, under both.
    SceneObject& high = canvas("High", 5);
    element("Top", high.transform(), {350, 350, 100, 100}).addComponent<RawImage>();
    SceneObject& mid = canvas("Mid", 0);
    element("Back", mid.transform(), {0, 0, 400, 400}).addComponent<Image>();
    element("Front", mid.transform(), {100, 100, 200, 200}).addComponent<Image>();
    // Covers 300 to 340 both ways, so 310, 310 falls inside it. With nothing to draw it takes no
    // hit, and Back is picked.
    element("Shape", mid.transform(), {300, 300, 40, 40}); // no graphic
    // Its rectangle covers 50, 350, but a disabled graphic does not catch the pointer, so Back is
    // picked there too.
    element("Off", mid.transform(), {0, 300, 100, 100}).addComponent<Image>().setEnabled(false);
    SceneObject& hidden = element("Hidden", mid.transform(), {0, 0, 50, 50});
    hidden.addComponent<Text>();
    hidden.setActive(false);
    SceneObject& low = canvas("Low", -1);
    element("Under", low.transform(), {0, 0, 1280, 720}).addComponent<Image>();
    SceneObject& world3 = canvas("Panel3D", 100);
    world3.getComponent<Canvas>()->mode = CanvasMode::World; // no camera anywhere: never hit

    struct Case {
        Vec2 at;
        const char* expected;
    };
    // The far edge of a rectangle is outside it. Front spans 100 to 300, so 299 hits it and 300
    // falls to Back, and likewise 1280, 720 is just past Under. At 375, 375 Top and Back overlap
    // and the higher canvas wins, while 600, 600 is covered by Under alone.
    const Case cases[] = {{{50, 50}, "Back"},    {{150, 150}, "Front"}, {{299, 299}, "Front"},
                          {{300, 300}, "Back"},  {{310, 310}, "Back"},  {{50, 350}, "Back"},
                          {{375, 375}, "Top"},   {{440, 440}, "Top"},   {{600, 600}, "Under"},
                          {{1280, 720}, nullptr}};
    for (const Case& c : cases) {
        SceneObject* hit = pick(c.at);
        // A miss is turned into a printable name, so a null on either side compares and prints
        // like any other result.
        EXPECT_EQ(hit ? hit->name() : "(nothing)", c.expected ? c.expected : "(nothing)")
            << "at " << c.at.x << "," << c.at.y;
    }
}

TEST_F(EventsTest, EnterAndExitFollowThePointerAcrossElementsAndTheirParents) {
    SceneObject& root = canvas("UI");
    SceneObject& panel = element("Panel", root.transform(), {0, 0, 400, 400});
    panel.addComponent<Image>();
    panel.addComponent<PointerLog>();
    SceneObject& icon = element("Icon", panel.transform(), {100, 100, 50, 50});
    icon.addComponent<Image>();
    icon.addComponent<PointerLog>();
    SceneObject& side = element("Side", root.transform(), {500, 0, 100, 100});
    side.addComponent<Image>();
    side.addComponent<PointerLog>();
    step();

    // On the panel but outside the icon, which spans 100 to 150, so Panel.enter is the single
    // event.
    moveTo({10, 10});
    moveTo({120, 120}); // onto a child: the panel stays entered
    moveTo({20, 20});
    // Straight from the panel to its sibling: the exit from the old element comes before the enter
    // on the new one.
    moveTo({550, 50});
    // Over nothing, so Side is left and no element takes its place as the hovered one.
    moveTo({900, 600});
    EXPECT_THAT(calls, ElementsAre("Panel.enter", "Icon.enter", "Icon.exit", "Panel.exit", "Side.enter",
                                   "Side.exit"));
    EXPECT_EQ(ui().events().hovered(), nullptr);
}

TEST_F(EventsTest, PressesGoToTheNearestHandlerAndClicksNeedTheSameOne) {
    SceneObject& root = canvas("UI");
    SceneObject& frame = element("Frame", root.transform(), {0, 0, 300, 300});
    frame.addComponent<PointerLog>();
    // The picture catches the pointer but handles no events, so a press on it climbs to Frame.
    element("Picture", frame.transform(), {0, 0, 300, 300}).addComponent<RawImage>();
    SceneObject& use = element("Use", frame.transform(), {200, 200, 100, 100});
    use.addComponent<Image>();
    use.addComponent<Button>();
    SceneObject& label = element("UseLabel", use.transform(), {0, 0, 100, 100});
    label.addComponent<Text>();
    label.addComponent<PointerLog>(); // an unrelated behaviour on a label does not take the button's press
    step();

    tap({50, 50});
    // The first press lands on Picture, yet Frame logs the whole sequence and becomes the
    // selection.
    EXPECT_THAT(calls, ElementsAre("Frame.enter", "Frame.down", "Frame.up", "Frame.click"));
    EXPECT_EQ(ui().selected(), &frame);
    // Cleared while Frame is still entered. Use is a child of Frame, so moving onto it adds no new
    // enter or exit for Frame, and UseLabel.enter stands alone below.
    calls.clear();
    bool clicked = false;
    use.getComponent<Button>()->addListener([&] { clicked = true; });
    tap({250, 250});
    EXPECT_TRUE(clicked);
    EXPECT_THAT(calls, ElementsAre("UseLabel.enter")) << "down, up and click belong to the button";
    EXPECT_EQ(ui().selected(), &use);

    // Selection can be set from code, and a press on nothing clears it.
    ui().setSelected(&label);
    EXPECT_EQ(ui().selected(), &label);
    tap({1000, 700});
    EXPECT_EQ(ui().selected(), nullptr);
}

TEST_F(EventsTest, PointerBindingsCallOperationsForEachEvent) {
    // HoldArea is stretched over its whole canvas and its image is fully transparent. It must
    // catch the pointer all the same, as alpha does not matter for hits. Its "down" holds a list
    // of two calls, which both run for one press.
    load(R"([{"name": "Title", "components": [{"type": "Menu"}]},
             {"name": "UI", "components": [{"type": "Canvas"}], "children": [
               {"name": "HoldArea", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                 {"type": "Image", "color": [0, 0, 0, 0]},
                 {"type": "PointerBindings",
                  "enter": {"target": "/Title", "type": "Menu", "operation": "Enter"},
                  "exit": {"target": "/Title", "type": "Menu", "operation": "Exit"},
                  "down": [{"target": "/Title", "type": "Menu", "operation": "Down"},
                           {"target": "/Title", "type": "Menu", "operation": "Down"}],
                  "up": {"target": "/Title", "type": "Menu", "operation": "Up"}}]}]}])");
    step();
    // The size is set before the tap so that 700, 500 lies inside the area. At 600 by 400 the same
    // point lies outside it.
    world.device().setScreenSize({800, 600});
    tap({700, 500});
    world.device().setScreenSize({600, 400}); // the stretched area shrinks away from the pointer
    // No new pointer position is scripted here. The exit has to come from testing the resting
    // pointer again against the new layout.
    step();
    EXPECT_THAT(calls, ElementsAre("Enter", "Down", "Down", "Up", "Exit"));
}

TEST_F(EventsTest, ABindingThatNamesNothingIsSkippedWithOneLogLine) {
    load(R"([{"name": "GameLogic", "components": [{"type": "Menu"}]},
             {"name": "UI", "components": [{"type": "Canvas"}], "children": [
               {"name": "Empty", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0]},
                 {"type": "Image"},
                 {"type": "Button", "onClick": [{"target": null, "type": "Menu", "operation": "Down"},
                   {"target": "/GameLogic", "type": "Menu", "operation": "Up"}]}]}]}])");
    // The scene gives this element no size, so the tap relies on the default rectangle reaching
    // 50, 50.
    tap({50, 50});
    EXPECT_THAT(calls, ElementsAre("Up")) << "the other call of the binding still runs";
    // Counting the matches, rather than asking whether one exists, is what catches a warning
    // written twice for one click.
    int lines = 0;
    for (auto& l : Log::lines())
        if (l.text.find("/UI/Empty:Button onClick: the binding names no object; skipped") !=
            std::string::npos)
            ++lines;
    EXPECT_EQ(lines, 1);

    // A target that has lost the bound component is skipped the same way.
    world.destroy(*world.find("GameLogic")->getComponent<Menu>());
    // The removal takes effect at the end of a frame, so this step must run before the tap.
    step();
    tap({50, 50});
    // Still the one entry from the first tap, since the second tap finds no Menu to call.
    EXPECT_THAT(calls, ElementsAre("Up"));
    EXPECT_TRUE(Log::contains("/GameLogic has no Menu; skipped"));
}

// Every case breaks one thing: the type, the operation, the target's path, the component on the
// target, a missing key, an unknown key, and a plain string where a binding belongs.
TEST_F(EventsTest, BadBindingsInLevelDataAreOneClearError) {
    struct Case {
        const char* binding;
        const char* error;
    };
    const Case cases[] = {
        {R"({"target": "/GameLogic", "type": "NoSuchMenu", "operation": "Down"})",
         "unknown type \"NoSuchMenu\""},
        {R"({"target": "/GameLogic", "type": "Menu", "operation": "Pause"})",
         "Menu has no operation \"Pause\""},
        {R"({"target": "/Nowhere", "type": "Menu", "operation": "Down"})", "\"/Nowhere\" names nothing"},
        {R"({"target": "/UI", "type": "Menu", "operation": "Down"})", "\"/UI\" has no Menu"},
        {R"({"target": "/GameLogic", "operation": "Down"})", "needs \"type\" and \"operation\""},
        {R"({"object": "/GameLogic", "type": "Menu", "operation": "Down"})", "unknown key \"object\""},
        {R"("GameLogic.Down")", "expected a binding"},
    };
    for (const Case& c : cases) {
        // The binding text is spliced in as the onClick of a Button on /UI, which is why each
        // message must also contain that path.
        std::string scene = std::string(R"([{"name": "GameLogic", "components": [{"type": "Menu"}]},
            {"name": "UI", "components": [{"type": "Canvas"}, {"type": "Button", "onClick": )") +
                            c.binding + "}]}]";
        std::string error = loadError(scene);
        EXPECT_THAT(error, HasSubstr(c.error)) << c.binding;
        EXPECT_THAT(error, HasSubstr("/UI")) << "names the object";
    }
    // GameLogic itself is valid and comes before the faulty object, so finding it here would mean
    // that half a scene had been kept.
    EXPECT_EQ(world.find("GameLogic"), nullptr) << "a failed load leaves nothing behind";
}

// Stands in for the 3D pointer raycaster physics will add: "Icon" fills the right half of the screen.
class RightHalf : public PointerRaycaster {
public:
    std::optional<PointerHit> raycast(World& w, Vec2 p) override {
        // 640 itself counts as a hit. In the test, x 700 reaches Icon and x 100 does not.
        if (p.x < 640) return std::nullopt;
        PointerHit hit;
        hit.object = w.find("Icon");
        return hit;
    }
};

TEST_F(EventsTest, InterfaceHitsWinOverAnotherRaycaster) {
    SceneObject& holder = make("Icons");
    make("Icon", &holder.transform()).addComponent<PointerLog>();
    // The parent logs too, so an event that climbed from Icon to its holder would show up in the
    // list below.
    holder.addComponent<PointerLog>();
    SceneObject& root = canvas("UI");
    // Spans x 600 to 800 and y 0 to 100. The point 700, 50 is therefore on the bar and in the
    // raycaster's half at once, while 700, 300 is in that half alone.
    SceneObject& bar = element("Bar", root.transform(), {600, 0, 200, 100});
    bar.addComponent<Image>();
    bar.addComponent<PointerLog>();
    ui().events().addRaycaster(std::make_unique<RightHalf>());
    // Selected beforehand, so that the press on Icon has a selection to clear.
    ui().setSelected(&bar);

    moveTo({700, 50}); // over both: the interface wins
    moveTo({700, 300});
    tap({700, 300});
    moveTo({100, 300});
    EXPECT_THAT(calls, ElementsAre("Bar.enter", "Bar.exit", "Icon.enter", "Icon.down", "Icon.up",
                                   "Icon.click", "Icon.exit"))
        << "a 3D hit keeps its events to its own object";
    EXPECT_EQ(ui().selected(), nullptr) << "a press outside the interface clears the selection";
}

TEST_F(EventsTest, WorldCanvasesAreHitThroughTheirCamera) {
    SceneObject& cam = make("Main Camera");
    cam.setTag("MainCamera");
    cam.addComponent<Camera>();
    SceneObject& panel = make("Panel");
    panel.transform().setPosition({0, 0, 10});
    auto& c = panel.addComponent<Canvas>();
    c.mode = CanvasMode::World;
    // World canvases measure in scene units, so the panel reaches from -1 to 1 on both axes, ten
    // units in front of the camera.
    panel.addComponent<RectTransform>().size = {2, 2}; // two units square around the panel's origin
    SceneObject& face = make("Face", &panel.transform());
    auto& rt = face.addComponent<RectTransform>();
    // The anchors run from the middle to the right edge and over the full height. With a size of
    // zero the face is exactly that box: x 0 to 1 and y -1 to 1.
    rt.anchorMin = {0.5f, 0};
    rt.anchorMax = {1, 1};
    rt.size = {0, 0}; // the right half
    face.addComponent<Image>();

    Camera& camera = *cam.getComponent<Camera>();
    // The pointer positions come from the camera's own projection, so the test does not depend on
    // its field of view or the screen size.
    Vec3 centre = camera.worldToScreenPoint({0, 0, 10});
    Vec3 right = camera.worldToScreenPoint({0.5f, 0.5f, 10});
    Vec3 left = camera.worldToScreenPoint({-0.5f, 0, 10});
    EXPECT_EQ(pick({right.x, right.y}), &face);
    // The left point is on the panel but outside the face. The panel has no graphic of its own, so
    // nothing is hit.
    EXPECT_EQ(pick({left.x, left.y}), nullptr);
    Rect onScreen = rt.screenRect();
    EXPECT_NEAR(onScreen.x, centre.x, 1e-3);
    // The face is one unit wide, from x 0 to x 1, so on screen it measures the distance between
    // those two projected points.
    EXPECT_NEAR(onScreen.width, camera.worldToScreenPoint({1, 0, 10}).x - centre.x, 1e-3);
    EXPECT_TRUE(rt.containsScreenPoint({right.x, right.y}));

    // Turned away from the camera, the panel is not on screen at all.
    cam.transform().setEulerAngles({0, 180, 0});
    // The point that hit the face before now misses, because the panel is behind the camera. With
    // no corners in view, screenCorners() returns an empty optional, which callers have to check
    // for.
    EXPECT_EQ(pick({right.x, right.y}), nullptr);
    EXPECT_FALSE(rt.screenCorners().has_value());
}

} // namespace
