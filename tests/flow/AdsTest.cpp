// The ad manager and the simulated ad services: start-up, rewards for rewarded videos from either
// service, replacement of shown ads on the next frame, one manager across scene loads, banner
// placements, the `--ads` policies and the ad settings of settings.json.
#include "support/WorldFixture.h"

#include "ads/ADManager.h"
#include "app/Report.h"
#include "app/Settings.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/store/KeyValueStore.h"

#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// Drives the ad manager against simulated ad services, using frames instead of real time. A test
// sets a policy that decides how ads turn out, loads a scene containing an ADManager, steps until
// the first loads are done, and then calls the manager's operations. Results are read from the
// simulation's counters, the stored score, the log and the manager's static ad slots and flags.
// Those static members belong to the class and not to a world, so they must be reset when one test
// builds several managers. The later tests cover the ad section and store pages of the settings
// file.
AdSettings testSettings() {
    AdSettings s;
    s.rewardedVideoUnit = "unit/rewarded";
    s.interstitialUnit = "unit/interstitial";
    s.smartBannerUnit = "unit/smart";
    s.topLeftUnit = "unit/top-left";
    s.topRightUnit = "unit/top-right";
    s.bottomUnit = "unit/bottom";
    s.videoGameId = "game-1";
    return s;
}

// A scene with a single object whose component is created by type name, which works only once
// ADManager is registered.
constexpr const char* kManagerScene = R"([{"name": "AdManager", "components": [{"type": "ADManager"}]}])";

// Needs the level and the whole text to match, which is stricter than Log::contains, used where no
// line with the given text may appear.
bool logged(LogLevel level, const std::string& text) {
    for (const LogLine& l : Log::lines())
        if (l.level == level && l.text == text) return true;
    return false;
}

class AdsTest : public test::WorldFixture {
protected:
    // Registration has to come before any scene load, because the scene text refers to the manager
    // by name.
    AdsTest() { Registry::instance().add<ADManager>(); }

    AdsService& ads() { return world.ensureService<AdsService>(); }
    SimulatedAds& sim() { return *ads().simulated(); }
    // Reads the same stored value that rewards are added to, so tests can also set it to choose a
    // starting balance.
    int score() { return world.store().getInt("Score"); }

    // Starts one manager under `policy` and lets its first loads complete.
    ADManager& start(AdPolicy policy = AdPolicy::Ready, AdSettings settings = testSettings()) {
        // Policy and settings go in before the scene is loaded, because the manager makes its
        // first requests as soon as it starts.
        sim().setPolicy(policy);
        ads().setSettings(std::move(settings));
        load(kManagerScene);
        // One frame runs the manager's start-up, which makes the requests, and the remaining
        // frames let those loads complete.
        step(1 + sim().loadFrames());
        return *world.findObjectOfType<ADManager>();
    }
};

// --- the simulated provider -------------------------------------------------------------------

TEST_F(AdsTest, LoadsFillAFewFramesAfterTheRequestOrNeverUnderNone) {
    // Skip and Fail only affect how a shown video ends. Ads still load under them, and None is the
    // one policy that leaves all three unfilled.
    for (AdPolicy policy : {AdPolicy::Ready, AdPolicy::Skip, AdPolicy::Fail, AdPolicy::None}) {
        SCOPED_TRACE(adPolicyName(policy));
        sim().setPolicy(policy);
        auto interstitial = ads().mobile().createInterstitial("unit/i");
        auto video = ads().mobile().createRewardedVideo();
        auto banner = ads().mobile().createBanner("unit/b", BannerSize::Standard, BannerPosition::TopLeft);
        interstitial->load({});
        video->load({}, "unit/v");
        banner->load({});
        // Stops one frame short of loadFrames, so each pass checks that nothing fills early. The
        // two steps after the loop then go past the moment of filling.
        for (int i = 1; i < sim().loadFrames(); ++i) {
            step();
            EXPECT_FALSE(interstitial->isLoaded() || video->isLoaded() || banner->isLoaded())
                << "frame " << i;
        }
        step(2);
        bool fills = policy != AdPolicy::None;
        EXPECT_EQ(interstitial->isLoaded(), fills);
        EXPECT_EQ(video->isLoaded(), fills);
        // A banner has no separate show call here: once loaded, it is on screen.
        EXPECT_EQ(banner->isShowing(), fills);
        EXPECT_EQ(video->unit(), "unit/v");
        if (fills) {
            // A shown ad is used up.
            interstitial->show();
            video->show();
            // Showing consumes the ad, so another show would need a new load first.
            EXPECT_FALSE(interstitial->isLoaded());
            EXPECT_FALSE(video->isLoaded());
        }
    }
}

