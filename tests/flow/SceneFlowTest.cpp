// The scene chain: splash, the real and the fake loading screens, the cut-scene timers and their
// skip buttons, the text reveal, the audio toggle and the small scene effects, in small worlds and
// a content folder of marker scenes.
#include "support/WorldFixture.h"

#include "engine/audio/AudioService.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/platform/Device.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "flow/CutScenePieces.h"
#include "flow/SceneFlow.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Runs a test's check after every frame's hooks, before the frame ends (and a scene load with it).
class FrameProbe : public Behaviour {
    // The macro declares what the registry needs to build this component by name; the describe()
    // further down registers no fields, because `check` is set from C++ and not from scene data.
    IP_COMPONENT(FrameProbe)
public:
    std::function<void()> check;
    // An empty `check` leaves the probe idle, so it can be made before the scene is loaded and
    // given its check afterwards.
    void onAfterFrame() override {
        if (check) check();
    }
};
void FrameProbe::describe(Fields<FrameProbe>&) {}

// Notes, when its object comes on, whether the object named `watch` is still active.
class ActivationProbe : public Behaviour {
    IP_COMPONENT(ActivationProbe)
public:
    // Filled from scene JSON through describe(), so the scene under test decides which object is
    // looked up.
    std::string watch;
    // Static, so a test can read it without reaching the component; it also outlives each test,
    // which is why the SceneFlowTest constructor clears it.
    static inline std::vector<bool> watchedWasActive;
    void onEnable() override { watchedWasActive.push_back(world().find(watch) != nullptr); }
};
void ActivationProbe::describe(Fields<ActivationProbe>& f) {
    f.field("watch", &ActivationProbe::watch);
}

// Shared base of the tests here. A test writes its special scenes with writeScene(), then calls
// startBuild() to fill in the rest and enter scene 0; tests that need no scene switch use load()
// with a single scene text instead.
class SceneFlowTest : public test::WorldFixture {
protected:
    // The probe types must be in the registry before a scene text names them, so they are added
    // before the test body runs.
    SceneFlowTest() {
        auto& r = Registry::instance();
        r.add<FrameProbe>();
        r.add<ActivationProbe>();
        ActivationProbe::watchedWasActive.clear();
    }

    // A build of seven scenes; scene 0 is `first`, the others hold one marker object "Scene<i>".
    void startBuild(std::string_view first) {
        content.write("build.json", R"({"scenes": ["scenes/s0.json", "scenes/s1.json", "scenes/s2.json",
                      "scenes/s3.json", "scenes/s4.json", "scenes/s5.json", "scenes/s6.json"]})");
        content.write("scenes/s0.json", first);
        // Scenes already written by writeScene() are skipped here; without the check their content
        // would be replaced by a plain marker. Scene 0 has no such check, since `first` is its
        // content.
        for (int i = 1; i <= 6; ++i)
            if (!overridden[i])
                content.write("scenes/s" + std::to_string(i) + ".json",
                              R"([{"name": "Scene)" + std::to_string(i) + R"("}])");
        std::string error;
        // A failed ASSERT leaves this helper only, not the calling test, so the caller would go on
        // with whatever was loaded.
        ASSERT_TRUE(world.scenes().loadBuild(content.path(), error)) << error;
        // Loads at once and not at the end of a frame, so the caller can look objects up right
        // after startBuild() returns.
        ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
    }
    // Call this before startBuild(), which reads the `overridden` marks. The index has to lie in 1
    // to 6: the array has seven entries, and scene 0 is written from startBuild()'s own argument.
    void writeScene(int index, std::string_view text) {
        content.write("scenes/s" + std::to_string(index) + ".json", text);
        overridden[index] = true;
    }

    // A probe on an object kept across loads, so it still reports on the frame a load happens.
    FrameProbe& keptProbe() {
        SceneObject& o = make("Probe");
        world.keepAcrossLoads(o);
        return o.addComponent<FrameProbe>();
    }

    // The path must name an existing object, as the result of the lookup is dereferenced
    // unchecked. The pointer dies with its scene, so tests that cross a load wrap it in a Handle.
    Text* text(const char* name) { return world.objectAtPath(name)->getComponent<Text>(); }

    test::ContentDir content;
    bool overridden[7] = {};
};

