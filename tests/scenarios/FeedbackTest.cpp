// Presses that change nothing still answer the player: the saved difficulty is marked on its
// button, a locked level says it is locked, and the store buttons say whether a page could open.
// Played through the shipped menu and level with the scripted pointer.
#include "support/ContentFixture.h"

#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/store/KeyValueStore.h"

#include <string>

namespace ip {
namespace {

class FeedbackTest : public test::ContentFixture {
protected:
    void openLevelSelection() {
        open(kMenuScene);
        press("Title");
        ASSERT_TRUE(stepUntil([&] { return shown("/UI/MainMenu"); }, 200));
        step();
        press("SelectButton");
        ASSERT_TRUE(shown("/UI/MainMenu/LevelSelection"));
    }
};

TEST_F(FeedbackTest, TheSavedDifficultyIsMarkedOnItsButton) {
    openLevelSelection();
    const std::string easy = "/UI/MainMenu/LevelSelection/Easy/Selected";
    const std::string hard = "/UI/MainMenu/LevelSelection/Hard/Selected";
    ASSERT_EQ(world.store().getString("DifficultyLevel"), "Low") << "the first run's default";
    EXPECT_TRUE(shown(easy));
    EXPECT_FALSE(shown(hard));

    press("Hard");
    EXPECT_EQ(world.store().getString("DifficultyLevel"), "High");
    EXPECT_FALSE(shown(easy));
    EXPECT_TRUE(shown(hard));

    // A value saved elsewhere shows too, and one that is neither marks nothing.
    world.store().setString("DifficultyLevel", "Low");
    step();
    EXPECT_TRUE(shown(easy));
    EXPECT_FALSE(shown(hard));
    world.store().setString("DifficultyLevel", "");
    step();
    EXPECT_FALSE(shown(easy));
    EXPECT_FALSE(shown(hard));
}

TEST_F(FeedbackTest, ALockedLevelSaysSoForAMomentAndOpensNothing) {
    openLevelSelection();
    const std::string notice = "/UI/MainMenu/LevelSelection/LockedNotice";
    EXPECT_FALSE(shown(notice));
    press("Locked3");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(text(notice + "/Label"), "Locked: finish the level before it to open it");
    EXPECT_FALSE(world.store().hasKey("Level"));
    EXPECT_FALSE(shown("/UI/LoadingScreen"));
    step(60);
    press("Locked4"); // a second press keeps it up for its full time again
    step(120);
    EXPECT_TRUE(shown(notice));
    step(40);
    EXPECT_FALSE(shown(notice)) << "gone about 2.5 s after the last press";
    EXPECT_TRUE(shown("/UI/MainMenu/LevelSelection"));
}

TEST_F(FeedbackTest, StoreButtonsSayWhetherThePageCouldOpen) {
    openLevelSelection();
    const std::string notice = "/UI/MainMenu/LinkNotice";
    const std::string cannot = "This device cannot open the store page";
    // A build without store addresses has nothing to open.
    press("RateUs");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(text(notice + "/Label"), cannot);

    // Headless, an allowed address is handed to the log: it counts as opened.
    world.ensureService<AdsService>().setStorePages(
        {.game = "https://ironpulse.example/store/ironpulse", .promotedGame = "https://ironpulse.example/p"});
    press("RateUs");
    EXPECT_EQ(text(notice + "/Label"), "Opening the store page...");

    world.device().setOpener([](const std::string&) { return false; }); // no browser on this machine
    press("MoreGames");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(text(notice + "/Label"), cannot);
    step(200);
    EXPECT_FALSE(shown(notice));
}

TEST_F(FeedbackTest, ALockedLevelInThePausePanelAnswersWhileTheGameIsPaused) {
    world.store().setString("Level", "1");
    open(kLevelScene);
    step();
    press("PauseButton");
    ASSERT_TRUE(shown("/UI/PausePanel"));
    ASSERT_EQ(world.time().timeScale(), 0);
    const std::string notice = "/UI/PausePanel/Window/LockedNotice";
    press("Locked2");
    EXPECT_TRUE(shown(notice));
    EXPECT_EQ(world.store().getString("Level"), "1") << "nothing is loaded or saved";
    step(160);
    EXPECT_FALSE(shown(notice)) << "real time runs out the notice over a paused game";
    EXPECT_TRUE(shown("/UI/PausePanel"));
}

} // namespace
} // namespace ip
