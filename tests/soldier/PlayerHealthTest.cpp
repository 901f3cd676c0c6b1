// The soldier's health: hits from either side and the immunity of the hit reaction, what the
// reaction cancels, death with the rag doll lying where the soldier fell, and bandages: the heal
// applied at 53 % of its animation, capped, refused, and cancelled by a hit.
#include "soldier/SoldierFixture.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "soldier/WeaponConfig.h"

#include <cmath>
#include <functional>

namespace ip {
namespace {

class PlayerHealthTest : public test::SoldierFixture {
protected:
    // A hit with the shot's direction (zero: no ray, as explosions and blades deliver), sent to the
    // soldier as the weapons do: to the struck object and up through its parents.
    void hit(float damage, Vec3 direction = Vec3(0), SceneObject* struck = nullptr) {
        VESK_Damage d;
        d.Damage = damage;
        if (direction != Vec3(0)) d.ray = Ray{Vec3(0, 1, 0), direction};
        (struck ? struck : soldier)->sendMessageUpwards("ReceiveDamage", d);
    }
    void giveBandages(int n) {
        inventory->AddItem("Bandage", 1, VESK_Object::Type::Bandage, "", n, {}, true);
    }
    int bandages() const {
        const VESK_InventoryItem* b = inventory->GetIInventoryItemByType(VESK_Object::Type::Bandage, 0);
        return b ? b->Qtd : 0;
    }
    void press(Key key) {
        script().key(0, key, true).key(1, key, false);
        step(2);
    }
    bool healPlays() const { return anim->currentStateTag(2) == Animator::hashOf("Heal"); }
};

TEST_F(PlayerHealthTest, AHitPlaysTheReactionOfItsSideAndTheReactionIgnoresFurtherHits) {
    struct Case {
        const char* name;
        Vec3 direction;   // of the shot, in the world; the soldier faces +z
        int side;         // 0: either
        const char* bone; // where the hit lands ("": the soldier's own object)
    };
    const Case cases[] = {
        {"shot in the face", {0, 0, -1}, 1, ""},
        {"shot in the back", {0, 0, 1}, -1, ""},
        {"its own grenade, on a leg", {0, 0, 0}, 0, "LeftShin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        settle();
        hit(20, c.direction, *c.bone ? &anim->bone(c.bone)->object() : nullptr);
        EXPECT_FLOAT_EQ(pc->Health, 80);
        EXPECT_TRUE(anim->boolOf("GetHit"));
        const int side = anim->intOf("HitSide");
        if (c.side != 0)
            EXPECT_EQ(side, c.side);
        else
            EXPECT_TRUE(side == 1 || side == -1);
        ASSERT_TRUE(stepUntil([&] { return tag0Is("Hit"); }, 30)) << state0();
        EXPECT_EQ(state0(), side == 1 ? "HitFront" : "HitBack");

        hit(20, c.direction);
        EXPECT_FLOAT_EQ(pc->Health, 80) << "immune while the reaction plays";
        step();
        EXPECT_FALSE(anim->boolOf("GetHit")) << "lowered during the reaction";
        ASSERT_TRUE(stepUntil([&] { return !tag0Is("Hit"); }, 120)) << state0();
        hit(20, c.direction);
        EXPECT_FLOAT_EQ(pc->Health, 60) << "hurt again once it is over";
    }
}

// The blow knocks the soldier out of cover and gives the body back to the camera.
TEST_F(PlayerHealthTest, AHitEndsCover) {
    open({10, 0, 2.4f});
    settle();
    press(Key::X);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Cover"); }, 120)) << state0();
    ASSERT_FALSE(pc->processCharRotation);
    hit(10, {0, 0, -1});
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Hit"); }, 30)) << state0();
    step();
    EXPECT_FALSE(pc->IsInCover);
    EXPECT_FALSE(anim->boolOf("InCover"));
    EXPECT_FALSE(anim->boolOf("StartCover"));
    EXPECT_TRUE(pc->processCharRotation);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Locomotion"); }, 120)) << state0();
}

// A hit in the middle of a slide, a vault or a fall: the move finishes (or the stagger waits for
// it), the collider stands again and the soldier can act again afterwards.
TEST_F(PlayerHealthTest, AHitMidMoveNeverLeavesTheSoldierStuck) {
    struct Case {
        const char* name;
        Vec3 start;
        std::function<void()> begin; // until the move plays
        const char* tag;
    };
    const Case cases[] = {
        {"slide", Vec3(0),
         [&] {
             hold(Key::LeftShift);
             hold(Key::W);
             ASSERT_TRUE(stepUntil([&] { return pc->CurrentSpeed >= 1.3f; }, 600));
             press(Key::Space);
         },
         "Slide"},
        {"vault", {-16, 0, 2.4f}, [&] { press(Key::E); }, "Jump"},
        {"fall", {0, 2.5f, -17}, [&] { hold(Key::W); }, "Fall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.start);
        settle();
        c.begin();
        ASSERT_TRUE(stepUntil([&] { return tag0Is(c.tag) && anim->currentStateTime(0) > 0.2f; }, 300))
            << state0();
        release(Key::W);
        release(Key::LeftShift);
        hit(10, {0, 0, -1});
        EXPECT_FLOAT_EQ(pc->Health, 90);
        EXPECT_TRUE(stepUntil([&] { return tag0Is("Hit"); }, 240)) << "the stagger still plays: " << state0();
        ASSERT_TRUE(stepUntil([&] { return pc->canInteract() && tag0Is("Locomotion"); }, 600)) << state0();
        EXPECT_FALSE(pc->isSliding);
        EXPECT_FALSE(pc->isPassingOver);
        EXPECT_FALSE(pc->wasFalling);
        EXPECT_FLOAT_EQ(soldier->getComponent<CapsuleCollider>()->height(), 1.8f);
    }
}

// Lethal damage raises the reaction and replaces the body at once; damage to a soldier already at
// 0 kills it without one. Either way the rag doll takes the body's pose, the camera lets go, and
// the doll comes to lie where the soldier stood.
TEST_F(PlayerHealthTest, DeathLeavesARagDollPosedLikeTheBody) {
    struct Case {
        const char* name;
        float health;
        bool reaction;
    };
    const Case cases[] = {{"lethal damage", 15, true}, {"already at 0", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({3, 0, -4});
        settle();
        hold(Key::W);
        step(40); // die on the move, mid-stride
        pc->Health = c.health;
        const Vec3 at = soldier->transform().position();
        const Vec3 head = anim->bone("Head")->position();
        const Quat forearm = anim->bone("LeftForearm")->rotation();
        hit(25, {0, 0, -1});
        EXPECT_EQ(anim->boolOf("GetHit"), c.reaction);
        EXPECT_TRUE(pc->IsDead);
        EXPECT_FALSE(soldier->activeSelf()) << "replaced at once";
        EXPECT_FALSE(cam->CanControll);
        EXPECT_EQ(world.input().cursorLock(), CursorLock::None);

        SceneObject* doll = world.find("RagDoll");
        ASSERT_NE(doll, nullptr);
        auto* dollHead = doll->transform().find("root/Hips/Spine/Chest/Neck/Head");
        ASSERT_NE(dollHead, nullptr);
        EXPECT_LT(math::distance(dollHead->position(), head), 1e-3f);
        auto* dollForearm =
            doll->transform().find("root/Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftForearm");
        ASSERT_NE(dollForearm, nullptr);
        EXPECT_GT(std::abs(glm::dot(dollForearm->rotation(), forearm)), 0.9999f);

        VESK_Damage again;
        again.Damage = 25;
        pc->ReceiveDamage(again);
        int dolls = 0;
        for (SceneObject* o : world.allObjects())
            dolls += o->name() == "RagDoll";
        EXPECT_EQ(dolls, 1) << "one death";
        step(180);
        Transform* hips = doll->transform().find("root/Hips");
        ASSERT_NE(hips, nullptr);
        const Vec3 lying = hips->position();
        EXPECT_LT(lying.y, 0.5f) << "on the ground";
        EXPECT_LT(std::hypot(lying.x - at.x, lying.z - at.z), 1.5f) << "where the soldier fell";
    }
}

TEST_F(PlayerHealthTest, ABandageGivesBackHalfTheMaximumAtFiftyThreePercentOfTheHeal) {
    struct Case {
        float from, to;
    };
    for (const Case c : {Case{30, 80}, Case{70, 100}}) {
        SCOPED_TRACE(c.from);
        open();
        settle();
        giveBandages(2);
        pc->Health = c.from;
        press(Key::G);
        EXPECT_TRUE(pc->wasHealing);
        EXPECT_FALSE(pc->canInteract());
        EXPECT_EQ(anim->intOf("Weapon"), 0);
        ASSERT_TRUE(stepUntil([&] { return healPlays(); }, 30));
        step();
        EXPECT_FALSE(pc->IsHealing) << "the request ends once the heal plays";
        ASSERT_TRUE(stepUntil([&] { return anim->currentStateTime(2) > 0.5f; }, 180));
        EXPECT_FLOAT_EQ(pc->Health, c.from) << "not before 53 %";
        ASSERT_TRUE(stepUntil([&] { return pc->Health != c.from; }, 30));
        EXPECT_GT(anim->currentStateTime(2), 0.53f);
        EXPECT_FLOAT_EQ(pc->Health, c.to);
        EXPECT_EQ(bandages(), 1);
        EXPECT_FALSE(pc->wasHealing);
        step(120);
        EXPECT_FLOAT_EQ(pc->Health, c.to) << "one bandage per heal";
        EXPECT_TRUE(pc->canInteract());
    }
}

// A second G while a heal is pending does nothing; once it is applied a new one is possible.
TEST_F(PlayerHealthTest, OneHealAtATime) {
    open();
    settle();
    giveBandages(3);
    pc->Health = 10;
    press(Key::G);
    pc->Heal(); // the inventory's use button, while the heal is pending
    step(10);
    press(Key::G);
    ASSERT_TRUE(stepUntil([&] { return !pc->wasHealing; }, 240));
    EXPECT_FLOAT_EQ(pc->Health, 60);
    EXPECT_EQ(bandages(), 2);
    ASSERT_TRUE(stepUntil([&] { return pc->canInteract(); }, 120));
    press(Key::G);
    EXPECT_TRUE(pc->wasHealing);
    ASSERT_TRUE(stepUntil([&] { return !pc->wasHealing; }, 240));
    EXPECT_FLOAT_EQ(pc->Health, 100);
    EXPECT_EQ(bandages(), 1);
}

TEST_F(PlayerHealthTest, AHealIsRefusedAtFullHealthAndWithoutABandage) {
    struct Case {
        const char* name;
        float health;
        int bandages; // -1: a stack used up
    };
    const Case cases[] = {{"full health", 100, 1}, {"no bandage", 50, 0}, {"used-up stack", 50, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        settle();
        if (c.bandages > 0) giveBandages(c.bandages);
        if (c.bandages < 0) {
            giveBandages(1);
            inventory->UseItem("Bandage", 1, VESK_Object::Type::Bandage, -1);
        }
        pc->Health = c.health;
        press(Key::G);
        EXPECT_FALSE(pc->IsHealing);
        EXPECT_FALSE(pc->wasHealing);
        EXPECT_TRUE(pc->canInteract());
        step(30);
        EXPECT_FALSE(healPlays());
        EXPECT_FLOAT_EQ(pc->Health, c.health);
    }
}

// Hit before 53 % of the heal: no health comes back and the bandage is kept.
TEST_F(PlayerHealthTest, AHitDuringTheHealCancelsItAndKeepsTheBandage) {
    open();
    settle();
    giveBandages(1);
    pc->Health = 40;
    press(Key::G);
    ASSERT_TRUE(stepUntil([&] { return healPlays() && anim->currentStateTime(2) > 0.3f; }, 180));
    hit(10, {0, 0, -1});
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Hit"); }, 30)) << state0();
    step();
    EXPECT_FALSE(pc->wasHealing);
    ASSERT_TRUE(stepUntil([&] { return !healPlays(); }, 240));
    EXPECT_FLOAT_EQ(pc->Health, 30);
    EXPECT_EQ(bandages(), 1);
}

} // namespace
} // namespace ip