TEST_F(AdsTest, VideoServiceReportsThePolicyOutcomeInAFrame) {
    struct Case {
        AdPolicy policy;
        // An empty value stands for a placement that does not become ready, which is different
        // from a video that is shown and fails.
        std::optional<VideoOutcome> outcome; // nothing: never ready
    };
    const Case cases[] = {{AdPolicy::Ready, VideoOutcome::Finished},
                          {AdPolicy::Skip, VideoOutcome::Skipped},
                          {AdPolicy::Fail, VideoOutcome::Failed},
                          {AdPolicy::None, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(adPolicyName(c.policy));
        // A world of its own per case gives a fresh service, so initialisation, refills and show
        // counts do not carry over from the previous policy.
        World w;
        AdsService& service = w.ensureService<AdsService>();
        service.simulated()->setPolicy(c.policy);
        VideoAdsService& video = service.video();
        EXPECT_FALSE(video.isReady("rewardedVideo")) << "before initialising";
        video.initialize("game-1");
        EXPECT_TRUE(video.isInitialized());
        // Five frames are enough for the placements to fill after initialising, and the same count
        // is used below for the refill.
        for (int i = 0; i < 5; ++i)
            w.step(kStep);
        ASSERT_EQ(video.isReady("rewardedVideo"), c.outcome.has_value());
        EXPECT_EQ(video.isReady(), c.outcome.has_value());

        // Starts empty, so the test can tell whether the callback has run at all, not just which
        // outcome it brought.
        std::optional<VideoOutcome> got;
        video.show("rewardedVideo", [&](VideoOutcome o) { got = o; });
        EXPECT_FALSE(got) << "delivered inside the show call";
        // Only this step delivers the outcome. Callers can therefore rely on show returning before
        // their callback runs.
        w.step(kStep);
        // A placement that is not ready ends as failed.
        EXPECT_EQ(got, c.outcome.value_or(VideoOutcome::Failed));
        // Under None nothing was on screen, so there is no show count or refill to check.
        if (!c.outcome) continue;
        EXPECT_EQ(service.simulated()->videosShown("rewardedVideo"), 1);
        // The shown placement refills a few frames later; the others stay ready.
        EXPECT_FALSE(video.isReady("rewardedVideo"));
        // The argument-free form asks about the default placement, which is tracked apart from the
        // rewarded one and was not used up.
        EXPECT_TRUE(video.isReady());
        for (int i = 0; i < 5; ++i)
            w.step(kStep);
        EXPECT_TRUE(video.isReady("rewardedVideo"));
    }
}

TEST_F(AdsTest, AdsHeldAfterTheirWorldIsGoneReadAsNotLoaded) {
    // Declared outside the inner block so that the ad outlives the world and service that created
    // it.
    std::shared_ptr<AdInterstitial> kept;
    {
        World w;
        kept = w.ensureService<AdsService>().mobile().createInterstitial("unit/i");
        kept->load({});
        for (int i = 0; i < 5; ++i)
            w.step(kStep);
        ASSERT_TRUE(kept->isLoaded());
    }
    // Both calls must return normally although the service behind the ad has been destroyed. The
    // unit stays readable because the ad holds what it needs for that itself.
    kept->load({});
    kept->show();
    EXPECT_EQ(kept->unit(), "unit/i");
}

// --- the ad manager ---------------------------------------------------------------------------

TEST_F(AdsTest, StartUpRequestsBothAdsAndShowsTheTopBanner) {
    ads().setSettings(testSettings());
    load(kManagerScene);
    ADManager* manager = world.findObjectOfType<ADManager>();
    ASSERT_NE(manager, nullptr);
    // Loading the scene only creates the manager. The requests checked below appear once its
    // start-up has run in this step.
    step();
    EXPECT_TRUE(world.device().keepAwake());
    EXPECT_TRUE(world.keptAcrossLoads(manager->object()));
    EXPECT_EQ(sim().gameId(), "game-1");
    // The slots are static members, so they are read through the class. This check comes first
    // because the lines below dereference all three.
    ASSERT_TRUE(ADManager::interstitial && ADManager::videoad && ADManager::SmartbannerView);
    EXPECT_EQ(ADManager::interstitial->unit(), "unit/interstitial");
    EXPECT_EQ(ADManager::videoad->unit(), "unit/rewarded");
    EXPECT_EQ(ADManager::SmartbannerView->unit(), "unit/smart");
    EXPECT_EQ(ADManager::SmartbannerView->size(), BannerSize::FullWidth);
    EXPECT_EQ(ADManager::SmartbannerView->position(), BannerPosition::Top);
    EXPECT_FALSE(ADManager::interstitial->isLoaded()) << "loads take a few frames";
    // The requests were made in the previous step, so the load time is counted from there.
    step(sim().loadFrames());
    EXPECT_TRUE(ADManager::interstitial->isLoaded());
    EXPECT_TRUE(ADManager::videoad->isLoaded());
    EXPECT_TRUE(ADManager::SmartbannerView->isShowing());
    EXPECT_FALSE(ADManager::shown || ADManager::showv);

    // The dump lists static members under the class name. A filled slot becomes an object with its
    // unit and state, and an empty slot becomes null.
    auto state = app::worldDump(world)["classState"]["ADManager"];
    EXPECT_EQ(state["SmartbannerView"]["unit"], "unit/smart");
    EXPECT_EQ(state["SmartbannerView"]["position"], "top");
    EXPECT_EQ(state["interstitial"]["loaded"], true);
    EXPECT_TRUE(state["Top_LeftbannerView"].is_null());
    EXPECT_EQ(state["showv"], false);
}

TEST_F(AdsTest, RewardedVideoPaysOneHundredAtShowAndIsReplacedNextFrame) {
    ADManager& manager = start();
    world.store().setInt("Score", 40);
    // Holding the pointer keeps the old ad alive, so a replacement cannot be given the same
    // address and the comparison after the step is reliable.
    auto first = ADManager::videoad;
    manager.ShowRewardedAd();
    // 40 plus 100, credited inside the call and without waiting for any outcome.
    EXPECT_EQ(score(), 140) << "paid at once, watched or not";
    EXPECT_TRUE(ADManager::showv);
    EXPECT_EQ(sim().rewardedVideosShown(), 1);
    EXPECT_EQ(ADManager::videoad, first) << "replaced in the next frame, not inside the show";

    step();
    EXPECT_NE(ADManager::videoad, first);
    EXPECT_FALSE(ADManager::showv);
    EXPECT_EQ(ADManager::videoad->unit(), "unit/rewarded");
    // One video from start-up and one replacement. The count must still be 2 after the later
    // steps, which shows that a replacement is made only after a show and not every frame.
    EXPECT_EQ(sim().rewardedVideosCreated(), 2);
    step(sim().loadFrames() + 5);
    EXPECT_TRUE(ADManager::videoad->isLoaded());
    EXPECT_EQ(sim().rewardedVideosCreated(), 2) << "a loaded replacement is kept";
    // A payment from the video service would have added 500 and made this 640.
    EXPECT_EQ(score(), 140) << "the video-ad service was not used as well";
}

// While the mobile ads rewarded video is being replaced (the player asks again right after one),
// the video-ad service serves the rewarded placement and its outcome decides the pay.
TEST_F(AdsTest, VideoServiceRewardPaysFiveHundredOnlyWhenFinished) {
    struct Case {
        AdPolicy policy;
        int paid;
        LogLevel level;
        const char* line; // nullptr: none of the two lines
    };
    // Ready adds 500 and expects neither log line. Skip and Fail add nothing and differ in log
    // level: a skip is information, a failure is an error.
    const Case cases[] = {{AdPolicy::Ready, 500, LogLevel::Info, nullptr},
                          {AdPolicy::Skip, 0, LogLevel::Info, "The ad was skipped before reaching the end."},
                          {AdPolicy::Fail, 0, LogLevel::Error, "The ad failed to be shown."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(adPolicyName(c.policy));
        // Clearing the world is not enough, because the slots and flags are static. Without the
        // class reset the next manager would begin with the previous case's ads, and old log lines
        // could satisfy the checks.
        world.clear();
        Registry::instance().resetClassState();
        Log::clear();
        ADManager& manager = start(c.policy);
        // This first show uses up the loaded mobile video. The step after it puts an unloaded
        // replacement in the slot, which is the state that sends the next request to the video
        // service.
        manager.ShowRewardedAd();
        step();
        ASSERT_FALSE(ADManager::videoad->isLoaded());
        // Overwrites the 100 paid by the first show, so the final score reflects the video service
        // alone.
        world.store().setInt("Score", 10);
        // Taken as a baseline so that only the increase caused by the next call is checked.
        int shows = sim().videosShown(ADManager::kRewardedPlacement);

        manager.ShowRewardedAd();
        step();
        // A finished video gives 10 + 500 = 510, while a skipped or failed one leaves 10.
        EXPECT_EQ(score(), 10 + c.paid);
        EXPECT_EQ(sim().videosShown(ADManager::kRewardedPlacement), shows + 1);
        EXPECT_FALSE(ADManager::showv);
        if (c.line) {
            EXPECT_TRUE(logged(c.level, c.line)) << c.line;
        }
        // Each message may appear only under its own policy. With Ready, both checks demand that
        // neither was logged.
        EXPECT_FALSE(Log::contains("The ad was skipped") && c.policy != AdPolicy::Skip);
        EXPECT_FALSE(Log::contains("The ad failed to be shown.") && c.policy != AdPolicy::Fail);
    }
}

TEST_F(AdsTest, VideoServiceRewardIsPaidEvenIfTheManagerIsGoneWhenTheVideoEnds) {
    ADManager& manager = start();
    manager.ShowRewardedAd();
    step();
    // Served by the video service because the mobile replacement is still loading. Its 500 is
    // still outstanding, so the score stays at the 100 from the first show.
    manager.ShowRewardedAd();
    EXPECT_EQ(score(), 100);
    // Removes the manager between the show and its outcome, which arrives in the next step. The
    // reward code must not depend on the manager still existing.
    world.destroyImmediate(manager.object());
    step();
    EXPECT_EQ(score(), 600);
}

TEST_F(AdsTest, NothingReadyShowsNothingPaysNothingAndNeverRetries) {
    ADManager& manager = start(AdPolicy::None);
    world.store().setInt("Score", 25);
    // Goes through the different ways to ask for an ad while nothing has loaded. None of them may
    // raise a flag that would trigger a replacement.
    ADManager::ShowInterstitial(world);
    manager.ShowRewardedAd();
    ADManager::VideoAD(world);
    manager.ShowInterstitialOnly();
    // Thirty frames leave room for a retry to show up. Both creation counts must stay at the one
    // request made during start-up.
    step(30);
    EXPECT_EQ(score(), 25);
    EXPECT_FALSE(ADManager::shown || ADManager::showv);
    EXPECT_TRUE(logged(LogLevel::Info, "Ad is not ready to show yet."));
    EXPECT_EQ(sim().videosShown(""), 0);
    EXPECT_EQ(sim().videosShown(ADManager::kRewardedPlacement), 0);
    EXPECT_EQ(sim().interstitialsCreated(), 1);
    EXPECT_EQ(sim().rewardedVideosCreated(), 1);
}

TEST_F(AdsTest, InterstitialIsShownThenReplacedNextFrame) {
    ADManager& manager = start();
    // Kept so that the old interstitial is still alive when it is compared with its replacement.
    auto first = ADManager::interstitial;
    ADManager::ShowInterstitial(world);
    // The flag records that a replacement is due. The next step creates it and lowers the flag
    // again.
    EXPECT_TRUE(ADManager::shown);
    EXPECT_EQ(sim().interstitialsShown(), 1);
    EXPECT_EQ(sim().videosShown(""), 0) << "the video-ad service is only the fallback";
    step();
    EXPECT_FALSE(ADManager::shown);
    EXPECT_NE(ADManager::interstitial, first);
    EXPECT_EQ(ADManager::interstitial->unit(), "unit/interstitial");

    // The button form writes the log line while the replacement is still loading.
    manager.ShowInterstitialOnly();
    EXPECT_TRUE(logged(LogLevel::Info, "Ad is not ready to show yet."));
    EXPECT_FALSE(ADManager::shown);
    // Once the replacement has loaded, the same button call shows it, which makes two
    // interstitials shown in total.
    step(sim().loadFrames());
    manager.ShowInterstitialOnly();
    EXPECT_TRUE(ADManager::shown);
    EXPECT_EQ(sim().interstitialsShown(), 2);
}

TEST_F(AdsTest, InterstitialFallsBackToTheVideoServiceDefaultPlacement) {
    start();
    ADManager::ShowInterstitial(world);
    step(); // the shown interstitial is replaced and the new one is loading
    ADManager::ShowInterstitial(world);
    EXPECT_EQ(sim().interstitialsShown(), 1);
    EXPECT_EQ(sim().videosShown(""), 1);
    // The fallback leaves the flag down because no interstitial was used up, so no further
    // replacement is requested and the creation count stays at 2.
    EXPECT_FALSE(ADManager::shown);
    // Gives the video's outcome time to arrive, so an unwanted payment would show in the score.
    step(5);
    EXPECT_EQ(score(), 0) << "a default-placement video pays nothing";
    EXPECT_EQ(sim().interstitialsCreated(), 2);
}

TEST_F(AdsTest, ASecondManagerInALoadedSceneRemovesItselfAndTheFirstStays) {
    test::ContentDir content;
    // The order in this list sets the scene numbers: a.json is 0 and b.json is 1. Both contain an
    // ADManager under different object names.
    content.write("build.json", R"({"scenes": ["scenes/a.json", "scenes/b.json"]})");
    content.write("scenes/a.json", kManagerScene);
    content.write("scenes/b.json", R"([{"name": "Level"},
        {"name": "OtherAds", "components": [{"type": "ADManager"}]}])");
    std::string error;
    ASSERT_TRUE(world.scenes().loadBuild(content.path(), error)) << error;
    ads().setSettings(testSettings());
    ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
    step(1 + sim().loadFrames());
    ADManager* first = world.findObjectOfType<ADManager>();
    ASSERT_NE(first, nullptr);
    // A handle reads as empty if the first manager is destroyed, so the later comparison cannot
    // succeed through a stale pointer.
    Handle<ADManager> firstHandle(first);

    // Only requests the load, unlike loadSceneNow above, so the steps after it are needed before
    // the new scene can be inspected.
    world.scenes().loadScene(1);
    step(3);
    ASSERT_NE(world.find("Level"), nullptr) << "scene 1 is loaded";
    // Inactive components are included so that a second manager that was merely deactivated would
    // still be counted.
    auto managers = world.findObjectsOfType<ADManager>(true);
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0], firstHandle.get());
    // The whole duplicate object goes, not just its component.
    EXPECT_EQ(world.find("OtherAds"), nullptr);
    // The copy doubled nothing, so the one top banner can still be taken down.
    EXPECT_EQ(sim().interstitialsCreated(), 1);
    EXPECT_EQ(sim().rewardedVideosCreated(), 1);
    step(sim().loadFrames());
    // A second banner would stay on screen after the hide below, because the slot can refer to
    // only one.
    EXPECT_EQ(sim().bannersShowing().size(), 1u);
    ADManager::HideSamrtBanner(world);
    EXPECT_TRUE(sim().bannersShowing().empty());

    // A level choice took the banner down; the menu's own copy arriving again puts it back, once.
    world.scenes().loadScene(1);
    // Two frames for the scene change and the arriving copy, then the load time of the banner it
    // brings back. The interstitial count stays at 1, so only the banner is requested again.
    step(2 + sim().loadFrames());
    EXPECT_EQ(world.findObjectsOfType<ADManager>(true).size(), 1u);
    EXPECT_EQ(sim().bannersShowing().size(), 1u);
    EXPECT_EQ(sim().interstitialsCreated(), 1);
    ADManager::HideSamrtBanner(world);
    EXPECT_TRUE(sim().bannersShowing().empty());
}

