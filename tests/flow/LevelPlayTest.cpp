// The level scene's frame: set-up for the saved level and robot, the level timer, the completion
// counter, and the level manager's buttons and watch-an-ad offers.
#include "support/WorldFixture.h"

#include "ads/ADManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSettings.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiService.h"
#include "flow/GamePlay.h"
#include "flow/Keys.h"
#include "flow/LevelCounter.h"
#include "flow/TimeController.h"
#include "robot/Robot.h"

#include <cmath>
#include <string>

using namespace ip;

namespace {

// Counts how often its object comes on, so a notice shown anew is told from one left showing.
class LevelPlayNotice : public Behaviour {
    IP_COMPONENT(LevelPlayNotice)
public:
    // Starts at 0 with each loaded scene and then only rises, so tests compare it with a value
    // read just before the call.
    int enables = 0;
    void onEnable() override { ++enables; }
};
void LevelPlayNotice::describe(Fields<LevelPlayNotice>&) {}

// The level scene: the "UI" canvas (child 1 time-over panel, child 3 pause panel), three robots
// with cameras, start markers and missions, the sky and sun, a sound effect and the three
// behaviours. `timer` and `counter` add fields to the timer and the counter.
std::string
levelScene(const std::string& timer = R"("timeToCompleteLevel": 45, "timeToCompleteLevels": [90, 120, 150])",
           const std::string& counter = R"("totalEnmey": 5)", const std::string& extra = "") {
    // Child order under "UI" matters: no field names the time-over and pause panels, so a child
    // inserted before them would shift their positions. The level buttons are named by number
    // because the pressed button's name becomes the saved level. Panels, robots, cameras and
    // missions start switched off, so an active one was brought out by the code under test.
    // `timer` and `counter` are spliced in after a comma and must be non-empty field lists without
    // a comma at either end.
    return R"([
    {"name": "UI", "tag": "UI", "components": [{"type": "Canvas"}], "children": [
        {"name": "Hud", "children": [
            {"name": "Score", "components": [{"type": "Text"}]},
            {"name": "Time", "components": [{"type": "Text"}]},
            {"name": "Remaining", "components": [{"type": "Text"}]},
            {"name": "PauseButton"}, {"name": "Zoom"}]},
        {"name": "TimeOver", "active": false},
        {"name": "Success", "active": false},
        {"name": "Pause", "active": false},
        {"name": "Controls"},
        {"name": "Levels", "children": [{"name": "2"}, {"name": "3"}, {"name": "4"}]},
        {"name": "Locked", "children": [{"name": "2"}, {"name": "3"}, {"name": "4"}]},
        {"name": "Help", "children": [{"name": "H1", "active": false}, {"name": "H2", "active": false},
                                      {"name": "H3", "active": false}]},
        {"name": "NoNet", "active": false, "components": [{"type": "LevelPlayNotice"}]},
        {"name": "Pending", "active": false, "components": [{"type": "LevelPlayNotice"}]},
        {"name": "Granted", "active": false, "components": [{"type": "LevelPlayNotice"}]}]},
    {"name": "Robots", "children": [
        {"name": "Robot0", "active": false, "transform": {"position": [0, 0, -5]}},
        {"name": "Robot1", "active": false, "transform": {"position": [1, 0, -5]}},
        {"name": "Robot2", "active": false, "transform": {"position": [2, 0, -5]}}]},
    {"name": "Cameras", "children": [{"name": "Cam0", "active": false}, {"name": "Cam1", "active": false},
                                     {"name": "Cam2", "active": false}]},
    {"name": "Starts", "children": [
        {"name": "Start1", "transform": {"position": [10, 0, 0], "euler": [0, 90, 0]}},
        {"name": "Start2", "transform": {"position": [20, 0, 0], "euler": [0, 180, 0]}},
        {"name": "Start3", "transform": {"position": [30, 1, 5], "euler": [0, -90, 0]}}]},
    {"name": "Missions", "children": [{"name": "M1", "active": false}, {"name": "M2", "active": false},
                                      {"name": "M3", "active": false}]},
    {"name": "Sky", "components": [{"type": "RenderSettings", "skyMaterial": {"name": "plain"}}]},
    {"name": "Sun", "components": [{"type": "Light", "intensity": 0.3}]},
    {"name": "Effects", "components": [{"type": "AudioSource", "loop": true, "playOnCreate": true,
                                        "clip": {"synth": "laser", "length": 1}}]},
    {"name": "GameLogic", "components": [
        {"type": "GamePlay", "Sci_Fi": {"name": "scifi"}, "night": {"name": "night"}, "Day": {"name": "day"},
         "Dlight": "/Sun:Light", "missions": ["/Missions/M1", "/Missions/M2", "/Missions/M3"],
         "LevelPositions": ["/Starts/Start1", "/Starts/Start2", "/Starts/Start3"],
         "Controls": "/UI/Controls", "players": ["/Robots/Robot0", "/Robots/Robot1", "/Robots/Robot2"],
         "playersCameras": ["/Cameras/Cam0", "/Cameras/Cam1", "/Cameras/Cam2"],
         "Score": "/UI/Hud/Score:Text",
         "Levels": ["/UI/Levels/2", "/UI/Levels/3", "/UI/Levels/4"],
         "LockedLevels": ["/UI/Locked/2", "/UI/Locked/3", "/UI/Locked/4"],
         "HelpObjects": ["/UI/Help/H1", "/UI/Help/H2", "/UI/Help/H3"],
         "AdsResult": ["/UI/NoNet", "/UI/Pending", "/UI/Granted"]},
        {"type": "AudioSource", "loop": true, "playOnCreate": true, "clip": {"synth": "music", "length": 4}}]},
    {"name": "Timer", "components": [
        {"type": "TimeController", "timeTM": "/UI/Hud/Time:Text", "buttonPaused": "/UI/Hud/PauseButton",
         "zoomSprite": "/UI/Hud/Zoom", "player1": "/Robots/Robot2", )" +
           timer + R"(},
        {"type": "AudioSource", "clip": {"synth": "click", "length": 0.5}}]},
    {"name": "Counter", "components": [
        {"type": "level", "controls": "/UI/Controls", "RemainingEnemy": "/UI/Hud/Remaining:Text",
         "successpanel": "/UI/Success", )" +
           counter + R"(}]})" + extra + "]";
}

// Begins with a comma because it is spliced in behind the scene's last root object. Tests that do
// not pass it run without an ad manager.
constexpr const char* kAdManager = R"(, {"name": "Ads", "components": [{"type": "ADManager"}]})";

void registerFlowTypes() {
    auto& r = Registry::instance();
    // The scene text refers to this component by its type name, so it has to be registered before
    // the first load.
    r.add<LevelPlayNotice>();
}

class LevelPlayTest : public test::WorldFixture {
protected:
    LevelPlayTest() { registerFlowTypes(); }

    // The level is stored as text and the robot as an integer, which lets a test save a level that
    // is no number.
    void save(const std::string& levelText, int vehicle) {
        world.store().setString(keys::Level, levelText);
        world.store().setInt(keys::SelectedVehicle, vehicle);
    }
    void
    start(const std::string& timer = R"("timeToCompleteLevel": 45, "timeToCompleteLevels": [90, 120, 150])",
          const std::string& counter = R"("totalEnmey": 5)", const std::string& extra = "") {
        // Save the level and robot before this call, since the set-up reads them while the scene
        // loads. No frame runs here: what a test checks straight afterwards is the work of the
        // load alone, and the countdown is still whole.
        load(levelScene(timer, counter, extra));
    }

    // The path must name an existing object, switched on or off.
    SceneObject& at(const std::string& path) { return *world.objectAtPath(path); }
    bool active(const std::string& path) { return at(path).activeSelf(); }
    std::string text(const std::string& path) { return at(path).getComponent<Text>()->text; }
    int enables(const std::string& path) { return at(path).getComponent<LevelPlayNotice>()->enables; }
    GamePlay& gamePlay() { return *at("/GameLogic").getComponent<GamePlay>(); }
    TimeController& timer() { return *at("/Timer").getComponent<TimeController>(); }
    level& counter() { return *at("/Counter").getComponent<level>(); }
    AudioSource& music() { return *at("/GameLogic").getComponent<AudioSource>(); }
    AudioSource& effects() { return *at("/Effects").getComponent<AudioSource>(); }
    float timeScale() { return world.time().timeScale(); }
    // Frames until `seconds` of game time have passed (with a frame to spare for rounding).
    static int frames(float seconds) { return static_cast<int>(std::ceil(seconds / kStep)) + 1; }
};

TEST_F(LevelPlayTest, SetUpBringsOutTheChosenRobotForTheSavedLevel) {
    struct Case {
        const char* levelText;
        int vehicle;
        int mission;           // -1: none enabled, the robot stays where the scene put it
        float limit;           // 45 is the level-data value
        const char* firstTime; // the timer's first frame shows the whole limit
    };
    // Level n uses entry n - 1 of each list: "3" picks M3, Start3 and 150 seconds, shown as 2:30.
    // Levels 0 and 9 both fall outside the three entries, so no mission starts and the 45 seconds
    // from the level data stay.
    const Case cases[] = {
        {"3", 2, 2, 150, "2:30"},
        {"1", 0, 0, 90, "1:30"},
        {"x", 1, -1, 45, "0:45"}, // not a number: as for level 0
        {"9", 1, -1, 45, "0:45"}, // past the missions and the time table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Level ") + c.levelText + ", robot " + std::to_string(c.vehicle));
        save(c.levelText, c.vehicle);
        // Written before the load because the set-up copies the saved score to the label, which is
        // checked below without a frame in between.
        world.store().setInt(keys::Score, 40);
        start();
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            // Robot and camera follow the saved vehicle, the mission follows the saved level.
            // Looking at all three of each also proves that the others stayed off.
            EXPECT_EQ(active("/Robots/Robot" + n), i == c.vehicle) << n;
            EXPECT_EQ(active("/Cameras/Cam" + n), i == c.vehicle) << n;
            EXPECT_EQ(active("/Missions/M" + std::to_string(i + 1)), i == c.mission) << n;
        }
        Transform& robot = at("/Robots/Robot" + std::to_string(c.vehicle)).transform();
        if (c.mission >= 0) {
            Transform& marker = at("/Starts/Start" + std::to_string(c.mission + 1)).transform();
            // The markers stand well away from where the scene puts the robots and are turned
            // differently, so a match in both position and rotation means the robot was really
            // moved.
            EXPECT_NEAR(math::distance(robot.position(), marker.position()), 0, 1e-5f);
            EXPECT_NEAR(math::angleBetween(robot.rotation(), marker.rotation()), 0, 1e-3f);
        } else {
            EXPECT_NEAR(math::distance(robot.position(), Vec3(float(c.vehicle), 0, -5)), 0, 1e-5f);
        }
        // The level manager keeps the tolerant reading unclamped: "x" gives 0 and "9" stays 9,
        // although no mission has that number.
        EXPECT_EQ(gamePlay().abc, keys::parseLevelTolerant(c.levelText));
        EXPECT_EQ(text("/UI/Hud/Score"), "40");
        EXPECT_FLOAT_EQ(timer().timeToCompleteLevel, c.limit);
        step();
        EXPECT_EQ(text("/UI/Hud/Time"), c.firstTime);
        // The frame writes the clock before it takes off its step. That is why the text still
        // shows 2:30 while the value is already one step below 150.
        EXPECT_FLOAT_EQ(timer().timeToCompleteLevel, c.limit - kStep);
    }
}

TEST_F(LevelPlayTest, ClockShowsWholeMinutesAndSecondsWithoutLeadingZeros) {
    struct Case {
        float seconds;
        const char* shown;
    };
    // Seconds are cut, not rounded: 59.9 shows 0:59, and 60.5 is one minute and 0 seconds. Below
    // zero the clock stays at 0:0. 1e10 is 166666666 * 60 + 40, so the minutes fit a 32-bit int
    // but the total seconds do not and must be split before any conversion.
    const Case cases[] = {
        {125, "2:5"}, {59.9f, "0:59"}, {60.5f, "1:0"},         {3599.99f, "59:59"},
        {0, "0:0"},   {-0.01f, "0:0"}, {1e10f, "166666666:40"}}; // a limit far beyond an int still shows
    for (const Case& c : cases)
        EXPECT_EQ(TimeController::clockText(c.seconds), c.shown) << c.seconds;
}

TEST_F(LevelPlayTest, ZeroLimitPastTheTimeTableIsOverAfterTheFirstFrame) {
    // Level 7 lies past the three table entries, so the 0 from the level data stands. Robot 2 is
    // saved because the timer's player1 refers to that robot, and the test has to see it on first
    // and off afterwards.
    save("7", 2);
    start(R"("timeToCompleteLevels": [90, 120, 150], "timeToCompleteLevel": 0)");
    EXPECT_TRUE(active("/Robots/Robot2"));
    // This frame shows 0:0, takes one step off the 0 and so falls below zero, which is what ends
    // the level.
    step();
    EXPECT_TRUE(TimeController::isTimeOver);
    EXPECT_FALSE(active("/Robots/Robot2")) << "player1 is switched off at once";
    EXPECT_EQ(text("/UI/Hud/Time"), "0:0");
    EXPECT_LT(timer().timeToCompleteLevel, 0);
    EXPECT_FALSE(active("/UI/TimeOver")) << "the panel follows half a second later";

    // The wait is game time: nothing comes while the game is paused.
    world.time().setTimeScale(0);
    // Four times the length of the wait, so a delay that ignored the time scale would have run out
    // here.
    step(frames(2));
    EXPECT_FALSE(active("/UI/TimeOver"));
    world.time().setTimeScale(1);
    step(frames(0.5f) - 4);
    EXPECT_FALSE(active("/UI/TimeOver"));
    step(4);
    EXPECT_TRUE(active("/UI/TimeOver"));

    // Below zero the time stands still and the sequence does not start again.
    const float left = timer().timeToCompleteLevel;
    // Hidden by hand so that a second run of the sequence would give itself away by showing the
    // panel again.
    at("/UI/TimeOver").setActive(false);
    step(frames(1));
    EXPECT_FLOAT_EQ(timer().timeToCompleteLevel, left);
    EXPECT_FALSE(active("/UI/TimeOver"));
}

TEST_F(LevelPlayTest, PasueFreezesTheCountdownUntilTheGameRunsAgain) {
    save("2", 0);
    start();
    step(10);
    const float left = timer().timeToCompleteLevel;
    // Level 2 takes the table's second entry, 120 seconds, and ten frames have each taken off one
    // step.
    EXPECT_NEAR(left, 120 - 10 * kStep, 1e-4f);

    timer().Pasue();
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_FALSE(active("/UI/Hud/PauseButton"));
    EXPECT_FALSE(active("/UI/Hud/Zoom"));
    EXPECT_EQ(timeScale(), 0);
    step(frames(3));
    EXPECT_FLOAT_EQ(timer().timeToCompleteLevel, left) << "paused, the countdown stands still";
    EXPECT_FALSE(active("/UI/Hud/PauseButton"));

    // Any way back into the game (here the pause panel's resume) starts it from where it stood.
    gamePlay().Resume();
    EXPECT_EQ(timeScale(), 1);
    // The timer is not told about the resume. Its own next frame sees time running, clears the
    // paused flag, brings back what it hid and already counts that frame. The bare setTimeScale(1)
    // calls further down rely on the same mechanism.
    step();
    EXPECT_FALSE(TimeController::isGamePaused);
    EXPECT_TRUE(active("/UI/Hud/PauseButton")) << "the pause button is back";
    EXPECT_TRUE(active("/UI/Hud/Zoom"));
    EXPECT_NEAR(timer().timeToCompleteLevel, left - kStep, 1e-4f);
    step(frames(3));
    // The tolerance is wider than above because rounding errors add up over the many single
    // subtractions.
    EXPECT_NEAR(timer().timeToCompleteLevel, left - kStep * (1 + frames(3)), 1e-3f)
        << "and counts down again";
    // A little over three seconds of the 120 have been played, which leaves 116 and a fraction:
    // one minute and 56 whole seconds.
    EXPECT_EQ(text("/UI/Hud/Time"), "1:56");

    // Without a zoom sprite the pause hides only its button; a zoom sprite hidden by something else
    // stays hidden when the game runs again.
    timer().zoomSprite = nullptr;
    timer().Pasue();
    EXPECT_TRUE(active("/UI/Hud/Zoom"));
    world.time().setTimeScale(1);
    step();
    timer().zoomSprite = &at("/UI/Hud/Zoom");
    // Switched off before the pause, so the timer has to remember whether it hid the sprite
    // itself. Simply showing it on every resume would fail here.
    at("/UI/Hud/Zoom").setActive(false);
    timer().Pasue();
    world.time().setTimeScale(1);
    step();
    EXPECT_FALSE(active("/UI/Hud/Zoom"));

    // Loading the level again starts a fresh countdown.
    timer().Pasue();
    world.time().setTimeScale(1);
    // No frame has run since the pause, so the class-wide paused flag is still set when the scene
    // loads. The load has to clear it, or the new level would begin as paused.
    start();
    step(2);
    EXPECT_FALSE(TimeController::isGamePaused);
    EXPECT_NEAR(timer().timeToCompleteLevel, 120 - 2 * kStep, 1e-4f);
}

TEST_F(LevelPlayTest, CompletionFiresOnceAndOpensTheNextLevel) {
    save("3", 2);
    start();
    step();
    EXPECT_EQ(text("/UI/Hud/Remaining"), "5");
    // Kills are a class-wide float that tests write directly. The label shows the total minus the
    // kills without needless decimals: 5 - 2.5 gives "2.5", and 5 - 4 gives "1".
    level::enemycount = 2.5f;
    step();
    EXPECT_EQ(text("/UI/Hud/Remaining"), "2.5");
    level::enemycount = 4;
    step();
    EXPECT_EQ(text("/UI/Hud/Remaining"), "1");
    EXPECT_FALSE(active("/UI/Success"));
    EXPECT_TRUE(music().isPlaying());

    // Reaching the total of 5 leaves 0, and the whole completion happens in the next frame: the
    // key for level 3 + 1 is written, the panels change, sounds stop and time halts.
    level::enemycount = 5;
    step();
    EXPECT_EQ(text("/UI/Hud/Remaining"), "0");
    EXPECT_EQ(world.store().getString("Level4"), "unlocked");
    EXPECT_TRUE(active("/UI/Success"));
    EXPECT_FALSE(active("/UI/Controls"));
    EXPECT_FALSE(music().isPlaying());
    // This source sits on a different object from the music, so completion silences the whole
    // scene and not just the level manager's own sound.
    EXPECT_FALSE(effects().isPlaying());
    EXPECT_EQ(timeScale(), 0);
    EXPECT_FALSE(counter().a);

    // Disarmed: more kills only make the count negative.
    at("/UI/Success").setActive(false);
    // The panel, the key, the time scale and the music are all put back, so a second completion
    // would show in at least one of them.
    world.store().setString("Level4", "");
    world.time().setTimeScale(1);
    music().play();
    level::enemycount = 6;
    step();
    EXPECT_EQ(text("/UI/Hud/Remaining"), "-1");
    EXPECT_FALSE(active("/UI/Success"));
    EXPECT_EQ(world.store().getString("Level4"), "");
    EXPECT_EQ(timeScale(), 1);
    EXPECT_TRUE(music().isPlaying());

    // The next load counts from zero again.
    start();
    step();
    // The count is class-wide and was left at 6. Without a reset during the load the new level
    // would start at -1 remaining.
    EXPECT_EQ(level::enemycount, 0);
    EXPECT_EQ(text("/UI/Hud/Remaining"), "5");
    EXPECT_TRUE(counter().a);
}

TEST_F(LevelPlayTest, CompletionWithoutALevelNumberEndsTheLevelAndOpensNothing) {
    save("three", 0);
    start();
    step();
    const auto before = world.store().entries().size();
    level::enemycount = 5;
    step();
    EXPECT_TRUE(active("/UI/Success"));
    EXPECT_EQ(timeScale(), 0);
    // Read tolerantly, "three" would be level 0 and add a "Level1" key. The unchanged number of
    // entries shows that no key was written, under whatever name.
    EXPECT_EQ(world.store().entries().size(), before);
}

TEST_F(LevelPlayTest, LevelButtonsFollowTheKeysAndSkipOpensTheNextLevelAtOnce) {
    save("3", 0);
    world.store().setString("Level2", "unlocked");
    start();
    step();
    // Each call checks a button and its locked twin together, since exactly one of the two may
    // show.
    auto shows = [&](const char* n, bool open) {
        EXPECT_EQ(active(std::string("/UI/Levels/") + n), open) << n;
        EXPECT_EQ(active(std::string("/UI/Locked/") + n), !open) << n;
    };
    shows("2", true);
    shows("3", false);
    shows("4", false);

    // Skip adds one to the saved level, 3, and opens only that one. Level 3 itself has no key and
    // stays locked, although it is the level being played.
    gamePlay().Skip();
    EXPECT_EQ(world.store().getString("Level4"), "unlocked");
    shows("4", true); // in the same frame
    shows("3", false);
    EXPECT_FALSE(world.scenes().loadPending()) << "skip opens the level, it does not load it";
    EXPECT_EQ(world.store().getString(keys::Level), "3");

    // Any value but "" opens a level, and a key written elsewhere shows on the next frame.
    world.store().setString("Level3", "yes");
    // The buttons are read from the store again each frame, so a writer elsewhere need not notify
    // the level manager. Skip does not wait for that and updates them itself.
    step();
    shows("3", true);

    // No level number, no next level.
    world.store().setString(keys::Level, "");
    const auto before = world.store().entries().size();
    gamePlay().Skip();
    EXPECT_EQ(world.store().entries().size(), before);
}

// The three offers refill the base robot's class-wide stocks.
struct Offer {
    const char* name;
    void (GamePlay::*op)();
    // Points at a class-wide counter, so the offers can be tested although no robot in this scene
    // carries a robot component.
    int* stock;
    // Set to true by a granted offer and left alone by a refused one.
    bool* flag;
    // Added to the stock, not put in its place: from 3, missiles go to 7, bullets to 153 and
    // health to 53.
    int reward;
};
const Offer kOffers[] = {
    {"WatchAdForMissiles", &GamePlay::WatchAdForMissiles, &J3::missleAmmo, &J3::m, 4},
    {"WatchAdForBullets", &GamePlay::WatchAdForBullets, &J3::ammo, &J3::b, 150},
    {"WatchAdforHealth", &GamePlay::WatchAdforHealth, &J3::health, &J3::h, 50},
};

TEST_F(LevelPlayTest, WatchAdWithoutNetworkGrantsNothingAndResumes) {
    world.device().setNetworkOverride(false);
    save("1", 0);
    start(R"("timeToCompleteLevels": [90])", R"("totalEnmey": 5)", kAdManager);
    step(10);
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(o.name);
        *o.stock = 3;
        *o.flag = false;
        // Offers are made while the game stands still, so even a refused one has to set time
        // running again.
        world.time().setTimeScale(0);
        const int notices = enables("/UI/NoNet");
        (gamePlay().*o.op)();
        EXPECT_EQ(*o.stock, 3);
        EXPECT_FALSE(*o.flag);
        // The three offers share this notice and only one frame lies between them. The count must
        // still rise for each, even if the notice was showing from the offer before.
        EXPECT_EQ(enables("/UI/NoNet"), notices + 1);
        EXPECT_TRUE(active("/UI/NoNet"));
        EXPECT_FALSE(active("/UI/Granted"));
        EXPECT_EQ(timeScale(), 1);
        step();
    }
    EXPECT_EQ(world.ensureService<AdsService>().simulated()->rewardedVideosShown(), 0);
    EXPECT_EQ(world.store().getInt(keys::Score), 0);
}

TEST_F(LevelPlayTest, WatchAdWithNetworkShowsAVideoAndGrantsAtOnce) {
    world.device().setNetworkOverride(true);
    AdSettings units;
    units.rewardedVideoUnit = "rewarded";
    units.interstitialUnit = "interstitial";
    units.smartBannerUnit = "banner";
    // The ad units are set before the scene load creates the ad manager, so it finds them in place
    // from its first frame.
    world.ensureService<AdsService>().setSettings(units);
    SimulatedAds& sim = *world.ensureService<AdsService>().simulated();
    save("1", 0);
    start(R"("timeToCompleteLevels": [90])", R"("totalEnmey": 5)", kAdManager);

    int shown = 0;
    for (const Offer& o : kOffers) {
        SCOPED_TRACE(o.name);
        // A video needs some frames to load, so each offer waits until one is ready. Without the
        // wait, the count of shown videos below could not be relied on.
        ASSERT_TRUE(stepUntil([] { return ADManager::videoad && ADManager::videoad->isLoaded(); }, 60));
        *o.stock = 3;
        *o.flag = false;
        world.time().setTimeScale(0);
        // Read anew for each offer because every video adds another 100.
        const int score = world.store().getInt(keys::Score);
        const int granted = enables("/UI/Granted");
        (gamePlay().*o.op)();
        // No frame runs between the call and this check: the stock has grown by the time the call
        // returns and does not depend on a later report from the video.
        EXPECT_EQ(*o.stock, 3 + o.reward);
        EXPECT_TRUE(*o.flag);
        EXPECT_EQ(enables("/UI/Granted"), granted + 1);
        EXPECT_FALSE(active("/UI/NoNet"));
        EXPECT_EQ(timeScale(), 1);
        EXPECT_EQ(sim.rewardedVideosShown(), ++shown);
        EXPECT_EQ(world.store().getInt(keys::Score), score + 100) << "the ad manager's own reward";
    }

    // With no ad manager to ask, the offer still grants its stock.
    world.destroy(at("/Ads"));
    // Lets the removal take effect before the offer looks for a manager. The network is still
    // reported as present, so the missing manager is the only difference from the loop above.
    step();
    J3::health = 10;
    gamePlay().WatchAdforHealth();
    EXPECT_EQ(J3::health, 60);
    EXPECT_EQ(sim.rewardedVideosShown(), shown);
}

TEST_F(LevelPlayTest, PauseStopsEverySoundAndResumeRestartsOnlyTheMusic) {
    AdSettings units;
    units.interstitialUnit = "interstitial";
    world.ensureService<AdsService>().setSettings(units);
    SimulatedAds& sim = *world.ensureService<AdsService>().simulated();
    save("1", 0);
    world.store().setString(keys::Audio, "On");
    start(R"("timeToCompleteLevels": [90])", R"("totalEnmey": 5)", kAdManager);
    // Pause shows an interstitial, and the count of 1 below holds only if one has finished loading
    // first.
    ASSERT_TRUE(stepUntil([] { return ADManager::interstitial && ADManager::interstitial->isLoaded(); }, 60));
    EXPECT_TRUE(music().isPlaying());
    EXPECT_TRUE(effects().isPlaying());

    gamePlay().Pause();
    EXPECT_FALSE(music().isPlaying());
    EXPECT_FALSE(effects().isPlaying());
    EXPECT_TRUE(active("/UI/Pause"));
    EXPECT_FALSE(active("/UI/Controls"));
    EXPECT_EQ(timeScale(), 0);
    EXPECT_EQ(sim.interstitialsShown(), 1);

    step(5);
    gamePlay().Resume();
    EXPECT_EQ(timeScale(), 1);
    EXPECT_TRUE(music().isPlaying());
    // It was looping before the pause and still stays silent. Code that needs a sound other than
    // the music after a resume has to start it itself.
    EXPECT_FALSE(effects().isPlaying());
    EXPECT_FALSE(active("/UI/Pause"));
    EXPECT_TRUE(active("/UI/Controls"));

    // The first interstitial went to Pause, so Next needs another one loaded before it can bring
    // the count to 2.
    ASSERT_TRUE(stepUntil([] { return ADManager::interstitial && ADManager::interstitial->isLoaded(); }, 60));
    gamePlay().Next();
    EXPECT_EQ(sim.interstitialsShown(), 2);
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(LevelPlayTest, MusicIsMutedUnlessAudioIsExactlyOn) {
    struct Case {
        const char* audio;
        bool muted;
    };
    // The comparison is exact and case-sensitive: "on" mutes just as "off" does, and so does an
    // empty setting.
    for (Case c : {Case{"On", false}, Case{"off", true}, Case{"", true}, Case{"on", true}}) {
        world.store().setString(keys::Audio, c.audio);
        // Cleared before each load, so the flag checked below must have been set by this pass and
        // not by an earlier one.
        world.device().setKeepAwake(false);
        save("1", 0);
        start();
        step();
        EXPECT_EQ(music().mute, c.muted) << '"' << c.audio << '"';
        EXPECT_TRUE(world.device().keepAwake());
    }
}

TEST_F(LevelPlayTest, HelpShowsTheLevelsHelpForThreeSecondsOfGameTime) {
    save("2", 0);
    start();
    step();
    gamePlay().Help();
    EXPECT_TRUE(active("/UI/Help/H2"));
    step(frames(2));
    world.time().setTimeScale(0);
    // Five seconds is more than the whole three-second wait, so the help would be gone if paused
    // frames counted. Two seconds before the pause and one after it make up the three.
    step(frames(5));
    EXPECT_TRUE(active("/UI/Help/H2")) << "the wait stands still while paused";
    world.time().setTimeScale(1);
    step(frames(1));
    EXPECT_FALSE(active("/UI/Help/H2"));
    EXPECT_FALSE(active("/UI/Help/H1"));
    EXPECT_FALSE(active("/UI/Help/H3"));

    // No level number, or no help object for it: nothing shows.
    for (const char* levelText : {"x", "7"}) {
        // Changed after the load, whose saved level was 2. Help must therefore read the store when
        // pressed, because a level remembered from the set-up would show H2.
        world.store().setString(keys::Level, levelText);
        gamePlay().Help();
        for (const char* h : {"/UI/Help/H1", "/UI/Help/H2", "/UI/Help/H3"})
            EXPECT_FALSE(active(h)) << levelText << ' ' << h;
        // Lets any wait that was started run out before the next text is tried.
        step(frames(3));
    }
}

TEST_F(LevelPlayTest, SkyButtonsAndPanelsThatResume) {
    save("1", 0);
    start();
    step();
    Light& sun = *at("/Sun").getComponent<Light>();
    auto sky = [&] { return RenderSettings::current(world)->skyMaterial.name; };
    gamePlay().Night();
    EXPECT_EQ(sky(), "night");
    EXPECT_EQ(sun.intensity, 1);
    // Dimmed again after Night raised it to 1, so that a change made by the sci-fi sky would be
    // visible.
    sun.intensity = 0.3f;
    gamePlay().SciFi();
    EXPECT_EQ(sky(), "scifi");
    EXPECT_FLOAT_EQ(sun.intensity, 0.3f) << "the sci-fi sky leaves the light alone";
    gamePlay().day();
    EXPECT_EQ(sky(), "day");
    EXPECT_EQ(sun.intensity, 1);

    // Time is stopped before each of the three, otherwise the second and third would pass on the
    // work of the first.
    for (void (GamePlay::*op)() : {&GamePlay::skippanel, &GamePlay::skippanel1, &GamePlay::skippanel2}) {
        world.time().setTimeScale(0);
        (gamePlay().*op)();
        EXPECT_EQ(timeScale(), 1);
    }
    world.time().setTimeScale(0);
    gamePlay().hidead();
    // Unlike the three panels above, this one leaves the game stopped, so its caller must not
    // count on it to resume.
    EXPECT_EQ(timeScale(), 0);
}

TEST_F(LevelPlayTest, ScoreUpdateAddsTenAndShowsIt) {
    world.store().setInt(keys::Score, 40);
    save("1", 0);
    start();
    step();
    gamePlay().ScoreUpdate();
    gamePlay().ScoreUpdate();
    // Two calls take 40 to 60. Store and label are both checked without a frame in between, so the
    // call updates them itself.
    EXPECT_EQ(world.store().getInt(keys::Score), 60);
    EXPECT_EQ(text("/UI/Hud/Score"), "60");
    EXPECT_EQ(world.findObjectOfType<GamePlay>(), &gamePlay())
        << "enemies find the scene's one level manager";
}

// Buttons that change scenes, on a real build: scene 5 is the main menu, scene 6 the level.
class LevelSceneTest : public LevelPlayTest {
protected:
    LevelSceneTest() {
        // The repeated file only fills indexes 0 to 4, so that the menu lands on 5 and the level
        // on 6, the numbers the buttons load by.
        content.write("build.json", R"({"scenes": ["scenes/other.json", "scenes/other.json",
            "scenes/other.json", "scenes/other.json", "scenes/other.json", "scenes/menu.json",
            "scenes/level.json"]})");
        content.write("scenes/other.json", "[]");
        content.write("scenes/menu.json", R"([{"name": "Menu"}])");
        content.write("scenes/level.json", levelScene());
        std::string error;
        // A gtest ASSERT returns from the function and cannot be used in a constructor, so a
        // failure here is recorded and the set-up runs on.
        EXPECT_TRUE(world.scenes().loadBuild(content.path(), error)) << error;
        save("1", 0);
        EXPECT_TRUE(world.scenes().loadSceneNow(6, error)) << error;
        step();
        logic = &at("/GameLogic");
    }
    test::ContentDir content;
    Handle<SceneObject> logic; // the first load's level manager; gone once the scene is loaded again
};

