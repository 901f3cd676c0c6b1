// The main menu scene as shipped: the title's hold, the showroom, the level buttons and the loading
// screen, all pressed with the scripted pointer at the elements' places on the screen.
#include "support/ContentFixture.h"

#include "ads/ADManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/input/VirtualInput.h"
#include "engine/platform/Ads.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace ip {
namespace {

// Opens the menu scene and drives it by pressing named elements, then reads the result from the
// paths on screen, the label texts and the key-value store. Nearly every test starts with
// openMenu() and then holdTitle(), because the showroom and the level buttons stay hidden until
// the title's hold has completed. The store outlives a scene load, so a test can plant a score, an
// unlock or the hold flag before the menu opens, and can open the menu again to see what it
// remembered.
class MenuTest : public test::ContentFixture {
protected:
    KeyValueStore& store() { return world.store(); }

    void openMenu() { open(kMenuScene); }

    // The caption of this button tells the state of the robot on show: "Select" once it is owned,
    // "Watch Ad To Unlock" before that.
    std::string label() { return text("/UI/MainMenu/CarsSelection/SelectButton/Text"); }

    // Expects the title to be up and leaves the showroom open. An ASSERT in here returns only from
    // this helper, so after a failed hold the calling test still runs on and reports follow-up
    // failures.
    void holdTitle() {
        ASSERT_TRUE(shown("/UI/Title"));
        ASSERT_FALSE(shown("/UI/MainMenu"));
        press("Title");
        ASSERT_TRUE(stepUntil([&] { return shown("/UI/MainMenu"); }, 200)) << "the hold never completed";
        EXPECT_FALSE(shown("/UI/Title"));
        step(); // the paging buttons follow the shown robot from the menu's next frame
    }

