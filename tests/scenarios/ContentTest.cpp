// The game's own content: every scene of the build loads without a loader error (every reference,
// operation binding and template it names resolves at load), and each shows something through a
// main camera.
#include "support/WorldFixture.h"

#include "app/Settings.h"
#include "engine/render/Camera.h"

namespace ip {
namespace {

class ContentTest : public test::WorldFixture {};

TEST_F(ContentTest, EverySceneOfTheBuildLoadsAndResolves) {
    std::string error;
    ASSERT_TRUE(app::applySettings(world, IRONPULSE_CONTENT_DIR, error)) << error;
    ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
    ASSERT_EQ(world.scenes().sceneCount(), 8);
    for (int i = 0; i < world.scenes().sceneCount(); ++i) {
        SCOPED_TRACE("scene " + std::to_string(i));
        ASSERT_TRUE(world.scenes().loadSceneNow(i, error)) << error;
        step(2);
        EXPECT_FALSE(world.fatalError()) << *world.fatalError();
        EXPECT_TRUE(Camera::main(world)) << "no live main camera";
    }
}

} // namespace
} // namespace ip