// The fake screens count frames, so a paused game (time scale 0) runs them just the same.
struct FakeCase {
    const char* type;
    // Counted from 1: the frame with this number is the one on which the gauge is full and the
    // final text appears.
    int framesToFull;
    const char* finalText;
    int targetScene;
    float timeScale;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the case in its output.
void PrintTo(const FakeCase& c, std::ostream* os) {
    *os << c.type << " at time scale " << c.timeScale;
}

class FakeLoadingScreens : public SceneFlowTest, public ::testing::WithParamInterface<FakeCase> {};

// Records text, exit object and scene index once per frame, then checks the whole recording
// afterwards, so a change that comes one frame early or late shows up.
TEST_P(FakeLoadingScreens, CountFramesToTheFinalTextAndLoadTheirScene) {
    const FakeCase& c = GetParam();
    // Made before the scene is entered and kept across loads, so the same probe records both the
    // last frame of scene 0 and the first of the target scene.
    FrameProbe& probe = keptProbe();
    startBuild(std::string(R"([
        {"name": "UI", "children": [
          {"name": "Gauge", "components": [{"type": "Image", "filled": true, "fillAmount": 0}]},
          {"name": "Percent", "components": [{"type": "Text", "text": "?"}]},
          {"name": "Exit"}]},
        {"name": "Screen", "components": [{"type": ")") +
               c.type +
               R"(", "full": "/UI/Gauge:Image", "percentage": "/UI/Percent:Text", "exit": "/UI/Exit"}]}])");
    // Handles and not raw pointers, because the probe still runs after the load has destroyed
    // these objects; an expired handle tests false and is recorded as "<gone>" or inactive.
    Handle<Text> percent(text("/UI/Percent"));
    Handle<SceneObject> exitObject(world.objectAtPath("/UI/Exit"));
    std::vector<std::string> shown;
    std::vector<bool> exitActive;
    std::vector<int> scene;
    // Captures the local vectors by reference, which holds because the check runs inside step(),
    // while this test body is still active.
    probe.check = [&] {
        shown.push_back(percent ? percent->text : "<gone>");
        exitActive.push_back(exitObject && exitObject->activeSelf());
        scene.push_back(world.scenes().activeSceneIndex());
    };
    world.time().setTimeScale(c.timeScale);

    // One frame more than the gauge needs: the load takes effect as the filling frame ends, so the
    // new scene index is first seen on the frame after it. With 250 frames the recording has 251
    // entries, index 249 being the full gauge and index 250 the new scene.
    step(c.framesToFull + 1);

