// The main menu: first-run defaults, the showroom (paging, purchase, confirm), the level choice and
// its six-second loading screen, the small buttons, and the title's press-and-hold starter with its
// "Hold" and "Loader" rules. Buttons are pressed with the scripted pointer where the press matters.
#include "support/WorldFixture.h"

#include "ads/ADManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/math/Math.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiService.h"
#include "flow/MainMenu.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Anchors and pivot are all zero, so "position" is the rectangle's corner with the smallest x and
// y, measured from the same corner of the parent. The tap points below are worked out from that.
std::string rect(float x, float y, float w, float h) {
    return R"({"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
               "position": [)" +
           std::to_string(x) + ", " + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + ", " +
           std::to_string(h) + "]}";
}

// Each button is 200 by 80 and its click is bound to the UI_Manager on "/Menu" by operation name.
// The name and operation go into the JSON unescaped, so they must not contain quotes. The centre
// is the given corner plus (100, 40).
std::string button(const std::string& name, float x, float y, const std::string& operation,
                   const std::string& children = "") {
    return R"({"name": ")" + name + R"(", "components": [)" + rect(x, y, 200, 80) +
           R"(, {"type": "Image"}, {"type": "Button", "onClick": {"target": "/Menu", "type": "UI_Manager",
             "operation": ")" +
           operation + R"("}}], "children": [)" + children + "]}";
}