    std::vector<std::string> modelsShown() {
        std::vector<std::string> out;
        // The result keeps the order of this list and leaves out hidden robots, so
        // ElementsAre("RobotJ3") proves both that J3 is shown and that the other three are not.
        for (const char* robot : {"RobotJ3", "RobotJ4", "RobotJ5", "RobotJ6"})
            if (shown(std::string("/Showroom/Turntable/") + robot)) out.push_back(robot);
        return out;
    }
};

TEST_F(MenuTest, HoldConfirmRobot0AndLevel1LoadTheLevelScene) {
    openMenu();
    holdTitle();
    EXPECT_THAT(modelsShown(), ::testing::ElementsAre("RobotJ3"));
    EXPECT_EQ(label(), "Select");
    EXPECT_FALSE(shown("/UI/MainMenu/CarsSelection/LockIcon"));
    // Robot 0 is the first in the row, so there is nothing to page back to.
    EXPECT_FALSE(shown("/UI/MainMenu/CarsSelection/Previous"));
    EXPECT_TRUE(shown("/UI/MainMenu/CarsSelection/Next"));

    press("SelectButton");
    EXPECT_EQ(store().getInt("SelectedVehicle"), 0);
    ASSERT_TRUE(shown("/UI/MainMenu/LevelSelection"));
    EXPECT_FALSE(shown("/UI/MainMenu/CarsSelection"));

    // On a fresh store only level 1 is open; the locked looks take the press, open nothing
    // and only show the locked notice.
    for (int n = 2; n <= 5; ++n) {
        // Levels 2 to 5 have two elements each, the plain number and a Locked twin, and just one
        // of the pair may be on screen.
        EXPECT_FALSE(shown("/UI/MainMenu/LevelSelection/" + std::to_string(n))) << n;
        EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection/Locked" + std::to_string(n))) << n;
    }
    press("Locked3");
    // Thirty more steps give a wrongly started load the time to show itself before its absence is
    // checked.
    step(30);
    EXPECT_FALSE(store().hasKey("Level"));
    EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection"));
    EXPECT_FALSE(shown("/UI/LoadingScreen"));

    press("1");
    // The level is stored by the press itself, while the scene changes only some steps later. The
    // loading screen covers the time between, hence the wait of up to 400 steps below.
    EXPECT_EQ(store().getString("Level"), "1");
    EXPECT_TRUE(shown("/UI/LoadingScreen"));
    EXPECT_FALSE(shown("/UI/MainMenu/LevelSelection"));
    ASSERT_TRUE(stepUntil([&] { return world.scenes().activeSceneIndex() == kLevelScene; }, 400));
    // The streamed message is evaluated only when the expectation fails, so the error is
    // dereferenced only when there is one.
    EXPECT_FALSE(world.fatalError()) << *world.fatalError();
    EXPECT_EQ(store().getInt("SelectedVehicle"), 0);
    EXPECT_EQ(store().getString("Level"), "1");
}

TEST_F(MenuTest, BackInTheMenuAfterALevelTheTopBannerIsUpAndThePointerFree) {
    SimulatedAds& sim = *world.ensureService<AdsService>().simulated();
    // Reads the list afresh at each call, so the same count serves before, during and after the
    // level. A 2 on the return would mean a new banner came up while the old one stayed.
    auto topBanners = [&] {
        int n = 0;
        for (const auto& b : sim.bannersShowing())
            if (b->position() == BannerPosition::Top) ++n;
        return n;
    };
    openMenu();
    // A simulated banner needs its load frames first; counted sooner, it might not be up yet.
    step(sim.loadFrames());
    EXPECT_EQ(topBanners(), 1);
    holdTitle();
    press("SelectButton");
    press("1");
    EXPECT_EQ(topBanners(), 0) << "choosing a level takes the banner down";
    ASSERT_TRUE(stepUntil([&] { return world.scenes().activeSceneIndex() == kLevelScene; }, 400));
    step(2);

    // In play the robot locks the cursor and the crosshair hides it.
    EXPECT_EQ(world.input().cursorLock(), CursorLock::Locked);
    EXPECT_FALSE(world.input().cursorVisible());

    press("PauseButton");
    press("MainMenuButton");
    ASSERT_TRUE(stepUntil([&] { return world.scenes().activeSceneIndex() == kMenuScene; }, 60));
    step(2 + sim.loadFrames());
    // A second manager left over from the first visit could ask for a banner of its own.
    EXPECT_EQ(world.findObjectsOfType<ADManager>(true).size(), 1u);
    EXPECT_EQ(topBanners(), 1) << "one top banner, back in the menu";
    EXPECT_EQ(world.input().cursorLock(), CursorLock::None) << "the menu gets a free pointer";
    EXPECT_TRUE(world.input().cursorVisible());
}

TEST_F(MenuTest, TheLevelSelectionSetsTheDifficultyAndTakesAnOpenedLevel) {
    // The unlocks are planted before the menu opens. Level 4 is opened without level 3, which
    // shows that each button goes by its own key and not by the highest level reached.
    store().setString("Level2", "unlocked");
    store().setString("Level4", "unlocked");
    openMenu();
    holdTitle();
    EXPECT_EQ(store().getString("DifficultyLevel"), "Low") << "the first run's default";
    press("SelectButton");
    // The stored words differ from the button names: Hard is kept as "High" and Easy as "Low".
    press("Hard");
    EXPECT_EQ(store().getString("DifficultyLevel"), "High");
    press("Easy");
    EXPECT_EQ(store().getString("DifficultyLevel"), "Low");
    press("Hard");
    EXPECT_EQ(store().getString("DifficultyLevel"), "High");
    EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection")) << "the difficulty does not change the screen";
    EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection/4"));
    EXPECT_FALSE(shown("/UI/MainMenu/LevelSelection/3"));
    press("4");
    EXPECT_EQ(store().getString("Level"), "4");
}

// Robot 1 (J4) costs 500.
TEST_F(MenuTest, ARobotIsBoughtWithEnoughScoreAndThenConfirmed) {
    struct Case {
        int score;
        bool bought;
    };
    // 499 is one short of the price, 1234 leaves 734, and 500 is the exact price and leaves 0. A
    // buying case has to come last, because the visit after the loop reads the store that the last
    // round left behind.
    for (const Case& c : {Case{499, false}, Case{1234, true}, Case{500, true}}) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        // Clears the purchase and the choice of the round before. It has to come before the score
        // is set, or it would wipe that too.
        store().deleteAll();
        store().setInt("Score", c.score);
        openMenu();
        holdTitle();
        press("Next");
        EXPECT_THAT(modelsShown(), ::testing::ElementsAre("RobotJ4"));
        EXPECT_EQ(label(), "Watch Ad To Unlock");
        EXPECT_EQ(text("/UI/MainMenu/CarsSelection/PriceTag/Price"), "500");
        EXPECT_TRUE(shown("/UI/MainMenu/CarsSelection/LockIcon"));

        // The same button buys or offers a video, depending on the score: 1234 pays at once, 499
        // opens the panel.
        press("SelectButton");
        EXPECT_TRUE(shown("/UI/MainMenu/CarsSelection")) << "buying keeps the showroom open";
        if (!c.bought) {
            EXPECT_EQ(store().getInt("Score"), c.score);
            EXPECT_FALSE(store().hasKey("Vehicle1"));
            EXPECT_TRUE(shown("/UI/MainMenu/CarsSelection/WatchAdPanel"));
            EXPECT_EQ(label(), "Watch Ad To Unlock");
            continue;
        }
        EXPECT_EQ(store().getInt("Score"), c.score - 500);
        EXPECT_EQ(text("/UI/MainMenu/TopBar/Score"), std::to_string(c.score - 500));
        EXPECT_EQ(store().getString("Vehicle1"), "Unlocked");
        EXPECT_FALSE(store().hasKey("SelectedVehicle")) << "bought, not yet chosen";
        EXPECT_EQ(label(), "Select");
        EXPECT_FALSE(shown("/UI/MainMenu/CarsSelection/LockIcon"));

        // The robot is owned now, so this second press of the same button records the choice and
        // moves on to the levels.
        press("SelectButton");
        EXPECT_EQ(store().getInt("SelectedVehicle"), 1);
        EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection"));
    }