    ASSERT_EQ(shown.size(), static_cast<std::size_t>(c.framesToFull + 1));
    const auto full = static_cast<std::size_t>(c.framesToFull - 1); // index of the last frame on the screen
    // The first eight texts pin the speed and the rounding down. At 0.4 percent a frame the values
    // run 0.4, 0.8, 1.2, 1.6, 2.0, 2.4, 2.8, 3.2 and fill in 250 frames; at 0.3 a frame they run
    // 0.3, 0.6, 0.9, 1.2 and so on, and pass 100 on frame 334. Both lists need the same length, or
    // the two sides of the conditional would differ in type.
    EXPECT_THAT(std::vector<std::string>(shown.begin(), shown.begin() + 8),
                c.framesToFull == 250 ? ElementsAre("0", "0", "1", "1", "2", "2", "2", "3")
                                      : ElementsAre("0", "0", "0", "1", "1", "1", "2", "2"));
    // Plain numbers rising to 99 and never 100, then the final text on the frame the gauge fills.
    int last = 0;
    // stoi() ignores trailing text, so converting the number back and comparing catches a suffix:
    // "99 %" would parse as 99 but not equal "99".
    for (std::size_t i = 0; i < full; ++i) {
        const int value = std::stoi(shown[i]);
        EXPECT_EQ(std::to_string(value), shown[i]) << "frame " << i + 1;
        EXPECT_GE(value, last) << "frame " << i + 1;
        last = value;
    }
    // The frame before the last is still below 100: 249 * 0.4 is 99.6 and 333 * 0.3 is 99.9, both
    // cut to 99.
    EXPECT_EQ(shown[full - 1], "99");
    EXPECT_EQ(shown[full], c.finalText);
    // The exit object goes away on the same frame as the final text, not earlier and not with the
    // load.
    EXPECT_TRUE(exitActive[full - 1]);
    EXPECT_FALSE(exitActive[full]);
    EXPECT_EQ(scene[full], 0) << "the load happens as the frame ends";
    EXPECT_EQ(scene[full + 1], c.targetScene);
    EXPECT_NE(world.find("Scene" + std::to_string(c.targetScene)), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Screens, FakeLoadingScreens,
                         ::testing::Values(FakeCase{"LoadingWait", 250, "99 %", 1, 1},
                                           FakeCase{"LoadingWait", 250, "99 %", 1, 0},
                                           FakeCase{"LoadingWait1", 334, "98 %", 6, 1},
                                           FakeCase{"LoadingWait1", 334, "98 %", 6, 0}));

TEST_F(SceneFlowTest, LoadingFollowsTheRealLoadAndShowsAFullGaugeAtNineTenths) {
    // Three templates: five preparation steps before the switch.
    for (const char* t : {"a", "b", "c"})
        content.write(std::string("templates/") + t + ".json", std::string(R"({"name": ")") + t + R"("})");
    // Written before startBuild(), which would otherwise put the plain marker scene in its place.
    // The templates spread the load over several frames, giving the gauge intermediate values to
    // show.
    writeScene(3, R"([{"name": "Scene3"}, {"template": "templates/a"}, {"template": "templates/b"},
                      {"template": "templates/c"}])");
    FrameProbe& probe = keptProbe();
    startBuild(R"([
        {"name": "Bar", "components": [{"type": "Slider", "value": 0.5}]},
        {"name": "Percent", "components": [{"type": "Text", "text": "..."}]},
        {"name": "Screen", "components": [{"type": "Loading", "slider": "/Bar:Slider",
                                           "percentageText": "/Percent:Text", "SceneIndex": 3}]}])");
    // The load destroys the screen, the slider and the text together, so the probe tests the
    // `screen` handle first and touches the other two only while it is alive.
    Handle<Loading> screen(world.find("Screen")->getComponent<Loading>());
    Handle<Slider> bar(world.find("Bar")->getComponent<Slider>());
    Handle<Text> percent(text("/Percent"));
    // One record per frame on the loading screen; a progress of -1 stands for a load that has not
    // started.
    struct Seen {
        double time;
        bool started;
        float progress;
        std::string text;
        float slider;
    };
    std::vector<Seen> seen;
    probe.check = [&] {
        if (!screen) return;
        const AsyncLoad* load = screen->operation();
        seen.push_back({world.time().time(), load != nullptr, load ? load->progress() : -1, percent->text,
                        bar->value()});
    };

    ASSERT_TRUE(stepUntil([&] { return world.scenes().activeSceneIndex() == 3; }, 200));

    ASSERT_FALSE(seen.empty());
    // Splits the recording in two: the frames of waiting before an operation exists, and the
    // frames that follow the load. The ASSERT below has to pass before the iterator is
    // dereferenced.
    auto firstStarted = std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.started; });
    ASSERT_NE(firstStarted, seen.end());
    // The small tolerance absorbs the rounding of summed frame times around the one-second mark.
    for (auto it = seen.begin(); it != firstStarted; ++it) {
        EXPECT_EQ(it->text, "...") << "nothing moves during the first second";
        EXPECT_LT(it->time, 1.0 + 1e-6);
    }
    EXPECT_GE(firstStarted->time, 1.0 - 1e-6);
    EXPECT_EQ(firstStarted->text, "0%");
    // The slider starts at 0.5 in the scene, so reading 0 here shows that the loading screen wrote
    // it.
    EXPECT_EQ(firstStarted->slider, 0);
    // The gauge may stand still but not go back, and the text is the slider value cut down to a
    // whole percent: 0.5 reads "50%".
    for (auto it = firstStarted + 1; it != seen.end(); ++it) {
        EXPECT_GE(it->slider, (it - 1)->slider);
        EXPECT_EQ(it->text, std::to_string(static_cast<int>(it->slider * 100)) + "%");
    }
    const Seen& last = seen.back();
    // Exact float comparison is meant: progress is held at 0.9 until the switch, and the gauge
    // shows that value as 1 and "100%".
    EXPECT_EQ(last.progress, 0.9f) << "the frame before the switch reads the held 0.9";
    EXPECT_EQ(last.text, "100%");
    EXPECT_EQ(last.slider, 1);
    // A full gauge is seen on a single frame, the last one before the switch.
    EXPECT_EQ(std::count_if(firstStarted, seen.end(), [](const Seen& s) { return s.text == "100%"; }), 1);
    EXPECT_NE(world.find("Scene3"), nullptr);
    EXPECT_FALSE(screen) << "the loading screen went with its scene";
}

