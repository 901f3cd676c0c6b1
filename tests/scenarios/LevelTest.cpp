// The level scene of the build, played headless: the saved robot comes out on level 1's start, the
// interface's pause buttons work under the pointer, and the level ends by the clock and by the
// robot's death, after which restart brings the level back.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiService.h"
#include "flow/LevelCounter.h"
#include "flow/TimeController.h"
#include "robot/Robot.h"

#include <gmock/gmock.h>

#include <optional>
#include <string>

namespace ip {
namespace {

// Plays the level scene through its own interface: each test loads it with play(), taps elements
// by path, steps the frames and reads the result from panels, labels and the timer. The saved
// vehicle number picks the robot and is also the index into kRobots. A restart or next-level
// button loads the scene afresh, so objects are looked up again by path after it. Pause, clock and
// health are partly static in TimeController and J3, and the tests read or set them directly.
const char* const kRobots[] = {"/Robots/J3", "/Robots/J3[1]", "/Robots/J3[2]", "/Robots/J3[3]"};

class LevelTest : public test::WorldFixture {
protected:
    // Always starts on level 1, with the choices stored before the load so the scene comes up with
    // them. It may be called again within one test, as the loop over the four robots does, and
    // then loads the scene anew.
    void play(int vehicle, const std::string& difficulty = "Low") {
        world.store().setString("Level", "1");
        world.store().setInt("SelectedVehicle", vehicle);
        world.store().setString("DifficultyLevel", difficulty);
        world.ensureService<UiService>();
        std::string error;
        ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
        ASSERT_TRUE(world.scenes().loadSceneNow(6, error)) << error;
        step();
        // The refill offers would pause the fight; these tests are not about them.
        J3::h = J3::b = J3::m = false;
    }
    SceneObject* at(const std::string& path) { return world.objectAtPath(path); }
    // A path that finds nothing counts as not shown, so EXPECT_FALSE(shown(...)) holds both for a
    // hidden object and for one that does not exist.
    bool shown(const std::string& path) {
        SceneObject* o = at(path);
        return o && o->activeInHierarchy();
    }
    // Presses and releases the pointer in the middle of the element, one frame each.
    void tap(const std::string& path) { tapElement(at(path), path); }
    // Takes the loader's message in tests that load the scene themselves after play().
    std::string error_;
};

TEST_F(LevelTest, EachRobotComesOutWithItsCameraOnLevelOnesStartAndWalks) {
    for (int v = 0; v < 4; ++v) {
        SCOPED_TRACE("robot " + std::to_string(v));
        play(v);
        // Goes through all four, so the test fails if a second robot is left on as well as if the
        // chosen one is missing.
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(shown(kRobots[other]), other == v) << kRobots[other];
        SceneObject* robot = at(kRobots[v]);
        ASSERT_TRUE(robot);
        EXPECT_EQ(robot->name(), "J3");
        EXPECT_EQ(robot->tag(), "J3");
        EXPECT_TRUE(shown(std::string(kRobots[v]) + "/cameraPos/RobotCamera"));
        ASSERT_TRUE(Camera::main(world));
        // Compares addresses, not names, so the main camera must be the very one this robot
        // carries.
        EXPECT_EQ(&Camera::main(world)->object(), at(std::string(kRobots[v]) + "/cameraPos/RobotCamera"));

        const Vec3 start = at("/Missions/Mission1/Start")->transform().position();
        step(30);
        const Vec3 settled = robot->transform().position();
        EXPECT_NEAR(settled.x, start.x, 0.2f);
        EXPECT_NEAR(settled.z, start.z, 0.2f);
        EXPECT_NEAR(settled.y, 0, 0.2f) << "stands on the ground";

        auto f = world.time().frameCount();
        // The axis is held at 1 for 60 frames and then released by the empty value; step(70)
        // covers the walk and ten frames after it.
        script().axis(f, "Vertical", 1.0f).axis(f + 60, "Vertical", std::nullopt);
        step(70);
        const Vec3 walked = robot->transform().position();
        // Height is left out of the length, so a drop or a bounce does not count as walking.
        EXPECT_GT(glm::length(Vec3(walked.x - settled.x, 0, walked.z - settled.z)), 3.0f)
            << "Vertical walks it";
        EXPECT_NEAR(walked.y, 0, 0.3f);
    }
}

TEST_F(LevelTest, PauseAndResumeThroughTheInterfaceButtons) {
    play(0);
    SceneObject* ui = world.findWithTag("UI");
    ASSERT_TRUE(ui);
    // The panel is found by its place among the children of the UI object, so reordering them in
    // the scene breaks this line. The time-over test relies on child 1 in the same way.
    SceneObject& pausePanel = ui->transform().child(3)->object();

    // This pointer is good only until the restart at the end of the test, after which the timer is
    // looked up again.
    auto* timer = at("/Timer")->getComponent<TimeController>();
    auto clock = [&] { return at("/UI/HUD/TimeText")->getComponent<Text>()->text; };
    step(60 * 5);
    const float left = timer->timeToCompleteLevel;
    EXPECT_TRUE(world.input().touchControlsWanted()) << "play wants the touch controls";

    tap("/UI/HUD/PauseButton");
    EXPECT_FALSE(world.input().touchControlsWanted()) << "not over the pause panel";
    EXPECT_TRUE(pausePanel.activeSelf());
    EXPECT_EQ(world.time().timeScale(), 0);
    EXPECT_FALSE(shown("/UI/Controls"));
    EXPECT_TRUE(TimeController::isGamePaused);
    EXPECT_FALSE(shown("/UI/HUD/PauseButton")) << "the timer's pause hides its button";
    step(60 * 2);
    // The value was read before the tap, whose own frames may still run the clock. The margin of
    // 0.05 allows for three frames at 60 a second.
    EXPECT_NEAR(timer->timeToCompleteLevel, left, 0.05f) << "the clock stands while paused";
    EXPECT_EQ(clock(), TimeController::clockText(left));

    tap("/UI/PausePanel/Window/ResumeButton");
    EXPECT_TRUE(world.input().touchControlsWanted());
    EXPECT_FALSE(pausePanel.activeSelf());
    EXPECT_EQ(world.time().timeScale(), 1);
    EXPECT_TRUE(shown("/UI/Controls"));
    EXPECT_TRUE(shown("/UI/HUD/PauseButton")) << "the pause button is back";
    step(60 * 3);
    // Of the 180 seconds about 175 are left at the pause, so about 172 are expected here; the two
    // paused seconds must not be missing as well.
    EXPECT_NEAR(timer->timeToCompleteLevel, left - 3, 0.1f) << "the clock runs on from where it stood";

    // A second pause works like the first, and restart brings a fresh clock.
    tap("/UI/HUD/PauseButton");
    EXPECT_TRUE(TimeController::isGamePaused);
    tap("/UI/PausePanel/Window/RestartButton");
    step(12);
    // The checks below would read the old scene if the load were still under way.
    ASSERT_FALSE(world.scenes().loadPending());
    EXPECT_FALSE(TimeController::isGamePaused);
    EXPECT_TRUE(shown("/UI/HUD/PauseButton"));
    // A clock carried over from before the restart would stand near 172, while a fresh one has
    // lost only the few frames stepped since the load.
    EXPECT_GT(at("/Timer")->getComponent<TimeController>()->timeToCompleteLevel, 179);
}

TEST_F(LevelTest, KeyboardHintsStepAsideForTheTouchControls) {
    play(0);
    // Looks at whether the text component is enabled, not at whether its object is active.
    auto hintShown = [&] { return at("/UI/Controls/MoveHint/Label")->getComponent<Text>()->enabled(); };
    EXPECT_TRUE(hintShown());
    world.input().setTouchControlsShown(true);
    step();
    EXPECT_FALSE(hintShown());
    world.input().setTouchControlsShown(false);
    step();
    EXPECT_TRUE(hintShown());
}

TEST_F(LevelTest, TheScoreLabelFollowsTheSavedScore) {
    play(0);
    auto label = [&] { return at("/UI/HUD/ScoreText")->getComponent<Text>()->text; };
    // A rewarded video pays into the store from the ad manager, not through the level manager.
    world.store().setInt("Score", world.store().getInt("Score") + 100);
    step();
    EXPECT_EQ(label(), std::to_string(world.store().getInt("Score")));
}

TEST_F(LevelTest, NextLevelOnTheSuccessPanelPlaysTheNextLevel) {
    play(0);
    // Used for both the first and the last mission, since only the buttons on the panel differ
    // between them.
    auto complete = [&] {
        level::enemycount = 100; // every enemy counted: the level is done
        step(2);
        ASSERT_TRUE(shown("/UI/SuccessPanel"));
    };
    complete();
    ASSERT_TRUE(shown("/UI/SuccessPanel/Window/SuccessNextButton"));
    tap("/UI/SuccessPanel/Window/SuccessNextButton");
    step(3);
    EXPECT_EQ(world.store().getString("Level"), "2");
    EXPECT_EQ(world.time().timeScale(), 1);
    EXPECT_FALSE(shown("/UI/SuccessPanel")) << "a fresh level scene";
    EXPECT_TRUE(shown("/Missions/Mission2"));
    EXPECT_FALSE(shown("/Missions/Mission1"));

    // After the last mission there is no next level to offer.
    world.store().setString("Level", "5");
    // Loaded directly, because play() would write level 1 back into the store.
    ASSERT_TRUE(world.scenes().loadSceneNow(6, error_)) << error_;
    step();
    complete();
    EXPECT_FALSE(shown("/UI/SuccessPanel/Window/SuccessNextButton"));
    EXPECT_TRUE(shown("/UI/SuccessPanel/Window/SuccessMainMenuButton"));
}

TEST_F(LevelTest, TheClockRunningOutShowsTheTimeOverPanelAndRestartReloads) {
    play(1);
    auto* timer = at("/Timer")->getComponent<TimeController>();
    // play() has run exactly one frame, so one step is already off the 180 seconds.
    EXPECT_FLOAT_EQ(timer->timeToCompleteLevel, 180 - kStep);
    // Half a second is 30 frames, well inside the 120 allowed below, and spares the test three
    // minutes of play.
    timer->timeToCompleteLevel = 0.5f;
    SceneObject& timeOver = world.findWithTag("UI")->transform().child(1)->object();
    ASSERT_TRUE(stepUntil([&] { return timeOver.activeSelf(); }, 120));
    EXPECT_TRUE(TimeController::isTimeOver);
    EXPECT_FALSE(shown(kRobots[1])) << "the robot is switched off";

    tap("/UI/TimeOverPanel/Window/TimeOverRestartButton");
    step(12);
    ASSERT_FALSE(world.scenes().loadPending());
    EXPECT_FALSE(shown("/UI/TimeOverPanel")) << "a fresh level";
    EXPECT_TRUE(shown(kRobots[1]));
    EXPECT_GT(at("/Timer")->getComponent<TimeController>()->timeToCompleteLevel, 170);
}

TEST_F(LevelTest, DyingOnHighShowsTheFailedPanelWithoutTheControls) {
    play(0, "High");
    // On "High" each enemy bullet through the bullet target costs 2.
    J3::health = 9;
    SceneObject* turret = world.find("SentryGun");
    // The robot is destroyed when it dies, and the handle lets the test see that without touching
    // the object.
    Handle<SceneObject> robot(at(kRobots[0]));
    ASSERT_TRUE(robot && turret);
    // Walked up to a turret of the level.
    const Vec3 gun = turret->transform().position();
    robot->transform().setPosition({gun.x, 0, gun.z - 8});
    ASSERT_TRUE(stepUntil([&] { return J3::health < 9; }, 60 * 30)) << "the enemies never hit";
    // Asks for a multiple of 2 and not exactly 2, since two rounds may land before the wait
    // notices: 9 to 5 is as valid as 9 to 7.
    EXPECT_EQ((9 - J3::health) % 2, 0) << J3::health;
    ASSERT_TRUE(stepUntil([&] { return J3::health <= 0; }, 60 * 30));
    step(2);
    EXPECT_TRUE(shown("/UI/FailedPanel"));
    EXPECT_EQ(at("/UI/HUD/HealthText")->getComponent<Text>()->text, "0") << "what the loss was decided on";
    EXPECT_FALSE(shown("/UI/Controls"));
    EXPECT_FALSE(robot) << "the robot is gone";
    // The robot's camera sits below the robot and goes with it, so another camera has to be the
    // main one by now.
    EXPECT_TRUE(Camera::main(world)) << "the wreck stays in view";

    tap("/UI/FailedPanel/Window/FailedRestartButton");
    step(12);
    EXPECT_TRUE(shown(kRobots[0]));
    EXPECT_FALSE(shown("/UI/FailedPanel"));
    EXPECT_TRUE(shown("/UI/Controls"));
}

} // namespace
} // namespace ip