    // A later visit opens on the robot bought and chosen last, already open.
    openMenu();
    holdTitle();
    EXPECT_THAT(modelsShown(), ::testing::ElementsAre("RobotJ4"));
    EXPECT_EQ(label(), "Select");
}

TEST_F(MenuTest, TheWatchAdPanelsVideoPaysTowardTheRobot) {
    AdSettings units;
    units.rewardedVideoUnit = "unit/rewarded";
    units.interstitialUnit = "unit/interstitial";
    units.smartBannerUnit = "unit/smart";
    // The units have to be set before the menu opens, since the video loads while the title is
    // being held.
    world.ensureService<AdsService>().setSettings(units);
    // 450 is 50 short of the price. The video adds 100, which makes 550, and the purchase then
    // leaves 50.
    store().setInt("Score", 450);
    openMenu();
    holdTitle(); // long enough for the ad manager's video to load
    press("Next");
    press("SelectButton");
    ASSERT_TRUE(shown("/UI/MainMenu/CarsSelection/WatchAdPanel"));

    press("WatchAd");
    EXPECT_EQ(store().getInt("Score"), 550);
    step();
    EXPECT_EQ(text("/UI/MainMenu/TopBar/Score"), "550") << "the label shows the reward at once";
    press("SelectButton");
    EXPECT_EQ(store().getString("Vehicle1"), "Unlocked");
    EXPECT_EQ(store().getInt("Score"), 50);
}

TEST_F(MenuTest, TheVideoOfferClosesWithItsButtonAndWhenPagingAway) {
    openMenu();
    holdTitle();
    press("Next");
    press("SelectButton");
    ASSERT_TRUE(shown("/UI/MainMenu/CarsSelection/WatchAdPanel"));
    press("CloseOffer");
    EXPECT_FALSE(shown("/UI/MainMenu/CarsSelection/WatchAdPanel"));

    // Closing the offer does not use it up: the same press brings it back, this time to be closed
    // by paging.
    press("SelectButton");
    ASSERT_TRUE(shown("/UI/MainMenu/CarsSelection/WatchAdPanel"));
    press("Previous");
    EXPECT_FALSE(shown("/UI/MainMenu/CarsSelection/WatchAdPanel")) << "the offer was for the other robot";
    EXPECT_THAT(modelsShown(), ::testing::ElementsAre("RobotJ3"));
}

// The flag is good for one visit. Opening the menu turns "no" into "Yes" in the store, so the
// second openMenu() on the same store meets the title again.
TEST_F(MenuTest, HoldNoSkipsTheTitleOnce) {
    store().setString("Hold", "no");
    openMenu();
    EXPECT_TRUE(shown("/UI/MainMenu"));
    EXPECT_FALSE(shown("/UI/Title"));
    EXPECT_EQ(store().getString("Hold"), "Yes");
    press("SelectButton");
    EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection")) << "the menu works at once";

    openMenu();
    EXPECT_TRUE(shown("/UI/Title")) << "the next visit shows the hold again";
    EXPECT_FALSE(shown("/UI/MainMenu"));
}

TEST_F(MenuTest, TheSoundSwitchMutesTheMenuMusicAndSavesTheSetting) {
    openMenu();
    holdTitle();
    AudioSource* music = world.objectAtPath("/MenuManager")->getComponent<AudioSource>();
    ASSERT_NE(music, nullptr);
    EXPECT_FALSE(music->mute) << "\"Audio\" is \"On\" after the first run";
    press("AudioToggle");
    EXPECT_TRUE(music->mute);
    // The saved words are compared exactly, and their case differs: "off" is all lower case, "On"
    // is not.
    EXPECT_EQ(store().getString("Audio"), "off");
    press("AudioToggle");
    EXPECT_FALSE(music->mute);
    EXPECT_EQ(store().getString("Audio"), "On");
}

} // namespace
} // namespace ip