// The build has indices 0 to 6, so 9 is out of range. The text keeping its "..." shows that the
// percentage is not touched when no load could be started.
TEST_F(SceneFlowTest, LoadingAnIndexOutsideTheBuildSaysSoOnceAndStaysPut) {
    startBuild(R"([{"name": "Percent", "components": [{"type": "Text", "text": "..."}]},
                   {"name": "Screen", "components": [{"type": "Loading", "percentageText": "/Percent:Text",
                                                      "SceneIndex": 9}]}])");
    // Two seconds, twice the wait before a load begins, which leaves about sixty frames in which a
    // repeated attempt would log again.
    step(120);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0);
    EXPECT_EQ(text("/Percent")->text, "...");
    int said = 0;
    for (const auto& line : Log::lines())
        if (line.text.find("no scene 9") != std::string::npos) ++said;
    EXPECT_EQ(said, 1);
    EXPECT_FALSE(world.fatalError());
}

TEST_F(SceneFlowTest, SplashShowsItsLoadingObjectAfterFourSecondsOfGameTime) {
    load(R"([{"name": "Splash", "components": [{"type": "SplashScreen", "Loading": "/Next"}]},
             {"name": "Next", "active": false}])");
    SceneObject* next = world.objectAtPath("/Next");
    step(60); // 1 s
    world.time().setTimeScale(0);
    // Ten seconds' worth of frames at time scale 0; a timer running on real time would have passed
    // four seconds here.
    step(600);
    EXPECT_FALSE(next->activeSelf()) << "a paused game holds the splash";
    world.time().setTimeScale(1);
    // 60 frames before the pause and 174 after it make 234, or 3.9 s of game time; the 12 frames
    // below bring it to 4.1 s, so the change must fall between the two checks.
    step(60 * 3 - 6); // 3.9 s in all
    EXPECT_FALSE(next->activeSelf());
    step(12);
    EXPECT_TRUE(next->activeSelf());
}

// The four cut-scene timers: how long each plays, what it hides, and what its skip button does.
struct CutSceneCase {
    const char* type;
    // The JSON field that names the object to hide; it differs between the timer types, while the
    // object is "/Panel" for all of them.
    const char* hiddenField;
    double seconds;
    // Whether "/Panel" is already inactive at the moment the loading panel comes on; checked
    // through ActivationProbe.
    bool hidesBeforeShowing;
    int skipLoads; // -1: skip does nothing
};

void PrintTo(const CutSceneCase& c, std::ostream* os) {
    *os << c.type;
}

class CutSceneTimers : public SceneFlowTest, public ::testing::WithParamInterface<CutSceneCase> {
protected:
    // The case's type name goes in twice, as the timer component and as the target type of the
    // skip button's click. "/LoadingPanel" starts inactive, so its ActivationProbe records nothing
    // and its LoadingWait does not count until the timer switches it on.
    void startCutScene() {
        const CutSceneCase& c = GetParam();
        // The loading panel carries the loading screen that takes the player on.
        startBuild(std::string(R"([
            {"name": "Timer", "components": [{"type": ")") +
                   c.type + R"(", "loadingpanel": "/LoadingPanel", ")" + c.hiddenField + R"(": "/Panel"}]},
            {"name": "Panel", "children": [{"name": "Skip", "components": [{"type": "Button",
              "onClick": {"target": "/Timer", "type": ")" +
                   c.type + R"(", "operation": "skip"}}]}]},
            {"name": "LoadingPanel", "active": false, "components": [
              {"type": "ActivationProbe", "watch": "Panel"},
              {"type": "LoadingWait", "full": "/LoadingPanel/Gauge:Image"}],
             "children": [{"name": "Gauge", "components": [{"type": "Image", "fillAmount": 0}]}]}])");
    }
};