// Showroom of four robots priced 0, 1000, 2000 and 500; level buttons for levels 1 to 4.
std::string menuScene(const std::string& extraRoots = "") {
    // Every button adds a trailing comma, so the locked markers that follow are needed to keep the
    // array valid JSON. The buttons are named "1" to "4", and that name is the text a press saves
    // as the chosen level.
    std::string levels;
    for (int n = 1; n <= 4; ++n)
        levels +=
            button(std::to_string(n), 50.0f + 250.0f * static_cast<float>(n - 1), 500, "SaveSelectedLevel") +
            ", ";
    levels += R"({"name": "Locked2"}, {"name": "Locked3"}, {"name": "Locked4"})";
    // "Levels" and "LockedLevels" run in parallel and start at level 2, so index 0 is level 2;
    // level 1 has no locked marker. "Price" uses the same index as "Cars".
    return R"([
  {"name": "Menu", "components": [{"type": "UI_Manager",
     "CarsSelection": "/UI/CarsSelection", "LevelSelection": "/UI/LevelSelection",
     "LockIcon": "/UI/CarsSelection/LockIcon", "SelectButton": "/UI/CarsSelection/SelectButton",
     "Cars": ["/Showroom/Robot0", "/Showroom/Robot1", "/Showroom/Robot2", "/Showroom/Robot3"],
     "Levels": ["/UI/LevelSelection/2", "/UI/LevelSelection/3", "/UI/LevelSelection/4"],
     "LockedLevels": ["/UI/LevelSelection/Locked2", "/UI/LevelSelection/Locked3", "/UI/LevelSelection/Locked4"],
     "LoadingScreen": "/UI/LoadingScreen", "Selectb": "textures/select.png", "wachadd": "textures/watchad.png",
     "watchAdPanel": "/UI/WatchAdPanel", "scoreText": "/UI/Score:Text", "priceText": "/UI/Price:Text",
     "Price": [0, 1000, 2000, 500]},
    {"type": "AudioSource"}]},
  {"name": "Showroom", "children": [{"name": "Robot0", "active": false}, {"name": "Robot1", "active": false},
    {"name": "Robot2", "active": false}, {"name": "Robot3", "active": false}]},
  {"name": "UI", "components": [{"type": "Canvas"}], "children": [
    {"name": "CarsSelection", "children": [)" +
           button("Next", 1050, 300, "Next") + ", " + button("Previous", 30, 300, "Previous") + ", " +
           button("SelectButton", 540, 100, "SaveSelectedVehicleAndAds",
                  R"({"name": "Text", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
                      "anchorMax": [1, 1], "size": [0, 0]}, {"type": "Text"}]})") +
           R"(, {"name": "LockIcon"}]},
    {"name": "LevelSelection", "active": false, "children": [)" +
           levels + R"(]},
    {"name": "LoadingScreen", "active": false},
    {"name": "WatchAdPanel", "active": false},
    {"name": "Score", "components": [)" +
           rect(20, 660, 200, 40) + R"(, {"type": "Text"}]},
    {"name": "Price", "components": [)" +
           rect(20, 610, 200, 40) + R"(, {"type": "Text"}]}]})" + extraRoots + "]";
}

// The leading comma lets this text be appended straight after the "UI" root, just before the
// closing bracket of the scene array.
constexpr const char* kAdManagerRoot = R"(, {"name": "Ads", "components": [{"type": "ADManager"}]})";

// Where to tap the menu's buttons.
const Vec2 kNext{1150, 340};
// Centre of "SelectButton": corner (540, 100) plus half its size gives (640, 140). Moving a button
// in the scene means moving its point here too.
const Vec2 kSelect{640, 140};
// Centre of level button n. For n = 3 the corner is 50 + 250 * 2 = 550, so the tap goes to x =
// 650, y = 540.
Vec2 levelButton(int n) {
    return {150.0f + 250.0f * static_cast<float>(n - 1), 540};
}

// Drives the menu scene inside the test world. The key-value store belongs to the world and
// outlives a scene load, so a test can fill it, call menu() again and see what a later start of
// the game would see.
class MainMenuTest : public test::WorldFixture {
protected:
    MainMenuTest() {
        auto& r = Registry::instance();
        // Static members such as ADManager::videoad and ADManager::showv do not belong to any one
        // world. GoogleTest builds a new fixture for each test, so the reset is requested before
        // each test body runs.
        r.resetClassState();
    }

    KeyValueStore& store() { return world.store(); }

    // Ads fill only for units the build names.
    SimulatedAds& adsWithUnits() {
        // Call this before the step that runs the ad manager's start, so the unit names are
        // already set when it asks for its first ads. The returned simulator counts what was
        // shown.
        AdsService& ads = world.ensureService<AdsService>();
        AdSettings s;
        s.rewardedVideoUnit = "unit/rewarded";
        s.interstitialUnit = "unit/interstitial";
        s.smartBannerUnit = "unit/smart";
        s.videoGameId = "game";
        ads.setSettings(s);
        return *ads.simulated();
    }

    // Loads the menu and runs its start.
    UI_Manager& menu(const std::string& extraRoots = "") {
        // The menu's start runs in the step, not in the load, so anything start should read must
        // be stored before this call. Take the returned reference anew after each call, since it
        // belongs to the scene just loaded.
        load(menuScene(extraRoots));
        step();
        return *world.objectAtPath("/Menu")->getComponent<UI_Manager>();
    }

    SceneObject& at(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        EXPECT_NE(o, nullptr) << path;
        return *o;
    }
    // Reads the object's own active flag, not whether its parents are active. That is why the
    // level buttons can be checked while "LevelSelection" is still hidden.
    bool shown(const std::string& path) { return at(path).activeSelf(); }
    std::string text(const std::string& path) { return at(path).getComponent<Text>()->text; }
    std::string label() { return text("/UI/CarsSelection/SelectButton/Text"); }
    std::string look() { return at("/UI/CarsSelection/SelectButton").getComponent<Image>()->sprite.path; }
    // The robots whose showroom model is active.
    std::vector<int> modelsShown() {
        // Collects every active model, so a match with ElementsAre(2) proves both that robot 2 is
        // on and that the other three are off.
        std::vector<int> out;
        for (int k = 0; k < 4; ++k)
            if (shown("/Showroom/Robot" + std::to_string(k))) out.push_back(k);
        return out;
    }
    // Lists which of levels 2 to 4 are open, and checks on the way that each level shows exactly
    // one of its pair, the button or the locked marker.
    std::vector<int> openLevels() {
        std::vector<int> out;
        for (int n = 2; n <= 4; ++n) {
            const bool open = shown("/UI/LevelSelection/" + std::to_string(n));
            EXPECT_NE(open, shown("/UI/LevelSelection/Locked" + std::to_string(n))) << "level " << n;
            if (open) out.push_back(n);
        }
        return out;
    }
    // The whole store as "key=value" lines, texts quoted.
    std::vector<std::string> entries() {
        // Lines come out in key order, not in the order of writing, and expected lists must be
        // written that way. Quotes tell the types apart: the number 0 prints as Score=0, the text
        // 0 as Score="0".
        std::vector<std::string> out;
        for (const auto& e : store().entries())
            out.push_back(
                e.key + "=" +
                (e.type == KeyValueStore::ValueType::Int ? std::to_string(e.number) : '"' + e.text + '"'));
        return out;
    }

    // Moves the pointer to `at`, presses and releases there, one frame each.
    void tap(Vec2 at) {
        // Scripted input is tied to absolute frame numbers. With frameCount() at 10, the pointer
        // moves in frame 10, presses in 11 and releases in 12, and step(3) runs exactly those
        // three, so the click has been handled on return.
        auto f = world.time().frameCount();
        script().pointer(f, at).pointerButton(f + 1, 0, true).pointerButton(f + 2, 0, false);
        step(3);
    }
};

TEST_F(MainMenuTest, FirstRunOnAnEmptyStoreWritesTheDefaultsAndOpensOnRobot0) {
    // Starts from a stopped clock so that the later check for a time scale of 1 shows the menu's
    // start setting it, not merely the default.
    world.time().setTimeScale(0);
    UI_Manager& m = menu();

    EXPECT_THAT(entries(), ElementsAre("Audio=\"On\"", "DifficultyLevel=\"Low\"", "Start=\"On\""))
        << "nothing but the three defaults is written";
    EXPECT_EQ(world.time().timeScale(), 1);
    EXPECT_TRUE(world.device().keepAwake());
    EXPECT_FALSE(at("/Menu").getComponent<AudioSource>()->mute) << "\"Audio\" is \"On\" after the first run";

    EXPECT_EQ(m.CurrentActiveCarIndex, 0);
    EXPECT_THAT(modelsShown(), ElementsAre(0));
    // "Score" has no entry in the store, as the list above shows, so a missing score reads as 0
    // without being written. Robot 0 is likewise selectable without a "Vehicle0" entry.
    EXPECT_EQ(text("/UI/Score"), "0");
    EXPECT_EQ(text("/UI/Price"), "0");
    EXPECT_EQ(label(), "Select");
    EXPECT_EQ(look(), "textures/select.png");
    EXPECT_FALSE(shown("/UI/CarsSelection/LockIcon"));
    EXPECT_FALSE(shown("/UI/CarsSelection/Previous"));
    EXPECT_TRUE(shown("/UI/CarsSelection/Next"));
    EXPECT_THAT(openLevels(), IsEmpty()) << "only level 1 is open";
}

TEST_F(MainMenuTest, ALaterStartReadsTheSavedProgressAndWritesNothing) {
    // All three first-run keys are present, two of them with values other than the defaults, so a
    // start that wrote its defaults again would change the snapshot taken below.
    store().setString("Start", "On");
    store().setString("Audio", "off");
    store().setString("DifficultyLevel", "High");
    store().setInt("Score", 1234);
    store().setInt("SelectedVehicle", 2);
    store().setString("Vehicle2", "bought long ago"); // any value counts as bought
    store().setString("Level3", "unlocked");
    store().setString("Level4", "x");
    const auto before = entries();

    UI_Manager& m = menu();
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(m.CurrentActiveCarIndex, 2);
    EXPECT_THAT(modelsShown(), ElementsAre(2));
    EXPECT_EQ(text("/UI/Score"), "1234");
    // The price is still shown for a robot that is already bought; only the label, the button
    // picture and the lock change.
    EXPECT_EQ(text("/UI/Price"), "2000");
    EXPECT_EQ(label(), "Select");
    EXPECT_FALSE(shown("/UI/CarsSelection/LockIcon"));
    EXPECT_TRUE(shown("/UI/CarsSelection/Previous"));
    EXPECT_TRUE(shown("/UI/CarsSelection/Next"));
    // Level 2 has no entry, yet 3 and 4 are open: each level depends on its own key and not on the
    // one before it.
    EXPECT_THAT(openLevels(), ElementsAre(3, 4));

    // The menu music plays only for exactly "On".
    for (const char* audio : {"off", "on", "", "On "}) {
        store().setString("Audio", audio);
        menu();
        EXPECT_TRUE(at("/Menu").getComponent<AudioSource>()->mute) << '"' << audio << '"';
    }
    store().setString("Audio", "On");
    menu();
    EXPECT_FALSE(at("/Menu").getComponent<AudioSource>()->mute);
}

TEST_F(MainMenuTest, ASavedRobotOutsideTheShowroomOpensOnRobot0AndConfirmsInsideIt) {
    // The showroom holds indices 0 to 3, so these are the first index past the end, one far beyond
    // it and one below zero.
    for (int saved : {4, 99, -1}) {
        store().deleteAll();
        store().setInt("SelectedVehicle", saved);
        // Clearing the log each round keeps a message from an earlier round from satisfying the
        // check.
        Log::clear();
        UI_Manager& m = menu();
        EXPECT_EQ(m.CurrentActiveCarIndex, 0) << saved;
        EXPECT_THAT(modelsShown(), ElementsAre(0)) << saved;
        EXPECT_TRUE(Log::contains("saved robot " + std::to_string(saved) + " is not in the showroom"))
            << saved;
        // Robot 0 needs no purchase, so one tap confirms it. The bad saved index is replaced by 0,
        // the robot actually on show.
        tap(kSelect);
        EXPECT_EQ(store().getInt("SelectedVehicle"), 0) << saved;
        EXPECT_TRUE(shown("/UI/LevelSelection")) << saved;
    }
}

TEST_F(MainMenuTest, PagingIsBoundedRefreshesAndShowsOnlyTheCurrentModel) {
    UI_Manager& m = menu();
    // Written behind the menu's back after its start, so the score text can only become "50" if
    // something refreshes it.
    store().setInt("Score", 50);
    m.Previous(); // hidden on robot 0, but an unbound call still refreshes
    EXPECT_EQ(m.CurrentActiveCarIndex, 0);
    EXPECT_EQ(text("/UI/Score"), "50");

    struct Expect {
        const char* label;
        const char* look;
        bool lock;
        const char* price;
    };
    // Indexed by robot number, so c picks its own row. No robot has been bought here, which is why
    // each one with a price shows the lock and the ad label.
    const Expect expected[] = {{"Select", "textures/select.png", false, "0"},
                               {"Watch Ad To Unlock", "textures/watchad.png", true, "1000"},
                               {"Watch Ad To Unlock", "textures/watchad.png", true, "2000"},
                               {"Watch Ad To Unlock", "textures/watchad.png", true, "500"}};
    for (int c = 1; c <= 3; ++c) {
        tap(kNext);
        SCOPED_TRACE("robot " + std::to_string(c));
        EXPECT_EQ(m.CurrentActiveCarIndex, c);
        EXPECT_THAT(modelsShown(), ElementsAre(c));
        EXPECT_EQ(label(), expected[c].label);
        EXPECT_EQ(look(), expected[c].look);
        EXPECT_EQ(shown("/UI/CarsSelection/LockIcon"), expected[c].lock);
        EXPECT_EQ(text("/UI/Price"), expected[c].price);
        EXPECT_EQ(shown("/UI/CarsSelection/Next"), c < 3);
        EXPECT_TRUE(shown("/UI/CarsSelection/Previous"));
    }

    // On the last robot "Next" is hidden; calling it anyway only refreshes.
    store().setInt("Score", 77);
    m.Next();
    EXPECT_EQ(m.CurrentActiveCarIndex, 3);
    EXPECT_THAT(modelsShown(), ElementsAre(3));
    EXPECT_EQ(text("/UI/Score"), "77");

    // The paging buttons follow the index only while the showroom and its parents are active.
    at("/UI").setActive(false);
    // From robot 3, three calls reach robot 0 and the other two must leave the index there.
    for (int k = 0; k < 5; ++k)
        m.Previous();
    EXPECT_EQ(m.CurrentActiveCarIndex, 0);
    step();
    // With "/UI" inactive the buttons keep the state they had for robot 3, although the index is
    // already 0. They catch up in the step after "/UI" is active again.
    EXPECT_FALSE(shown("/UI/CarsSelection/Next"));
    EXPECT_TRUE(shown("/UI/CarsSelection/Previous"));
    at("/UI").setActive(true);
    step();
    EXPECT_TRUE(shown("/UI/CarsSelection/Next"));
    EXPECT_FALSE(shown("/UI/CarsSelection/Previous"));
    EXPECT_THAT(modelsShown(), ElementsAre(0));
}

// One button does two jobs. The first tap buys if the score covers the price, and a second tap on
// the robot now owned confirms it and moves on to the levels. The cases are 500 - 500 = 0, 1200 -
// 500 = 700, and 499, which is one short and stays untouched.
TEST_F(MainMenuTest, BuyingARobotAtAboveAndBelowItsPrice) {
    struct Case {
        int score;
        bool bought;
        int scoreAfter;
    };
    // Robot 3 costs 500.
    for (const Case& c : {Case{500, true, 0}, Case{1200, true, 700}, Case{499, false, 499}}) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        store().deleteAll();
        store().setInt("Score", c.score);
        UI_Manager& m = menu();
        for (int k = 0; k < 3; ++k)
            tap(kNext);
        ASSERT_EQ(m.CurrentActiveCarIndex, 3);
        // Taken after the paging taps, so the comparison covers the purchase attempt alone.
        const auto before = entries();

        tap(kSelect);
        EXPECT_EQ(store().getInt("Score"), c.scoreAfter);
        EXPECT_TRUE(shown("/UI/CarsSelection")) << "buying keeps the showroom open";
        EXPECT_FALSE(shown("/UI/LevelSelection"));
        if (!c.bought) {
            EXPECT_EQ(entries(), before) << "nothing is written";
            EXPECT_TRUE(shown("/UI/WatchAdPanel"));
            EXPECT_EQ(label(), "Watch Ad To Unlock");
            continue;
        }
        EXPECT_EQ(store().getString("Vehicle3"), "Unlocked");
        // Ownership and choice are separate keys: "Vehicle3" marks the robot as bought, while
        // "SelectedVehicle" is written only by the confirming tap.
        EXPECT_FALSE(store().hasKey("SelectedVehicle")) << "bought, not yet chosen";
        EXPECT_FALSE(shown("/UI/WatchAdPanel"));
        EXPECT_EQ(label(), "Select");
        EXPECT_EQ(look(), "textures/select.png");
        EXPECT_FALSE(shown("/UI/CarsSelection/LockIcon"));
        EXPECT_EQ(text("/UI/Score"), std::to_string(c.scoreAfter));

        tap(kSelect);
        EXPECT_EQ(store().getInt("SelectedVehicle"), 3);
        EXPECT_EQ(store().getInt("Score"), c.scoreAfter) << "confirming costs nothing";
        EXPECT_FALSE(shown("/UI/CarsSelection"));
        EXPECT_TRUE(shown("/UI/LevelSelection"));
    }
}

TEST_F(MainMenuTest, ARobotWithoutAPriceIsNotSold) {
    store().setInt("Score", 100000);
    load(menuScene());
    // Shortens the list between load and first step, so the menu already starts with it. Only
    // indices 0 and 1 have prices, leaving robot 2 without one. The large score rules out a
    // refusal for lack of points.
    at("/Menu").getComponent<UI_Manager>()->Price = {0, 1000};
    step();
    UI_Manager& m = *at("/Menu").getComponent<UI_Manager>();
    m.Next();
    m.Next();
    const auto before = entries();
    Log::clear();
    m.SaveSelectedVehicleAndAds();
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(Log::contains("robot 2 has no price"));
}

TEST_F(MainMenuTest, ChoosingALevelLoadsTheLevelSceneAfterSixSecondsOfGameTime) {
    test::ContentDir content;
    // Scene indices follow this list: the five empty scenes take 0 to 4, the menu is 5 and the
    // level scene is 6. The checks below depend on those positions.
    content.write("build.json", R"({"scenes": ["scenes/s0.json", "scenes/s1.json", "scenes/s2.json",
        "scenes/s3.json", "scenes/s4.json", "scenes/menu.json", "scenes/level.json"]})");
    for (int i = 0; i <= 4; ++i)
        content.write("scenes/s" + std::to_string(i) + ".json", "[]");
    content.write("scenes/menu.json", menuScene(kAdManagerRoot));
    content.write("scenes/level.json", R"([{"name": "LevelScene"}])");
    std::string error;
    ASSERT_TRUE(world.scenes().loadBuild(content.path(), error)) << error;
    // The units are set before scene 5 loads, because that scene contains the ad manager.
    SimulatedAds& ads = adsWithUnits();
    ASSERT_TRUE(world.scenes().loadSceneNow(5, error)) << error;
    store().setString("Level3", "unlocked");
    step(10); // the ad manager's first ads load
    ASSERT_EQ(ads.bannersShowing().size(), 1u);

    tap(kSelect);
    ASSERT_TRUE(shown("/UI/LevelSelection"));
    const double before = world.time().time();
    const double beforeUnscaled = world.time().unscaledTime();
    tap(levelButton(3));
    // The click lands in the last of the tap's three frames, before that frame's time step.
    const double chosenAt = before + 2 * kStep;
    const double chosenAtUnscaled = beforeUnscaled + 2 * kStep;

    EXPECT_EQ(store().getString("Level"), "3");
    EXPECT_FALSE(shown("/UI/LevelSelection"));
    EXPECT_TRUE(shown("/UI/LoadingScreen"));
    EXPECT_EQ(ads.interstitialsShown(), 1);
    EXPECT_THAT(ads.bannersShowing(), IsEmpty()) << "the smart banner is taken down";

    // At 60 frames a second this is 2 s of running time, then 4 s paused. Six real seconds have
    // then passed since the choice, so a wait counting real time would already have loaded the
    // level.
    step(120);
    world.time().setTimeScale(0);
    step(240);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 5) << "paused time does not count";
    world.time().setTimeScale(1);
    // About 4 s of game time, or 240 frames, remain. The limit of 600 only keeps a wait that never
    // ends from hanging the test.
    ASSERT_TRUE(stepUntil([&] { return world.scenes().activeSceneIndex() == 6; }, 600));
    EXPECT_GE(world.time().time() - chosenAt, 6.0 - 1e-4);
    // Allows up to two frames for the load to take effect after the wait ends. The small tolerance
    // on the lower bounds absorbs rounding in the summed frame times.
    EXPECT_LT(world.time().time() - chosenAt, 6.0 + 2 * kStep);
    // Six seconds of game time plus the 4 s pause make at least 10 s of unscaled time.
    EXPECT_GE(world.time().unscaledTime() - chosenAtUnscaled, 10.0 - 1e-4);
    EXPECT_NE(world.find("LevelScene"), nullptr);
    EXPECT_EQ(store().getString("Level"), "3");
}