TEST_F(LevelSceneTest, RestartReloadsTheLevelATenthOfASecondLater) {
    world.time().setTimeScale(0);
    gamePlay().Restart();
    EXPECT_EQ(timeScale(), 1);
    // Stops just short of the delay, and the three frames after it go past it, so a reload that
    // came too early or too late would fail.
    step(frames(0.1f) - 2);
    EXPECT_TRUE(logic) << "not before 0.1 s";
    step(3);
    EXPECT_FALSE(logic);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 6);
    // The old handle is empty but the name is found again, so the scene was really rebuilt and not
    // merely left running.
    EXPECT_NE(world.find("GameLogic"), nullptr);
}

TEST_F(LevelSceneTest, SaveSelectedLevelSavesThePressedButtonAndLoadsTheLevel) {
    world.time().setTimeScale(0);
    // Stands in for a press: the level manager takes the name of the selected interface object,
    // here "3", as the level to save.
    world.ensureService<UiService>().setSelected(&at("/UI/Levels/3"));
    gamePlay().SaveSelectedLevel();
    EXPECT_EQ(world.store().getString(keys::Level), "3");
    EXPECT_EQ(timeScale(), 1);
    // The load takes place in the next frame, not inside the call.
    step();
    EXPECT_FALSE(logic);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 6);
    // The lookup now finds the new scene's level manager. Its set-up read the "3" stored before
    // the load, which also brings out mission M3.
    EXPECT_EQ(gamePlay().abc, 3);
    EXPECT_TRUE(active("/Missions/M3"));
}

TEST_F(LevelSceneTest, MainMenuAsksToSkipTheTitleAndLeavesTheTimeScale) {
    world.time().setTimeScale(0);
    gamePlay().MainMenu();
    EXPECT_EQ(world.store().getString(keys::Hold), "no");
    step();
    EXPECT_EQ(world.scenes().activeSceneIndex(), 5);
    EXPECT_NE(world.find("Menu"), nullptr);
    // Loading a scene does not reset the time scale, so the menu begins with time stopped when it
    // is reached from a paused level.
    EXPECT_EQ(timeScale(), 0);
}

} // namespace