TEST_F(AdsTest, EachBannerPlacementShownTwiceThenHiddenRemovesOnlyTheNewer) {
    struct Placement {
        const char* show;
        const char* hide;
        // Points at the static slot itself, not at a banner, so each read sees what the latest
        // show or hide left there.
        std::shared_ptr<AdBanner>* slot;
        const char* unit;
        BannerSize size;
        BannerPosition position;
    };
    const Placement placements[] = {
        {"ShowSmartBanner", "HideSamrtBanner", &ADManager::SmartbannerView, "unit/smart",
         BannerSize::FullWidth, BannerPosition::Top},
        {"ShowBannerTop_Left", "HideBannerTop_Left", &ADManager::Top_LeftbannerView, "unit/top-left",
         BannerSize::Standard, BannerPosition::TopLeft},
        {"ShowBannerTop_Right", "HideBannerTop_Right", &ADManager::Top_RightbannerView, "unit/top-right",
         BannerSize::Standard, BannerPosition::TopRight},
        {"ShowBannerLarge_Right", "HideBannerLarge_Right", &ADManager::Large_RightbannerView, "",
         BannerSize::MediumRectangle, BannerPosition::BottomRight},
        {"ShowBannerLarge_Left", "HideBannerLarge_Left", &ADManager::Large_LeftbannerView, "",
         BannerSize::MediumRectangle, BannerPosition::BottomLeft},
        {"ShowBannerBottom_Left", "HideBannerBottom_Left", &ADManager::Bottom_LeftbannerView, "unit/bottom",
         BannerSize::Standard, BannerPosition::BottomLeft},
        {"ShowBannerBottom_Right", "HideBannerBottom_Right", &ADManager::Bottom_RightbannerView,
         "unit/bottom", BannerSize::Standard, BannerPosition::BottomRight},
    };
    ADManager& manager = start();
    // Takes down the banner from start-up, so the smart placement begins with an empty slot like
    // the others.
    ADManager::HideSamrtBanner(world);
    const TypeInfo& type = typeInfoOf<ADManager>();
    for (const Placement& p : placements) {
        SCOPED_TRACE(p.show);
        // Looked up by name, as a scene binding would do, so the registration is tested together
        // with the behaviour.
        const auto* show = type.operation(p.show);
        const auto* hide = type.operation(p.hide);
        ASSERT_TRUE(show && hide) << "bindable by name";
        // Banners from earlier rows remain in the simulation, so only the growth within this row
        // is checked.
        std::size_t before = sim().banners().size();
        (*show)(manager);
        // Copied before the second show overwrites the slot, since afterwards the manager no
        // longer refers to this banner.
        auto older = *p.slot;
        (*show)(manager);
        auto newer = *p.slot;
        ASSERT_EQ(sim().banners().size(), before + 2);
        ASSERT_TRUE(older && newer);
        EXPECT_NE(older, newer);
        EXPECT_EQ(newer->unit(), p.unit);
        EXPECT_EQ(newer->size(), p.size);
        EXPECT_EQ(newer->position(), p.position);
        step(sim().loadFrames());
        // The second show does not remove the first banner, so two are on screen in the same
        // place.
        EXPECT_TRUE(older->isShowing());
        EXPECT_TRUE(newer->isShowing());

        (*hide)(manager);
        EXPECT_TRUE(newer->isDestroyed());
        EXPECT_FALSE(newer->isShowing());
        EXPECT_TRUE(older->isShowing());
        // Hiding clears the slot as well as destroying the banner, and it does not fall back to
        // the older one. The second hide therefore finds nothing to do.
        EXPECT_EQ(*p.slot, nullptr);
        (*hide)(manager); // an empty slot is left alone
        EXPECT_FALSE(older->isDestroyed());
    }
}