TEST_F(MainMenuTest, EachLevelButtonSavesItsOwnName) {
    // "Level2" and "Level4" mark levels as open, while plain "Level" holds the chosen one. Without
    // the "Level4" entry its button would be hidden and the tap would choose nothing.
    store().setString("Level2", "unlocked");
    store().setString("Level4", "unlocked");
    menu();
    tap(kSelect);
    tap(levelButton(4));
    EXPECT_EQ(store().getString("Level"), "4");

    // Back on the level selection, a press on another button replaces the choice.
    menu();
    tap(kSelect);
    tap(levelButton(1));
    EXPECT_EQ(store().getString("Level"), "1");
}

TEST_F(MainMenuTest, WatchadAsksTheScenesAdManagerForARewardedVideo) {
    store().setInt("Score", 40);
    UI_Manager& lonely = menu();
    lonely.Watchad();
    EXPECT_EQ(store().getInt("Score"), 40) << "no ad manager: nothing happens";

    adsWithUnits();
    UI_Manager& m = menu(kAdManagerRoot);
    // Gives the ad manager frames in which to load its video; the assertion below stops the test
    // if none is ready, since the reward check would mean nothing then.
    step(10);
    ASSERT_TRUE(ADManager::videoad && ADManager::videoad->isLoaded());
    m.Watchad();
    // The reward is 100 points: 40 + 100 = 140. It is in the store as soon as Watchad() returns,
    // with no step in between.
    EXPECT_EQ(store().getInt("Score"), 140);
    EXPECT_TRUE(ADManager::showv);
}

