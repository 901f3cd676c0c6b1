// The window's front end around the game: a full-screen ad holds the game the way losing focus
// does, counts down on real time by itself, and lets the game go on once it closes.
#include "support/WorldFixture.h"

#include "app/Frontend.h"
#include "engine/platform/AdOverlay.h"
#include "engine/platform/Ads.h"

namespace ip {
namespace {

class FrontendTest : public test::WorldFixture {};

TEST_F(FrontendTest, AFullScreenAdHoldsTheGameUntilItCloses) {
    std::string error;
    app::FrontendOptions options;
    options.offscreen = true;
    options.size = {320, 240};
    options.sound = false;
    auto frontend = app::Frontend::open(world, options, error);
    ASSERT_TRUE(frontend) << error;
    EXPECT_FALSE(frontend->holdsGame());

    SimulatedAds& sim = *world.ensureService<AdsService>().simulated();
    auto interstitial = world.ensureService<AdsService>().mobile().createInterstitial("unit");
    interstitial->load(AdLoadRequest{});
    step(sim.loadFrames() + 1);
    ASSERT_TRUE(interstitial->isLoaded());
    interstitial->show();
    EXPECT_TRUE(frontend->adShowing());
    EXPECT_TRUE(frontend->holdsGame()) << "an ad on screen puts the game in the background";

    // Held frames count the ad down on real time; nobody can press an offscreen window's close
    // button, so the ad closes itself when its time is up.
    const auto frame = world.time().frameCount();
    const float length = sim.overlay().length;
    for (int i = 0; i < 10 && frontend->holdsGame(); ++i)
        frontend->hold(length / 8);
    EXPECT_FALSE(frontend->adShowing());
    EXPECT_FALSE(frontend->holdsGame());
    EXPECT_EQ(world.time().frameCount(), frame) << "holding steps nothing";
    frontend.reset();
}

} // namespace
} // namespace ip
