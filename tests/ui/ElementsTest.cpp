// Values the game reads back from interface elements: fill amounts, slider values, toggle events,
// canvas-group alpha.
#include "ui/UiFixture.h"

#include "app/Report.h"
#include "engine/core/Transform.h"

#include <map>

#include <gmock/gmock.h>

using namespace ip;
using namespace ip::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class ElementsTest : public UiFixture {};

TEST_F(ElementsTest, FillAmountIsClampedOnWriteAndReadsBackClamped) {
    struct Case {
        float written, readBack;
    };
    // 200 health x 0.005 is a full bar; 250 would overflow it; 50 sits exactly on a quarter.
    const Case cases[] = {{-0.5f, 0},           {0, 0},    {0.25f, 0.25f},
                          {50 * 0.005f, 0.25f}, {1, 1},    {200 * 0.005f, 1},
                          {250 * 0.005f, 1},    {1e30f, 1}};
    // One image takes the cases in turn, so a value left over from the previous write would show
    // in the next one.
    auto& image = make("bar").addComponent<Image>();
    for (const Case& c : cases) {
        image.setFillAmount(c.written);
        // EXPECT_EQ compares the floats exactly, so a clamp that nudged a value already in range,
        // such as 0.25, would fail too.
        EXPECT_EQ(image.fillAmount(), c.readBack) << "written " << c.written;
    }
    // Level data goes through the same clamp, whatever order the fields come in.
    load(R"([{"name": "Bar", "components": [{"type": "Image", "fillAmount": 3, "filled": true,
              "fillMethod": "radial360", "fillOrigin": 2}]},
             {"name": "Low", "components": [{"type": "Image", "fillAmount": -1}]}])");
    // The loaded 3 has to read back as 1 and the -1 as 0, the two ends of the clamp.
    Image* bar = world.find("Bar")->getComponent<Image>();
    EXPECT_EQ(bar->fillAmount(), 1);
    EXPECT_EQ(bar->fillMethod, FillMethod::Radial360);
    EXPECT_EQ(bar->fillOrigin, 2);
    EXPECT_EQ(world.find("Low")->getComponent<Image>()->fillAmount(), 0);
}

// loadError returns the loader's message instead of failing the test. Each message has to tell the
// level's author what is accepted, either the range of numbers or the valid spellings.
TEST_F(ElementsTest, BadImageAndCanvasDataIsOneClearError) {
    EXPECT_THAT(loadError(R"([{"name": "I", "components": [{"type": "Image", "fillOrigin": 4}]}])"),
                HasSubstr("fillOrigin must be 0 to 3"));
    EXPECT_THAT(loadError(R"([{"name": "I", "components": [{"type": "Image", "fillMethod": "spiral"}]}])"),
                HasSubstr("\"radial360\""));
    EXPECT_THAT(loadError(R"([{"name": "C", "components": [{"type": "Canvas", "mode": "overlay"}]}])"),
                HasSubstr("\"screen\", \"world\""));
}

TEST_F(ElementsTest, SliderKeepsItsValueInsideTheRange) {
    auto& s = make("s").addComponent<Slider>();
    // The minimum is left at its default, which the write of -3 below shows to be 0.
    s.setMaxValue(10);
    s.setValue(12);
    EXPECT_EQ(s.value(), 10);
    s.setValue(-3);
    EXPECT_EQ(s.value(), 0);
    s.setValue(7.5f);
    // 7.5 in a range of 0 to 10 is three quarters of the way along.
    EXPECT_FLOAT_EQ(s.normalizedValue(), 0.75f);
    // Moving the range drags the value along.
    s.setMaxValue(5);
    // The value was 7.5, so lowering the maximum to 5 has to pull it down without another
    // setValue.
    EXPECT_EQ(s.value(), 5);
    // Now the minimum 6 lies above the maximum 5. Clamping has to let the maximum win, and the
    // plain formula (5 - 6) / (5 - 6) would give 1 where the test wants 0.
    s.setMinValue(6);
    EXPECT_EQ(s.value(), 5) << "an inverted range pins the value to the maximum";
    EXPECT_EQ(s.normalizedValue(), 0);

    load(
        R"([{"name": "Loading", "components": [{"type": "Slider", "value": 0.95, "minValue": 0, "maxValue": 0.9}]}])");
    // In the data the value 0.95 stands before the range, so the result must respect the maximum
    // of 0.9 that is read after it.
    EXPECT_FLOAT_EQ(world.find("Loading")->getComponent<Slider>()->value(), 0.9f);
}