TEST_F(MainMenuTest, DifficultyQuitAndStorePages) {
    UI_Manager& m = menu();
    const bool panels[] = {shown("/UI/CarsSelection"), shown("/UI/LevelSelection")};
    // The first run has already stored "Low", so Hard() goes first; otherwise the check after
    // Easy() would pass even if it wrote nothing.
    m.Hard();
    EXPECT_EQ(store().getString("DifficultyLevel"), "High");
    m.Easy();
    EXPECT_EQ(store().getString("DifficultyLevel"), "Low");
    m.Hard();
    EXPECT_EQ(store().getString("DifficultyLevel"), "High");
    EXPECT_EQ(shown("/UI/CarsSelection"), panels[0]) << "the screen stays as it is";
    EXPECT_EQ(shown("/UI/LevelSelection"), panels[1]);

    std::vector<std::string> opened;
    // Records each address instead of opening a page. It holds a reference to the local list, so
    // the list has to exist for as long as pages may be opened.
    world.device().setOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    AdsService& ads = world.ensureService<AdsService>();
    ads.setStorePages({"https://example.com/ironpulse", "https://example.com/other-game"});
    m.RateUs();
    m.ad1();
    EXPECT_THAT(opened, ElementsAre("https://example.com/ironpulse", "https://example.com/other-game"));

    // A build without the pages, or with one the device will not open, opens nothing.
    opened.clear();
    Log::clear();
    // The two pages fail in different ways: RateUs() finds no address at all, while the device
    // refuses the file address for ad1() before the opener is called.
    ads.setStorePages({"", "file:///etc/passwd"});
    m.RateUs();
    m.ad1();
    EXPECT_THAT(opened, IsEmpty());
    EXPECT_TRUE(Log::contains("no address for the game's own store page"));
    EXPECT_TRUE(Log::contains("open address refused"));

    EXPECT_FALSE(world.device().quitRequested());
    // Exit() only raises a request on the device, so the test goes on running and can read the
    // flag.
    m.Exit();
    EXPECT_TRUE(world.device().quitRequested());
}

