// The simulated ads' window overlay: a video's outcome comes from the player's skip or close, the
// skip policy skips by itself, a failing show never puts the overlay up, and the overlay takes
// every press while it is up.
#include "support/WorldFixture.h"

#include "engine/math/Math.h"
#include "engine/platform/Ads.h"

#include <optional>

namespace ip {
namespace {

class AdOverlayTest : public test::WorldFixture {
protected:
    static constexpr IVec2 kScreen{800, 600};

    SimulatedAds& sim() { return *world.ensureService<AdsService>().simulated(); }
    AdOverlay& overlay() { return sim().overlay(); }

    // Enables the overlay, readies the video service and shows the default placement.
    void showVideo(AdPolicy policy) {
        sim().setPolicy(policy);
        sim().setOverlayEnabled(true);
        VideoAdsService& video = world.ensureService<AdsService>().video();
        video.initialize("game");
        ASSERT_TRUE(stepUntil([&] { return video.isReady(); }, 20));
        video.show(VideoAdsService::kDefaultPlacement, [this](VideoOutcome o) { outcome = o; });
    }
    void pressCentreOf(const Rect& r) { overlay().press({r.x + r.width / 2, r.y + r.height / 2}, kScreen); }

    std::optional<VideoOutcome> outcome;
};

TEST_F(AdOverlayTest, SkipShowsAfterItsDelayAndReportsSkipped) {
    showVideo(AdPolicy::Ready);
    ASSERT_TRUE(overlay().active());
    EXPECT_TRUE(overlay().layout(kScreen).skip.width == 0);
    EXPECT_TRUE(overlay().press({1, 1}, kScreen)) << "the overlay takes presses while it is up";
    step(int(overlay().skipAfter * 60) + 2);
    ASSERT_TRUE(overlay().active());
    const Rect skip = overlay().layout(kScreen).skip;
    ASSERT_GT(skip.width, 0);
    pressCentreOf(skip);
    EXPECT_FALSE(overlay().active());
    EXPECT_FALSE(outcome) << "the handler runs from the task queue, inside a frame";
    step();
    EXPECT_EQ(outcome, VideoOutcome::Skipped);
    EXPECT_FALSE(overlay().press({1, 1}, kScreen));
}

TEST_F(AdOverlayTest, WatchedToTheEndAndClosedReportsFinished) {
    showVideo(AdPolicy::Ready);
    step(int(overlay().length * 60) + 2);
    AdOverlay::Layout l = overlay().layout(kScreen);
    EXPECT_EQ(l.skip.width, 0);
    EXPECT_EQ(l.countdown, "");
    ASSERT_GT(l.close.width, 0);
    pressCentreOf(l.close);
    step();
    EXPECT_EQ(outcome, VideoOutcome::Finished);

    // With the pilot at the controls the overlay closes itself once the countdown is over.
    outcome.reset();
    overlay().closesItself = true;
    VideoAdsService& video = world.ensureService<AdsService>().video();
    ASSERT_TRUE(stepUntil([&] { return video.isReady(); }, 20));
    video.show(VideoAdsService::kDefaultPlacement, [this](VideoOutcome o) { outcome = o; });
    step(int(overlay().length * 60) - 10);
    EXPECT_TRUE(overlay().active());
    step(14);
    EXPECT_FALSE(overlay().active());
    EXPECT_EQ(outcome, VideoOutcome::Finished);
}

TEST_F(AdOverlayTest, PoliciesSkipAndFail) {
    showVideo(AdPolicy::Skip);
    EXPECT_TRUE(overlay().active());
    step(int(overlay().skipAfter * 60) + 3);
    EXPECT_FALSE(overlay().active());
    EXPECT_EQ(outcome, VideoOutcome::Skipped);

    outcome.reset();
    sim().setPolicy(AdPolicy::Fail);
    VideoAdsService& video = world.ensureService<AdsService>().video();
    ASSERT_TRUE(stepUntil([&] { return video.isReady(); }, 20));
    video.show(VideoAdsService::kDefaultPlacement, [this](VideoOutcome o) { outcome = o; });
    EXPECT_FALSE(overlay().active());
    step();
    EXPECT_EQ(outcome, VideoOutcome::Failed);
}

} // namespace
} // namespace ip