TEST_F(AdsTest, EveryOperationIsBindableByName) {
    // These strings must match the registered names letter for letter, HideSamrtBanner included,
    // because the lookup is by text. A renamed method would still compile and fail only here.
    const char* const names[] = {"ShowInterstitial",
                                 "ShowRewardedAd",
                                 "HideSamrtBanner",
                                 "ShowInterstitialOnly",
                                 "VideoAD",
                                 "ShowSmartBanner",
                                 "RequestVideo",
                                 "RequestInterstitial",
                                 "ShowBannerTop_Left",
                                 "HideBannerTop_Left",
                                 "ShowBannerTop_Right",
                                 "HideBannerTop_Right",
                                 "ShowBannerLarge_Right",
                                 "HideBannerLarge_Right",
                                 "ShowBannerLarge_Left",
                                 "HideBannerLarge_Left",
                                 "ShowBannerBottom_Left",
                                 "HideBannerBottom_Left",
                                 "ShowBannerBottom_Right",
                                 "HideBannerBottom_Right"};
    const TypeInfo& type = typeInfoOf<ADManager>();
    for (const char* n : names)
        EXPECT_NE(type.operation(n), nullptr) << n;
}

// --- settings -----------------------------------------------------------------------------------

TEST_F(AdsTest, SettingsFileGivesTheUnitsGameIdentifierAndStorePages) {
    test::ContentDir content;
    // The store address list matters here: the game page begins with "shop:" and is accepted
    // because that prefix is listed. Different values per unit reveal any two keys that are mixed
    // up.
    content.write("settings.json", R"({
        "storeAddresses": ["shop:"],
        "ads": {"rewardedVideoUnit": "r", "interstitialUnit": "i", "smartBannerUnit": "s",
                "topLeftUnit": "tl", "topRightUnit": "tr", "bottomUnit": "b", "videoGameId": "g"},
        "storePages": {"game": "shop:details?id=ironpulse", "promotedGame": "https://example.org/other"}
    })");
    std::string error;
    ASSERT_TRUE(app::applySettings(world, content.path(), error)) << error;
    const AdSettings& s = ads().settings();
    EXPECT_EQ(s.rewardedVideoUnit, "r");
    EXPECT_EQ(s.interstitialUnit, "i");
    EXPECT_EQ(s.smartBannerUnit, "s");
    EXPECT_EQ(s.topLeftUnit, "tl");
    EXPECT_EQ(s.topRightUnit, "tr");
    EXPECT_EQ(s.bottomUnit, "b");
    EXPECT_EQ(s.videoGameId, "g");
    EXPECT_EQ(ads().storePages().game, "shop:details?id=ironpulse");
    EXPECT_EQ(ads().storePages().promotedGame, "https://example.org/other");
}