TEST_F(MainMenuTest, EveryMenuButtonFindsItsOperationAndTheIdleOnesChangeNothing) {
    menu();
    // Scene files bind buttons to operations by name, so a renamed or unregistered method would
    // still compile. Looking up each name here catches that.
    const TypeInfo& info = typeInfoOf<UI_Manager>();
    for (const char* name :
         {"Next", "Previous", "SaveSelectedVehicleAndAds", "SaveSelectedLevel", "Watchad", "Easy", "Hard",
          "RateUs", "ad1", "Exit", "Locker", "CarsLocker", "HideInactiveCarsAndShowActiveOnly"})
        EXPECT_NE(info.operation(name), nullptr) << name;
    for (const char* name : {"Down", "UP"})
        EXPECT_NE(typeInfoOf<HoldToStart>().operation(name), nullptr) << name;

    // A snapshot of the whole store and of every object's own active flag, so an idle button that
    // writes a key or toggles any object makes the two lists differ.
    auto state = [&] {
        std::vector<std::string> s = entries();
        for (SceneObject* o : world.allObjects())
            s.push_back(o->path() + (o->activeSelf() ? " on" : " off"));
        return s;
    };
    const auto before = state();
    UI_Manager& m = *at("/Menu").getComponent<UI_Manager>();
    for (const char* name : {"Backad", "More", "Quitad", "no", "ad3", "ad4"}) {
        const auto* op = info.operation(name);
        ASSERT_NE(op, nullptr) << name;
        (*op)(m);
    }
    // Runs one frame before comparing, so a change that only shows in the next update is caught as
    // well.
    step();
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(world.device().quitRequested());
}