TEST_P(CutSceneTimers, RevealTheLoadingPanelWhenTheirTimeIsUp) {
    const CutSceneCase& c = GetParam();
    startCutScene();
    SceneObject* panel = world.objectAtPath("/Panel");
    SceneObject* loadingPanel = world.objectAtPath("/LoadingPanel");
    // One ordinary frame of 1/60 s, which also counts towards the timer's total below.
    step();
    EXPECT_TRUE(world.device().keepAwake());

    const float dt = 0.1f;
    // 0.1f is slightly more than 0.1, so 25 / dt is just under 250 and is cut to 249; minus 2
    // gives 247 steps, about 24.72 s with the first frame. The three steps after the checks reach
    // about 25.02 s, just past the limit.
    step(static_cast<int>(c.seconds / dt) - 2, dt);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_FALSE(loadingPanel->activeSelf());
    step(3, dt);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(loadingPanel->activeSelf());
    // A single element also proves that the panel was switched on once, not again on later frames.
    EXPECT_THAT(ActivationProbe::watchedWasActive, ElementsAre(!c.hidesBeforeShowing))
        << "the order of hiding and showing";
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0) << "the timer itself loads nothing";

    // The revealed panel's loading screen moves on.
    EXPECT_TRUE(stepUntil([&] { return world.scenes().activeSceneIndex() == 1; }, 260));
}

// Clicks half a second in, far from the time limit, so a scene change can come only from the skip.
TEST_P(CutSceneTimers, OnlyTheAttackCutSceneCanBeSkipped) {
    const CutSceneCase& c = GetParam();
    startCutScene();
    step(30);
    world.find("Skip")->getComponent<Button>()->click();
    // The load takes effect as a frame ends, so a step is needed before looking at the scene
    // index.
    step();
    if (c.skipLoads < 0) {
        EXPECT_EQ(world.scenes().activeSceneIndex(), 0);
        EXPECT_TRUE(world.objectAtPath("/Panel")->activeSelf()) << "the cut-scene plays on";
    } else {
        EXPECT_EQ(world.scenes().activeSceneIndex(), c.skipLoads);
        EXPECT_NE(world.find("Scene" + std::to_string(c.skipLoads)), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Timers, CutSceneTimers,
                         ::testing::Values(CutSceneCase{"nextsceneFormainmenu", "panel", 25, false, -1},
                                           CutSceneCase{"nextsceneforattack", "panel", 45, false, 4},
                                           CutSceneCase{"nextsceneforspaceshipcoming", "text", 25, true, -1},
                                           CutSceneCase{"nextsceneforspaceshipinnerview", "panel", 25, false,
                                                        -1}));

TEST_F(SceneFlowTest, TypeWritterRevealsWholeLettersUpToTheFullTextWithOneClickEach) {
    // A long click, so every play is still sounding at the end: the plays overlap.
    load(R"([{"name": "Voice", "components": [{"type": "AudioSource"}]},
             {"name": "Caption", "components": [{"type": "Text"},
               {"type": "TypeWritterEffect", "FullText": "Hé!", "delay": 0.1, "asource": "/Voice:AudioSource",
                "aclip": {"synth": "click", "length": 10}}]}])");
    // The scene is not switched in this test, so plain pointers to the components stay valid.
    auto* effect = world.find("Caption")->getComponent<TypeWritterEffect>();
    Text* caption = world.find("Caption")->getComponent<Text>();
    std::vector<std::string> shown;
    // Records the caption only when it changes. "é" takes two bytes in UTF-8, so a reveal that
    // went byte by byte would leave an extra, broken entry in the list.
    for (int i = 0; i < 60; ++i) { // 1 s
        step();
        if (shown.empty() || shown.back() != caption->text) shown.push_back(caption->text);
        EXPECT_EQ(effect->CurrentText, caption->text);
    }
    EXPECT_THAT(shown, ElementsAre("", "H", "Hé", "Hé!"));
    // The cast is unchecked and relies on the test world running with the null audio backend.
    auto& backend = static_cast<NullAudioBackend&>(world.ensureService<AudioService>().backend());
    // One second has room for about ten delays of 0.1 s, so four voices also show that the clicks
    // stop once the full text is out.
    EXPECT_EQ(backend.voices().size(), 4u) << "one play per step, the empty first step included";
}

// The audio toggle on enabling: what it shows, what it sets, and what the toggle's event writes back.
struct AudioCase {
    // An empty string means that the key is not written at all before loading.
    const char* stored;
    bool toggleInLevelData;
    bool on;
    const char* storedAfter;
};

void PrintTo(const AudioCase& c, std::ostream* os) {
    *os << "\"" << c.stored << "\" with the toggle " << (c.toggleInLevelData ? "on" : "off");
}

class AudioToggle : public SceneFlowTest {
protected:
    // The music starts muted exactly when the toggle starts on, the reverse of a matching pair.
    // When the stored state agrees with the toggle, no event fires, and the controller still has
    // to set the mute itself to pass. The sprite starts as neither of the two expected images for
    // the same reason.
    void loadToggle(bool isOn) {
        load(std::string(R"([{"name": "Music", "components": [{"type": "AudioSource", "mute": )") +
             (isOn ? "true" : "false") + R"(}]},
            {"name": "Sound", "components": [
              {"type": "Image", "sprite": "textures/none.png"},
              {"type": "Toggle", "isOn": )" +
             (isOn ? "true" : "false") + R"(,
               "onValueChanged": {"target": "/Sound", "type": "AudioController", "operation": "AudioControl"}},
              {"type": "AudioController", "On": "textures/on.png", "Off": "textures/off.png",
               "audio": "/Music:AudioSource"}]}])");
    }
    // The picture, the toggle and the mute have to agree; the stored key is left to the caller, as
    // it may keep a value like "yes" that only reads as off.
    void expectShowing(bool on) {
        SceneObject* sound = world.objectAtPath("/Sound");
        EXPECT_EQ(sound->getComponent<Image>()->sprite.path, on ? "textures/on.png" : "textures/off.png");
        EXPECT_EQ(sound->getComponent<Toggle>()->isOn(), on);
        EXPECT_EQ(world.objectAtPath("/Music")->getComponent<AudioSource>()->mute, !on);
    }
};

