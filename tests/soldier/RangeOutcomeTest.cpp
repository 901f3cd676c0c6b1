// The range's end of a round on the shipped scene, through the real pieces: zombies struck down by
// "ReceiveDamage" messages clear the range and its panel tells the time and the hits; the soldier
// struck down leaves its rag doll and, a moment later, the "you died" panel. Either panel's button
// loads the range again.
#include "RangeFixture.h"

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Graphics.h"
#include "range/RangeOutcome.h"
#include "soldier/WeaponConfig.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ip {
namespace {

class RangeOutcomeTest : public test::RangeFixture {
protected:
    RangeOutcome* outcome() {
        SceneObject* ui = world.find("RangeUI");
        return ui ? ui->getComponent<RangeOutcome>() : nullptr;
    }
    std::string text(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    bool shown(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        return o && o->activeInHierarchy();
    }
    std::vector<VESK_AI_ZombieBehaviour*> zombies() {
        return world.findObjectsOfType<VESK_AI_ZombieBehaviour>();
    }
    // After Restart: the scene came back, fresh.
    void expectReloaded() {
        step(2);
        RangeOutcome* fresh = outcome();
        ASSERT_NE(fresh, nullptr);
        EXPECT_FALSE(fresh->Cleared);
        EXPECT_FALSE(fresh->Died);
        EXPECT_EQ(fresh->ZombiesDown, 0);
        EXPECT_EQ(world.time().timeScale(), 1);
        EXPECT_FALSE(shown("/RangeUI/ClearedPanel"));
        EXPECT_FALSE(shown("/RangeUI/DiedPanel"));
        SceneObject* soldier = world.find("Soldier");
        ASSERT_NE(soldier, nullptr);
        EXPECT_FALSE(soldier->getComponent<VESK_PlayerController>()->IsDead);
        EXPECT_EQ(zombies().size(), 6u);
        for (VESK_AI_ZombieBehaviour* z : zombies())
            EXPECT_FALSE(z->IsDead) << z->object().name();
    }
};

TEST_F(RangeOutcomeTest, EveryZombieDownClearsTheRangeWithTimeAndHitsThenRestartLoadsItAgain) {
    open();
    RangeOutcome* o = outcome();
    ASSERT_NE(o, nullptr);
    const std::vector<VESK_AI_ZombieBehaviour*> all = zombies();
    ASSERT_EQ(all.size(), 6u) << "one, a pair and a group of three";
    EXPECT_EQ(o->ZombieCount, 6);
    step(60);

    // The heavy one blocks a first light blow (a hit all the same), then every zombie takes one
    // blow too many for it.
    SceneObject* heavy = world.find("ZombieGroupA");
    ASSERT_NE(heavy, nullptr);
    strike(*heavy, 20);
    step();
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        strike(all[i]->object(), 500);
        step();
    }
    EXPECT_EQ(o->ZombiesDown, 5);
    EXPECT_FALSE(o->Cleared) << "one still standing";
    strike(all.back()->object(), 500);
    step();
    ASSERT_TRUE(o->Cleared);
    EXPECT_EQ(o->Hits, 7);
    const float taken = o->Elapsed;
    EXPECT_NEAR(taken, 66.0f / 60.0f + 6 * (1.0f / 60.0f), 0.1f);
    char line[64];
    std::snprintf(line, sizeof line, "range: cleared in %.1f s, 7 hits", static_cast<double>(taken));
    EXPECT_TRUE(Log::contains(line)) << Log::lastTexts(3).back();

    // The panel waits for the last one to be seen falling, then stops the range.
    EXPECT_FALSE(shown("/RangeUI/ClearedPanel"));
    step(60);
    EXPECT_FALSE(shown("/RangeUI/ClearedPanel"));
    ASSERT_TRUE(stepUntil([&] { return shown("/RangeUI/ClearedPanel"); }, 60));
    EXPECT_EQ(text("/RangeUI/ClearedPanel/Title"), "RANGE CLEARED");
    EXPECT_EQ(text("/RangeUI/ClearedPanel/Time"), "Time: " + RangeOutcome::clockText(taken));
    EXPECT_EQ(text("/RangeUI/ClearedPanel/Hits"), "Hits on zombies: 7");
    EXPECT_EQ(world.time().timeScale(), 0);
    EXPECT_FALSE(shown("/RangeUI/DiedPanel"));

    tapElement(world.objectAtPath("/RangeUI/ClearedPanel/Restart"), "the restart button");
    expectReloaded();
}

TEST_F(RangeOutcomeTest, TheSoldierStruckDownLeavesItsRagDollThenTheDiedPanelWhoseButtonRestarts) {
    open();
    step(30);
    strike(pc->object(), 100);
    step();
    RangeOutcome* o = outcome();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(pc->IsDead);
    EXPECT_TRUE(o->Died);
    EXPECT_FALSE(o->Cleared);
    EXPECT_NE(world.find("RagDoll"), nullptr) << "the health code's rag doll";
    EXPECT_TRUE(Log::contains("range: soldier died")) << Log::lastTexts(3).back();

    EXPECT_FALSE(shown("/RangeUI/DiedPanel")) << "the fall is seen first";
    step(120);
    EXPECT_FALSE(shown("/RangeUI/DiedPanel"));
    ASSERT_TRUE(stepUntil([&] { return shown("/RangeUI/DiedPanel"); }, 60));
    EXPECT_EQ(text("/RangeUI/DiedPanel/Title"), "YOU DIED");
    EXPECT_EQ(text("/RangeUI/DiedPanel/Summary"),
              "0 of 6 zombies down in " + RangeOutcome::clockText(o->Elapsed));
    EXPECT_EQ(world.time().timeScale(), 1) << "the range goes on behind the panel";
    EXPECT_FALSE(shown("/RangeUI/ClearedPanel"));
    // Zombies falling after the soldier change nothing.
    for (VESK_AI_ZombieBehaviour* z : zombies())
        strike(z->object(), 500);
    step(2);
    EXPECT_FALSE(o->Cleared);

    tapElement(world.objectAtPath("/RangeUI/DiedPanel/Restart"), "the restart button");
    expectReloaded();
}

TEST(RangeOutcomeClockTest, ShortTimesInSecondsLongerOnesInMinutes) {
    EXPECT_EQ(RangeOutcome::clockText(0), "0.0 s");
    EXPECT_EQ(RangeOutcome::clockText(59.94f), "59.9 s");
    EXPECT_EQ(RangeOutcome::clockText(83.44f), "1:23.4");
    EXPECT_EQ(RangeOutcome::clockText(61.0f), "1:01.0");
    EXPECT_EQ(RangeOutcome::clockText(59.97f), "1:00.0");
    EXPECT_EQ(RangeOutcome::clockText(-1), "0.0 s");
}

} // namespace
} // namespace ip