// The title screen: a full-height hold area bound to Down/UP, the gauge, the blinking prompt, and
// the panel shown when the title is done.
constexpr const char* kTitleScene = R"([
  {"name": "UI", "components": [{"type": "Canvas"}], "children": [
    {"name": "Title", "components": [
       {"type": "HoldToStart", "img": "/UI/Title/Gauge:Image", "start": "/UI/Title:CanvasGroup",
        "LoadingScreen": "/UI/MenuPanel", "tap": "/UI/Title/Tap"},
       {"type": "CanvasGroup"}], "children": [
      {"name": "HoldArea", "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "position": [0, 0], "size": [1280, 400]},
         {"type": "Image"},
         {"type": "PointerBindings",
          "down": {"target": "/UI/Title", "type": "HoldToStart", "operation": "Down"},
          "up": {"target": "/UI/Title", "type": "HoldToStart", "operation": "UP"}}]},
      {"name": "Gauge", "components": [
         {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "position": [540, 500], "size": [200, 30]},
         {"type": "Image", "filled": true}]},
      {"name": "Tap", "active": false}]},
    {"name": "MenuPanel", "active": false}]}])";

// Adds the title scene and a held press to the menu fixture, reusing its store and lookup helpers.
// Tests count frames exactly, so the number of steps inside title(), press() and release() is part
// of their arithmetic.
class HoldToStartTest : public MainMenuTest {
protected:
    HoldToStart& title() {
        load(kTitleScene);
        step();
        return *at("/UI/Title").getComponent<HoldToStart>();
    }
    float gauge() { return at("/UI/Title/Gauge").getComponent<Image>()->fillAmount(); }
    float alpha() { return at("/UI/Title").getComponent<CanvasGroup>()->alpha; }
    bool titleDone() { return !shown("/UI/Title") && shown("/UI/MenuPanel"); }
    // Presses on the hold area in the second of two frames and keeps the button down.
    void press() {
        // Returns right after the frame of the press, in which the drain has already taken its
        // first step. The button stays down until release(), which itself runs one more frame.
        auto f = world.time().frameCount();
        script().pointer(f, {640, 200}).pointerButton(f + 1, 0, true);
        step(2);
    }
    void release() {
        script().pointerButton(world.time().frameCount(), 0, false);
        step();
    }
};