class AudioToggleOnEnable : public AudioToggle, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(AudioToggleOnEnable, ShowsTheStoredStateWhenEnabled) {
    const AudioCase& c = GetParam();
    if (*c.stored) world.store().setString("Audio", c.stored);
    // Loading enables the controller, so the key has to be in the store before this.
    loadToggle(c.toggleInLevelData);
    expectShowing(c.on);
    EXPECT_EQ(world.store().getString("Audio"), c.storedAfter);
}

// The key changes only when showing the stored state flips the toggle and so fires its event. "ON"
// with the toggle on reads as off, flips it and is replaced by "off"; "yes" with the toggle
// already off flips nothing and stays "yes".
INSTANTIATE_TEST_SUITE_P(Stored, AudioToggleOnEnable,
                         ::testing::Values(AudioCase{"On", true, true, "On"},  // no change, no event
                                           AudioCase{"On", false, true, "On"}, // the event writes "On" again
                                           AudioCase{"", false, false, ""},    // nothing is written
                                           AudioCase{"", true, false, "off"},  // the event writes "off"
                                           AudioCase{"off", true, false, "off"},
                                           AudioCase{"ON", true, false, "off"}, // only exactly "On" is on
                                           AudioCase{"yes", false, false, "yes"}));

TEST_F(AudioToggle, ChangingTheToggleWritesTheKeyAndReEnablingReadsItAgain) {
    world.store().setString("Audio", "On");
    loadToggle(true);
    Toggle* toggle = world.objectAtPath("/Sound")->getComponent<Toggle>();

    // Flips the toggle and fires its event, which reaches AudioControl and so updates picture,
    // mute and key together.
    toggle->toggle();
    expectShowing(false);
    EXPECT_EQ(world.store().getString("Audio"), "off");
    toggle->toggle();
    expectShowing(true);
    EXPECT_EQ(world.store().getString("Audio"), "On");

    // Changed elsewhere while the toggle was away.
    SceneObject* sound = world.objectAtPath("/Sound");
    // The object is off while the key changes, so the new value can be picked up only by the read
    // on enabling.
    sound->setActive(false);
    world.store().setString("Audio", "off");
    sound->setActive(true);
    expectShowing(false);
    world.store().setString("Audio", "On");
    // Switching just the component off and on, with its object active throughout, has to read the
    // key again as well.
    sound->getComponent<AudioController>()->setEnabled(false);
    sound->getComponent<AudioController>()->setEnabled(true);
    expectShowing(true);
}