TEST_F(ElementsTest, ToggleRaisesItsEventOnlyWhenTheValueChanges) {
    load(R"([{"name": "Audio", "components": [{"type": "Menu"}]},
             {"name": "UI", "components": [{"type": "Canvas"}], "children": [
               {"name": "Switch", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                  "size": [100, 100]},
                 {"type": "Image"},
                 {"type": "Toggle", "isOn": true,
                  "onValueChanged": {"target": "/Audio", "type": "Menu", "operation": "AudioControl"}}]}]}])");
    step();
    auto* toggle = world.find("Switch")->getComponent<Toggle>();
    std::vector<bool> heard;
    // Added after the load, so this list holds the changes made from here on, while calls records
    // the operation bound in level data.
    toggle->addListener([&](bool on) { heard.push_back(on); });
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(calls.empty()) << "level data sets the starting value silently";

    // The toggle is already on, so writing true again is no change and must stay silent.
    toggle->setIsOn(true);
    EXPECT_TRUE(calls.empty());
    // Two writes of false make one event: the first flips the value and the second finds it
    // already off.
    toggle->setIsOn(false);
    toggle->setIsOn(false);
    EXPECT_THAT(calls, ElementsAre("AudioControl"));
    EXPECT_THAT(heard, ElementsAre(false));

    // A click with the pointer flips it and raises the same event.
    tap({50, 50});
    // The tap at 50, 50 falls inside the 100 by 100 square at the screen's corner. The toggle was
    // off, so the click turns it on and both records gain one entry.
    EXPECT_TRUE(toggle->isOn());
    EXPECT_THAT(calls, ElementsAre("AudioControl", "AudioControl"));
    EXPECT_THAT(heard, ElementsAre(false, true));
}

// Panel and Inner each fade by 0.5, and Leaf has no group of its own, so it takes the product of
// its parents, 0.25. Inner's image also has a colour alpha of 0.8, which makes 0.8 * 0.25 = 0.2 in
// the draw list.
TEST_F(ElementsTest, CanvasGroupAlphasMultiplyDownTheHierarchy) {
    SceneObject& root = canvas("UI");
    SceneObject& panel = element("Panel", root.transform(), {0, 0, 100, 100});
    panel.addComponent<CanvasGroup>().alpha = 0.5f;
    SceneObject& inner = element("Inner", panel.transform(), {0, 0, 50, 50});
    inner.addComponent<CanvasGroup>().alpha = 0.5f;
    inner.addComponent<Image>().color = {1, 0, 0, 0.8f};
    SceneObject& leaf = element("Leaf", inner.transform(), {0, 0, 10, 10});
    leaf.addComponent<Text>().text = "x";
    SceneObject& other = element("Other", root.transform(), {0, 0, 10, 10});
    other.addComponent<Image>();
    auto& off = other.addComponent<CanvasGroup>();
    off.alpha = 0.1f;
    // With the group switched off, its 0.1 must not count, and Other is drawn at full alpha.
    off.setEnabled(false);

    EXPECT_FLOAT_EQ(CanvasGroup::combinedAlpha(leaf), 0.25f);
    step();
    // Returns the alpha of the first drawn item with that name. A name that was not drawn fails
    // the test and gives -1, which matches none of the expected alphas.
    auto alphaOf = [&](const char* name) {
        for (auto& item : ui().drawList())
            if (item.object->name() == name) return item.color.a;
        ADD_FAILURE() << name << " not drawn";
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(alphaOf("Inner"), 0.2f);
    EXPECT_FLOAT_EQ(alphaOf("Leaf"), 0.25f);
    EXPECT_FLOAT_EQ(alphaOf("Other"), 1.0f) << "a disabled group fades nothing";

    // A fade that overshoots below zero shows nothing rather than flipping sign with the next group.
    panel.getComponent<CanvasGroup>()->alpha = -0.0001f;
    // Multiplied as they stand, -0.0001 and -1 would give a faintly visible 0.0001. The exact 0
    // expected here needs each factor held at zero before the product is taken.
    inner.getComponent<CanvasGroup>()->alpha = -1;
    EXPECT_EQ(CanvasGroup::combinedAlpha(leaf), 0);
}

} // namespace