TEST_F(HoldToStartTest, OnAnEmptyStoreTheTitleWaitsAndBlinksAndWritesNothing) {
    HoldToStart& t = title();
    EXPECT_THAT(entries(), IsEmpty());
    EXPECT_EQ(t.i, 1);
    EXPECT_TRUE(shown("/UI/Title"));
    EXPECT_FALSE(shown("/UI/MenuPanel"));

    // Shown for 1 s, hidden for 0.5 s, over and over.
    EXPECT_TRUE(shown("/UI/Title/Tap"));
    // With the one in title() this makes 56 frames, about 0.93 s, so the prompt is still on. Ten
    // more pass the 1 s mark; after the pause, 20 more reach about 1.43 s and the last 10 pass 1.5
    // s.
    step(55);
    EXPECT_TRUE(shown("/UI/Title/Tap"));
    step(10);
    EXPECT_FALSE(shown("/UI/Title/Tap"));
    world.time().setTimeScale(0);
    step(60);
    EXPECT_FALSE(shown("/UI/Title/Tap")) << "the prompt's timing is game time";
    world.time().setTimeScale(1);
    step(20);
    EXPECT_FALSE(shown("/UI/Title/Tap"));
    step(10);
    EXPECT_TRUE(shown("/UI/Title/Tap"));
    step(600);
    EXPECT_TRUE(shown("/UI/Title")) << "waiting for a press does not end the title";
}

TEST_F(HoldToStartTest, OnePressDrainsTheGaugeIn51StepsAndReleasingDoesNotStopIt) {
    HoldToStart& t = title();
    press();
    EXPECT_FLOAT_EQ(gauge(), 0.98f) << "the first step runs at the press";
    step(9);
    release(); // UP changes nothing
    // Steps so far: 1 in press(), 9, 1 in release() and 14 here, 25 in all. The gauge is therefore
    // at 1 - 25 * 0.02 = 0.5.
    step(14);
    EXPECT_NEAR(gauge(), 0.5f, 1e-5f);
    EXPECT_EQ(alpha(), t.i);
    EXPECT_EQ(gauge(), t.i);

    step(25); // 50 steps
    // Fifty steps of 0.02 should give exactly 0, but float rounding leaves a tiny rest, which is
    // why a 51st step is needed.
    EXPECT_GT(gauge(), 0.0f);
    EXPECT_LT(gauge(), 1e-4f);
    EXPECT_FALSE(titleDone());
    step(); // the 51st takes the gauge to 0
    EXPECT_EQ(gauge(), 0.0f);
    // The counter itself is not clamped and goes below 0, while the gauge stops at 0.
    EXPECT_LT(t.i, 0.0f);
    EXPECT_FALSE(titleDone());
    step(); // and the check after it ends the title
    EXPECT_TRUE(titleDone());
    EXPECT_THAT(entries(), IsEmpty());
    const float left = t.i;
    step(10);
    EXPECT_EQ(t.i, left) << "the drain has stopped";
}

