// Each mission of the game, in a small arena around its template: the enemies that count are the
// level's `totalEnmey`, each one joins the robot's target list when the robot comes near and looks
// at it, and killing them one by one (rifle bullets for the stand-alone guns, a homing missile for
// everything a missile can reach) counts each exactly once and completes the level once.
#include "support/MissionArena.h"
#include "support/WorldFixture.h"

#include "enemies/EyeBot.h"
#include "enemies/SentryGun.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/store/KeyValueStore.h"
#include "flow/LevelCounter.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ip {
namespace {

struct MissionCase {
    int number;
    int enemies; // the layout's count, so a dropped or extra enemy shows
};
void PrintTo(const MissionCase& m, std::ostream* os) {
    *os << "Mission" << m.number;
}

class MissionTest : public test::WorldFixture, public ::testing::WithParamInterface<MissionCase> {
protected:
    MissionTest() { world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR); }

    void loadMission(int n) {
        world.store().setString("Level", std::to_string(n));
        const std::string mission = "Mission" + std::to_string(n);
        load(test::missionArena(n));
        root = world.find(mission);
        ASSERT_NE(root, nullptr);
        counter = root->getComponent<level>();
        ASSERT_NE(counter, nullptr);
        step();
        J3::h = J3::b = J3::m = false; // no refill offers pausing the fight
    }

    static bool counts(const SceneObject& o) {
        return o.getComponent<SentryGun>() || o.getComponent<SentryGunForMechHeavy>() ||
               o.getComponent<SentryGunForMechSimple>() || o.getComponent<EyeBot>() ||
               o.getComponent<EyeBot1>() || o.getComponent<EyeBot2>();
    }
    std::vector<Handle<SceneObject>> enemies() const {
        std::vector<Handle<SceneObject>> out;
        for (SceneObject* o : world.allObjects())
            if (counts(*o)) out.emplace_back(o);
        return out;
    }
    static bool listed(const SceneObject* enemy) {
        return std::any_of(J3::enemys.begin(), J3::enemys.end(),
                           [&](const Handle<SceneObject>& e) { return e.get() == enemy; });
    }

    // The robot steps up below and in front of the enemy, the camera behind it looking at it.
    void approach(SceneObject& enemy) {
        const Vec3 at = enemy.transform().position();
        SceneObject* robot = world.find("J3");
        robot->transform().setPosition(Vec3(at.x, 0, at.z - 7));
        SceneObject* eye = world.find("Eye");
        eye->transform().setPosition(Vec3(at.x, 4, at.z - 14));
        eye->transform().lookAt(at);
    }

    // A real hit: a homing missile where the missile's receivers reach, the robot's rifle bullets
    // otherwise. Launched close, so the enemy's own shots in the air rarely meet it first.
    void attack(SceneObject& enemy) {
        const Vec3 at = enemy.transform().position();
        const Vec3 from = Vec3(at.x, at.y, at.z - 1.8f);
        const Quat toward = math::lookRotation(at - from);
        if (enemy.getComponent<SentryGun>()) {
            SceneObject* shot = world.spawn({"templates/level/playerBullet"}, from, toward);
            ASSERT_NE(shot, nullptr);
            shot->setTag("bullet");
            shot->getComponent<playerBullet>()->theTarget = &enemy;
            return;
        }
        SceneObject* missile = world.spawn({"templates/level/missile"}, from, toward);
        ASSERT_NE(missile, nullptr);
        missile->getComponent<Missle>()->theTarget = &enemy;
    }

    SceneObject* root = nullptr;
    level* counter = nullptr;
};

TEST_P(MissionTest, EveryCountingEnemyIsTargetableAndDiesOnceAndTheLastCompletesTheLevel) {
    const MissionCase m = GetParam();
    loadMission(m.number);
    if (HasFatalFailure()) return;

    auto all = enemies();
    ASSERT_EQ(static_cast<int>(all.size()), m.enemies);
    EXPECT_EQ(counter->totalEnmey, m.enemies) << "totalEnmey must be what can be destroyed";
    for (const auto& e : all)
        EXPECT_TRUE(e.get()->transform().isChildOf(root->transform())) << e.get()->path();

    int killed = 0;
    for (const auto& handle : all) {
        SceneObject* enemy = handle.get();
        if (!enemy) {
            ADD_FAILURE() << "an enemy died before it was attacked";
            continue;
        }
        const std::string path = enemy->path();
        SCOPED_TRACE(path);
        approach(*enemy);
        EXPECT_TRUE(stepUntil([&] { return listed(enemy); }, 120)) << "never joined the target list";

        EXPECT_FALSE(world.find("Success")) << "completed before the last enemy";
        int shots = 0;
        const bool died = stepUntil(
            [&] {
                if (!handle.get()) return true;
                if (world.time().frameCount() % 6 == 0 && shots++ < 60) attack(*enemy);
                return false;
            },
            1200);
        ASSERT_TRUE(died) << "still standing after " << shots << " shots";
        step(2);
        ++killed;
        EXPECT_EQ(level::enemycount, static_cast<float>(killed)) << "counted more or less than once";
        EXPECT_FALSE(listed(enemy));
    }

    step(2);
    EXPECT_EQ(level::enemycount, static_cast<float>(m.enemies));
    EXPECT_TRUE(world.find("Success")) << "the success panel is shown";
    EXPECT_EQ(world.store().getString("Level" + std::to_string(m.number + 1)), "unlocked");
    EXPECT_EQ(world.time().timeScale(), 0);
    EXPECT_FALSE(counter->a) << "completion ran and is disarmed";
}

INSTANTIATE_TEST_SUITE_P(Missions, MissionTest,
                         ::testing::Values(MissionCase{1, 3}, MissionCase{2, 5}, MissionCase{3, 6},
                                           MissionCase{4, 7}, MissionCase{5, 10}),
                         [](const auto& info) { return "Mission" + std::to_string(info.param.number); });

} // namespace
} // namespace ip