class WaveTriggers : public SceneFlowTest {
protected:
    WaveTriggers() {
        // Without gravity, objects move only where walkInto() puts them.
        physics::setGravity(world, {0, 0, 0});
        // The triggers are 2 units wide and 20 apart, so a walker in one cannot touch the other.
        // The wave starts inactive, hence the lookup by path.
        load(R"([
            {"name": "Wave", "active": false},
            {"name": "OnTrigger", "transform": {"position": [0, 0, 0]},
             "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                            {"type": "waveonoff", "wave": "/Wave"}]},
            {"name": "OffTrigger", "transform": {"position": [20, 0, 0]},
             "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
                            {"type": "offp", "wave": "/Wave"}]}])");
        wave = world.objectAtPath("/Wave");
    }
    // A walking object, kinematic like a path-following pedestrian, brought into a trigger.
    void walkInto(const std::string& name, Vec3 at) {
        // Each call makes a new walker. It starts 10 units above the trigger and spends three
        // steps there, so that physics knows it outside first and the later move counts as
        // entering.
        SceneObject& o = make(name);
        o.transform().setPosition({at.x, at.y + 10, at.z});
        o.addComponent<BoxCollider>().setSize(Vec3(0.5f));
        o.addComponent<RigidBody>().setKinematic(true);
        step(3);
        o.transform().setPosition(at);
        step(3);
    }
    SceneObject* wave = nullptr;
};

TEST_F(WaveTriggers, APathNodeShowsTheWaveForTwoAndAHalfSeconds) {
    walkInto(std::string(kPedestrianNode), {0, 0, 0});
    EXPECT_TRUE(wave->activeSelf());
    // With the three steps inside walkInto() this is at most 123 frames after entry, about 2.05 s;
    // the 36 below bring it to about 2.65 s, past the 2.5 s limit.
    step(60 * 2); // 2 s later
    EXPECT_TRUE(wave->activeSelf());
    step(36);
    EXPECT_FALSE(wave->activeSelf());
}

TEST_F(WaveTriggers, APathNodeHidesTheWaveAtTheOffTrigger) {
    // The scene has the wave off, so it is switched on first; otherwise the check would pass
    // without the trigger doing anything.
    wave->setActive(true);
    walkInto(std::string(kPedestrianNode), {20, 0, 0});
    EXPECT_FALSE(wave->activeSelf());
}

TEST_F(WaveTriggers, AnyOtherNameChangesNothing) {
    const std::string pedestrian(kPedestrianNode);
    // Near misses of the node name: a trailing space, an added digit and an empty name. The match
    // must be exact, not by prefix or after trimming.
    for (const std::string& name :
         {std::string("Pedestrian"), pedestrian + " ", pedestrian + "1", std::string("")}) {
        walkInto(name, {0, 0, 0});
        EXPECT_FALSE(wave->activeSelf()) << "\"" << name << "\"";
    }
    // The off trigger is tried with the wave on, since only then would a wrong match be visible.
    wave->setActive(true);
    for (const std::string& name : {std::string("Pedestrian"), pedestrian + "1"}) {
        walkInto(name, {20, 0, 0});
        EXPECT_TRUE(wave->activeSelf()) << "\"" << name << "\"";
    }
}

TEST_F(SceneFlowTest, SceneEffectsDestroyTurnAndHide) {
    load(R"([
        {"name": "Debris", "components": [{"type": "distroy"}]},
        {"name": "Fan", "components": [{"type": "rotater"}]},
        {"name": "Link", "components": [{"type": "MeshRenderer", "mesh": "box", "enabled": true}, {"type": "linkoff"}]},
        {"name": "Rig", "components": [{"type": "rig"}, {"type": "GameComtroller"}]}])");
    // A handle, because this object is destroyed during the test and the handle then tests false.
    Handle<SceneObject> debris(world.find("Debris"));
    Transform& fan = world.find("Fan")->transform();
    auto* link = world.find("Link")->getComponent<MeshRenderer>();

    step();
    EXPECT_FALSE(link->enabled()) << "hidden from its first frame";
    step(52); // 53 frames: under a second after the first
    EXPECT_TRUE(debris);
    // 63 frames in all, or 1.05 s, so the object is destroyed between 0.88 s and here.
    step(10);
    EXPECT_FALSE(debris);

    // One degree per frame, whatever the frame's length and even while paused: 63 + 30 frames.
    world.time().setTimeScale(0);
    // Long frames at time scale 0: a turn scaled by real frame time or by game time would miss the
    // expected 93 degrees.
    step(30, 1.0f / 3.0f);
    EXPECT_NEAR(fan.eulerAngles().y, 93, 1e-3);

    // Switched on again by hand and hidden after one step, so the hiding is repeated on later
    // frames and not done just at the start.
    link->setEnabled(true);
    step();
    EXPECT_FALSE(link->enabled());
    // The two components on this object have no visible effect to check; the object only has to
    // load with them and still be there after all the frames.
    EXPECT_NE(world.find("Rig"), nullptr);
}

} // namespace