TEST_F(AdsTest, BadAdSettingsGiveOneErrorAndChangeNothing) {
    struct Case {
        const char* name;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"NotAnObject", R"({"ads": ["r"]})", "settings.json:1:2: \"ads\" must be an object"},
        {"UnknownKey", R"({"ads": {"bannerUnit": "x"}})", "unknown ad setting \"bannerUnit\""},
        {"NotText", "{\"ads\": {\n \"videoGameId\": 5}}",
         "settings.json:2:2: ad setting \"videoGameId\" must be text"},
        {"PagesNotAnObject", R"({"storePages": "x"})", "\"storePages\" must be an object"},
        {"UnknownPage", R"({"storePages": {"home": "https://example.org"}})", "unknown store page \"home\""},
        {"PageNotAllowed", R"({"storePages": {"game": "ftp://example.org/x"}})",
         "settings.json:1:17: store page \"game\" must be"},
        {"PageUnderNoPrefix", R"({"storePages": {"game": "shop:x"}})", "an http(s) address"},
    };
    AdSettings before = testSettings();
    // Known values are applied first, so a rejected file that had altered them would be noticed.
    ads().setSettings(before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ContentDir content;
        content.write("settings.json", c.text);
        std::string error;
        EXPECT_FALSE(app::applySettings(world, content.path(), error));
        EXPECT_THAT(error, HasSubstr(c.expected));
        // An error must fit on one line, even when the file it describes has several.
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // The old identifier has to survive each failure, including the case whose fault lies in
        // videoGameId itself.
        EXPECT_EQ(ads().settings().videoGameId, "game-1");
        EXPECT_EQ(ads().storePages().game, "");
    }
}

TEST_F(AdsTest, ShippedSettingsNameEveryUnitAndBothStorePages) {
    std::string error;
    // Uses the real content directory instead of a temporary one, so an edit to the shipped
    // settings can make this test fail.
    ASSERT_TRUE(app::applySettings(world, IRONPULSE_CONTENT_DIR, error)) << error;
    const AdSettings& s = ads().settings();
    for (const std::string* v : {&s.rewardedVideoUnit, &s.interstitialUnit, &s.smartBannerUnit,
                                 &s.topLeftUnit, &s.topRightUnit, &s.bottomUnit, &s.videoGameId})
        EXPECT_FALSE(v->empty());
    // Asked of the same world that took the settings, after they were applied, so both pages are
    // judged by the address rules then in force.
    EXPECT_TRUE(world.device().addressAllowed(ads().storePages().game));
    EXPECT_TRUE(world.device().addressAllowed(ads().storePages().promotedGame));
}

} // namespace
