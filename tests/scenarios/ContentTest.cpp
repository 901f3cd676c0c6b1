// The game's own content: every scene of the build loads without a loader error (every reference,
// operation binding and template it names resolves at load), and each shows something through a
// main camera.
#include "support/WorldFixture.h"

#include "app/Report.h"
#include "app/Settings.h"
#include "engine/render/Camera.h"
#include "engine/scene/Registry.h"
#include "engine/store/KeyValueStore.h"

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

// Template copies made by the plans the first copies leave, against every copy read from the level
// data: each scene of the build (the level at each of its levels) plays its first two seconds to the
// same dump.
TEST(ContentPlanTest, EverySceneBuiltByPlansPlaysAsOneReadFromTheLevelData) {
    test::registerTypes();
    std::vector<std::pair<int, int>> runs; // scene, level
    for (int scene = 0; scene < 8; ++scene)
        runs.emplace_back(scene, 1);
    for (int level = 2; level <= 5; ++level)
        runs.emplace_back(6, level);
    for (auto [scene, level] : runs) {
        SCOPED_TRACE("scene " + std::to_string(scene) + ", level " + std::to_string(level));
        auto play = [&, scene = scene, level = level](bool planning) {
            Registry::instance().resetClassState();
            World world;
            world.random().seed(7);
            world.scenes().loader().setPlanning(planning);
            std::string error;
            EXPECT_TRUE(app::applySettings(world, IRONPULSE_CONTENT_DIR, error)) << error;
            EXPECT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
            world.store().setString("Level", std::to_string(level));
            EXPECT_TRUE(world.scenes().loadSceneNow(scene, error)) << error;
            for (int f = 0; f < 120; ++f)
                world.step(1.0f / 60);
            return app::worldDump(world);
        };
        const auto planned = play(true);
        EXPECT_TRUE(planned == play(false));
    }
    Registry::instance().resetClassState();
}

} // namespace
} // namespace ip