namespace {

class DumpTest : public UiFixture {};

// Dumps write every field through the same codecs the loader reads, bindings included.
TEST_F(DumpTest, UiFieldsDumpInTheFormLevelDataUses) {
    load(R"([{"name": "GameLogic", "components": [{"type": "Menu"}]},
             {"name": "UI", "components": [{"type": "Canvas", "order": 3, "designSize": [1280, 720],
                                            "fitInside": true}], "children": [
               {"name": "Pause", "components": [
                 {"type": "Image", "fillAmount": 2, "fillMethod": "vertical"},
                 {"type": "Toggle", "isOn": true},
                 {"type": "Button", "interactable": false,
                  "onClick": {"target": "/GameLogic", "type": "Menu", "operation": "Down"}}]}]}])");
    auto dump = app::worldDump(world);
    // Keyed by path and component type, such as "/UI/Pause:Image". Two components of one type on
    // the same object would share a key and the later one would replace the earlier, so the scene
    // has none.
    std::map<std::string, Json> fields;
    for (auto& o : dump["objects"])
        for (auto& c : o["components"])
            fields[o["path"].get<std::string>() + ":" + c["type"].get<std::string>()] = c["fields"];
    // The whole object is compared, so fields the scene left out, such as camera and widthShare,
    // must be dumped with their defaults.
    EXPECT_EQ(fields["/UI:Canvas"], Json::parse(R"({"mode": "screen", "camera": null, "order": 3,
        "designSize": [1280, 720], "widthShare": 1, "fitInside": true})"));
    // The scene wrote 2, and the dump holds the clamped value, not the text that was loaded.
    EXPECT_EQ(fields["/UI/Pause:Image"]["fillAmount"], 1);
    EXPECT_EQ(fields["/UI/Pause:Image"]["fillMethod"], "vertical");
    // An event with no binding is written as null rather than left out.
    EXPECT_EQ(fields["/UI/Pause:Toggle"], Json::parse(R"({"isOn": true, "onValueChanged": null})"));
    EXPECT_EQ(fields["/UI/Pause:Button"], Json::parse(R"({"interactable": false,
              "onClick": {"target": "/GameLogic", "type": "Menu", "operation": "Down"}})"));
    EXPECT_EQ(fields["/UI/Pause:Button"].size(), 2u);
}

} // namespace

namespace {
// One "name:kind" entry for each draw item, in drawing order, so an element with an image and a
// text appears twice.
std::vector<std::string> drawn(UiService& ui) {
    std::vector<std::string> out;
    for (auto& item : ui.drawList())
        out.push_back(item.object->name() + ":" + std::to_string(static_cast<int>(item.kind)));
    return out;
}
} // namespace

// The collector keeps each element's components between frames; a component that comes or goes
// must show in the next frame's list and in what the pointer meets.
TEST_F(ElementsTest, ComponentsAddedOrRemovedAfterTheFirstFrameAreDrawnAndPicked) {
    SceneObject& root = canvas("UI");
    SceneObject& a = element("A", root.transform(), {0, 0, 100, 100});
    a.addComponent<Image>();
    SceneObject& b = element("B", root.transform(), {200, 0, 100, 100});
    // B has a rectangle but no graphic in this frame, so it is neither drawn nor picked.
    step();
    const auto image = std::to_string(static_cast<int>(UiDrawKind::Image));
    const auto text = std::to_string(static_cast<int>(UiDrawKind::Text));
    EXPECT_THAT(drawn(ui()), ElementsAre("A:" + image));
    EXPECT_EQ(pick({250, 50}), nullptr);

    b.addComponent<Text>().text = "late";
    a.addComponent<Text>();
    step();
    // A's text was added after B's, yet it comes before it: the order follows the hierarchy, not
    // the time of adding.
    EXPECT_THAT(drawn(ui()), ElementsAre("A:" + image, "A:" + text, "B:" + text));
    EXPECT_EQ(pick({250, 50}), &b);

    world.destroy(*a.getComponent<Image>()); // gone at the end of this frame, so drawn once more
    step();
    // The step before this one carried out the removal of A's image, so the next list has to lack
    // both that image and B.
    b.setActive(false);
    step();
    EXPECT_THAT(drawn(ui()), ElementsAre("A:" + text));
    EXPECT_EQ(pick({250, 50}), nullptr) << "an element switched off since the last frame takes nothing";
}