TEST_F(HoldToStartTest, WithoutAGaugeImageTheHoldTakesJustAsLong) {
    load(kTitleScene);
    HoldToStart& t = *at("/UI/Title").getComponent<HoldToStart>();
    // Cleared before the first step, so the title starts without the image; title() would already
    // have run that step.
    t.img = nullptr;
    step();
    press();
    // One step in press() plus 50 here makes 51, the same count as with the gauge. The title again
    // ends one frame later, so the end does not depend on the image.
    step(50);
    EXPECT_FALSE(titleDone());
    EXPECT_LT(t.i, 0.0f);
    EXPECT_EQ(alpha(), t.i);
    step();
    EXPECT_TRUE(titleDone());
}

TEST_F(HoldToStartTest, EveryPressStartsAnotherDrainAndTheyRunTogether) {
    title();
    press();
    step(9);
    release();
    // Eleven steps are done, so the gauge reads 0.78. The next press() adds one step in its first
    // frame and two in its second, giving 14 steps and 0.72.
    const float before = gauge();
    press();
    EXPECT_NEAR(before - gauge(), 3 * HoldToStart::kStep, 1e-5f)
        << "one step a frame, plus the new drain's first";
    int frames = 0;
    while (!titleDone() && frames < 100) {
        step();
        ++frames;
    }
    EXPECT_TRUE(titleDone());
    // 14 steps are done after the second press; the next 36 go two a frame, then one drain takes
    // the 51st and the other finds the gauge empty, all in the 19th frame. One drain alone needs 38.
    EXPECT_EQ(frames, 19);
}

TEST_F(HoldToStartTest, HoldNoSkipsTheTitleOnce) {
    store().setString("Hold", "no");
    HoldToStart& t = title();
    EXPECT_TRUE(titleDone());
    // The counter is untouched, so the title was skipped without any drain. Storing "Yes" uses up
    // the skip.
    EXPECT_EQ(t.i, 1);
    EXPECT_THAT(entries(), ElementsAre("Hold=\"Yes\""));
    step(120);
    EXPECT_FALSE(shown("/UI/Title")) << "its sequences ended with it";

    // The next time the game reaches the title, it waits for the hold again.
    title();
    EXPECT_TRUE(shown("/UI/Title"));
    EXPECT_FALSE(shown("/UI/MenuPanel"));
    EXPECT_THAT(entries(), ElementsAre("Hold=\"Yes\""));
}

TEST_F(HoldToStartTest, LoaderNoResetsTheRobotChoiceBeforeTheHoldRule) {
    struct Case {
        const char* loader;
        const char* hold;
        // The whole store after the title's start, in key order. "SelectedVehicle" begins at 3 in
        // every case, so a 0 there shows that the reset ran.
        std::vector<std::string> after;
        bool skipped;
    };
    const Case cases[] = {
        // The reset writes "Hold" = "Yes" first, so a pending skip is dropped.
        {"no", "no", {"Hold=\"Yes\"", "Loader=\"Yes\"", "SelectedVehicle=0"}, false},
        {"no", "", {"Hold=\"Yes\"", "Loader=\"Yes\"", "SelectedVehicle=0"}, false},
        {"No", "", {"Hold=\"\"", "Loader=\"No\"", "SelectedVehicle=3"}, false},
        {"Yes", "no", {"Hold=\"Yes\"", "Loader=\"Yes\"", "SelectedVehicle=3"}, true},
        {"", "no", {"Hold=\"Yes\"", "Loader=\"\"", "SelectedVehicle=3"}, true},
        {"", "Yes", {"Hold=\"Yes\"", "Loader=\"\"", "SelectedVehicle=3"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Loader \"") + c.loader + "\", Hold \"" + c.hold + "\"");
        store().deleteAll();
        store().setString("Loader", c.loader);
        store().setString("Hold", c.hold);
        store().setInt("SelectedVehicle", 3);
        title();
        EXPECT_EQ(entries(), c.after);
        EXPECT_EQ(titleDone(), c.skipped);
    }

    // After a reset, later starts leave the robot choice alone.
    store().deleteAll();
    store().setString("Loader", "no");
    title();
    // The first start turned "Loader" into "Yes", so the second finds nothing to reset and this
    // choice of robot 2 survives.
    store().setInt("SelectedVehicle", 2);
    title();
    EXPECT_EQ(store().getInt("SelectedVehicle"), 2);
}

} // namespace
