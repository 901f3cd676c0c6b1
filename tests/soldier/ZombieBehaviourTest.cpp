// The zombie's brain on the real navigation agent and animator: noticing by sight and hearing,
// the chase, strikes and their pause, wounds, armour, blocking, screams and death.
#include "soldier/ZombieFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "soldier/AI_Ears.h"

#include <cmath>

namespace ip::test {
namespace {

using Status = VESK_AI_ZombieBehaviour::Status;

class ZombieTest : public ZombieFixture {};

TEST_F(ZombieTest, NoticesWhatItSeesWithinTheFanAndReach) {
    struct Case {
        const char* name;
        Vec3 soldierAt;
        bool noticed;
    };
    const Case cases[] = {{"ten ahead", {0, 0, 10}, true},
                          {"ten ahead, 40 degrees aside", {6.43f, 0, 7.66f}, true},
                          {"ten ahead, 50 degrees aside", {7.66f, 0, 6.43f}, false},
                          {"beyond the rays' reach", {0, 0, 16.5f}, false},
                          {"behind, out of hearing", {0, 0, -8}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.soldierAt);
        step(3);
        EXPECT_EQ(z->SawOrHeardTarget, c.noticed);
        EXPECT_EQ(z->status == Status::Following, c.noticed);
    }
}

TEST_F(ZombieTest, ChasesAtRunSpeedAndKeepsChasingOutOfSight) {
    open({0, 0, 10});
    ASSERT_TRUE(stepUntil([&] { return z->chasing(); }, 5));
    EXPECT_EQ(z->status, Status::Idle) << "noticed this frame, following from the next";
    step();
    EXPECT_EQ(z->status, Status::Following);
    EXPECT_FLOAT_EQ(agent->speed, 3.5f);
    ASSERT_TRUE(agent->destination());
    EXPECT_NEAR(glm::length(*agent->destination() - Vec3(0, 0, 10)), 0, 0.3f);

    // Far off to the side and behind: no ray can see it now, the chase goes on.
    moveSoldier({12, 0, -6});
    step(30);
    EXPECT_FALSE(eyes->Active) << "once it knows, it stops looking";
    EXPECT_EQ(z->status, Status::Following);
    ASSERT_TRUE(agent->destination());
    EXPECT_NEAR(glm::length(*agent->destination() - Vec3(12, 0, -6)), 0, 0.3f);
    EXPECT_NEAR(glm::length(z->believedTargetPosition() - Vec3(12, 0, -6)), 0, 0.01f);
    EXPECT_GT(glm::length(agent->desiredVelocity()), 3.0f);
    EXPECT_GT(z->CurrentSpeed, 3.0f);
    EXPECT_GT(anim->floatOf("Speed"), 1.0f) << "the run blend follows the agent";
}

TEST_F(ZombieTest, HearsTheSoldierBehindIt) {
    open({0, 0, -3});
    step(5);
    const auto* ears = zombieObject->getComponentInChildren<VESK_AI_Ears>();
    ASSERT_TRUE(ears);
    EXPECT_TRUE(ears->HearSteps);
    EXPECT_TRUE(z->chasing());
    EXPECT_EQ(z->status, Status::Following);
}

TEST_F(ZombieTest, StrikesWhenCloseAndFacingThenPausesTenSeconds) {
    open({0, 0, 1.2f});
    int strikes = 0;
    double firstAt = -1, secondAt = -1;
    bool wasAttacking = false;
    for (int i = 0; i < 60 * 22; ++i) {
        step();
        const bool now = tag0("Attack");
        if (now && !wasAttacking) {
            ++strikes;
            (firstAt < 0 ? firstAt : secondAt) = world.time().time();
            if (strikes == 1) {
                EXPECT_NEAR(z->attackPauseLeft(), 10, 0.5f);
            }
        }
        wasAttacking = now;
        if (secondAt >= 0) break;
    }
    ASSERT_GE(strikes, 2);
    EXPECT_GE(secondAt - firstAt, 10.0 - 1e-3);
    EXPECT_LT(secondAt - firstAt, 11.0);
    EXPECT_FALSE(probe->received.empty()) << "the swinging hands reach the soldier";
    for (const VESK_Damage& d : probe->received) {
        EXPECT_FLOAT_EQ(d.Damage, 20);
        EXPECT_FLOAT_EQ(d.Power, 0);
        EXPECT_EQ(d.collider.get(), soldier->getComponent<CapsuleCollider>());
    }
}

TEST_F(ZombieTest, TurnsToFaceASoldierAsideBeforeStriking) {
    // Within reach but 60 degrees aside (dot 0.5): no strike until it has turned.
    open({1.04f, 0, 0.6f});
    ASSERT_TRUE(stepUntil([&] { return z->chasing(); }, 5)) << "heard";
    EXPECT_FALSE(anim->boolOf("Attack"));
    EXPECT_TRUE(stepUntil([&] { return tag0("Attack"); }, 300));
    const Vec3 way = glm::normalize(Vec3(1.04f, 0, 0.6f) - zombieObject->transform().position());
    EXPECT_GT(glm::dot(zombieObject->transform().forward(), way), 0.85f);
}

TEST_F(ZombieTest, WithoutAnAttackTargetItChasesNothingYetStrikes) {
    open({0, 0, 6}, "zombie", /*withTarget=*/false);
    step(20);
    EXPECT_TRUE(z->chasing());
    EXPECT_FALSE(agent->destination());
    EXPECT_NEAR(glm::length(zombieObject->transform().position()), 0, 0.05f) << "it stays";
    moveSoldier({0, 0, 1.1f});
    EXPECT_TRUE(stepUntil([&] { return tag0("Attack"); }, 120));
}

TEST_F(ZombieTest, StrikesOnlyWithinItsReach) {
    // The brain's own reach of 3 (the shipped body's hands ask for less); with no target to walk
    // to, the zombie stays where it is and only the distance decides.
    struct Case {
        float ahead;
        bool strikes;
    };
    for (const Case c : {Case{2.8f, true}, Case{3.3f, false}}) {
        SCOPED_TRACE(c.ahead);
        open({0, 0, c.ahead}, "zombie", /*withTarget=*/false);
        z->AttackDistance = 3;
        EXPECT_EQ(stepUntil([&] { return tag0("Attack"); }, 120), c.strikes);
        EXPECT_TRUE(z->SawOrHeardTarget);
    }
}

// The zombie keeps no watch for the soldier going away: it carries on toward where it last knew it.
TEST_F(ZombieTest, ASoldierGoneAfterBeingNoticedLeavesItWhereItLastKnewIt) {
    open({0, 0, 10});
    ASSERT_TRUE(stepUntil([&] { return z->chasing(); }, 5));
    step(10);
    const Vec3 last = soldier->transform().position();
    world.destroy(*soldier);
    step(120);
    EXPECT_FALSE(z->AttackTarget);
    EXPECT_EQ(z->status, Status::Following);
    EXPECT_NEAR(glm::length(z->believedTargetPosition() - last), 0, 0.01f);
    EXPECT_FALSE(z->IsDead);
}

TEST_F(ZombieTest, WoundedByTheFirstHitImmuneThenKilledByTwoMore) {
    open({0, 0, -30});
    step(2);
    hit(20);
    EXPECT_FLOAT_EQ(z->Life, 40);
    EXPECT_TRUE(z->wounded());
    EXPECT_TRUE(anim->boolOf("GetHit"));
    hit(20);
    hit(20);
    EXPECT_FLOAT_EQ(z->Life, 40) << "a wounded zombie takes no damage";
    EXPECT_EQ(z->damagesReceived(), 1);
    EXPECT_TRUE(stepUntil([&] { return tag0("Wounded"); }, 120));

    stepSeconds(14.5f);
    EXPECT_TRUE(z->wounded()) << "recovering takes 15 seconds";
    ASSERT_TRUE(stepUntil([&] { return !z->wounded(); }, 120));
    EXPECT_TRUE(anim->boolOf("Recovered"));
    hit(20);
    EXPECT_FLOAT_EQ(z->Life, 20);
    EXPECT_FALSE(z->wounded()) << "it is wounded only once";
    EXPECT_FALSE(z->IsDead);
    hit(20);
    EXPECT_TRUE(z->IsDead);
    EXPECT_TRUE(anim->boolOf("Die"));
    EXPECT_FALSE(anim->boolOf("GetHit"));
}

TEST_F(ZombieTest, MetalStopsTheDamageButNotTheReaction) {
    open({0, 0, -30}, "zombie-armoured");
    step(2);
    auto* helmet = world.find("Zombie/Hips/Spine/Chest/Neck/Head/Helmet");
    ASSERT_TRUE(helmet);
    ASSERT_EQ(helmet->tag(), "Metal");
    // A shot in the face meets the helmet before the body.
    const Ray shot{{0, 1.75f, 5}, {0, 0, -1}};
    RaycastHit h;
    ASSERT_TRUE(physics::raycast(world, shot, &h, 10));
    EXPECT_EQ(&h.collider->object(), helmet);
    h.collider->object().sendMessageUpwards("ReceiveDamage", VESK_Damage{h.collider, 20, 0, shot, h});
    EXPECT_FLOAT_EQ(z->Life, 60);
    EXPECT_TRUE(anim->boolOf("GetHit"));
    // The hit came from straight ahead: "Hit_x" (front to back) near 1, "Hit_y" (across) near 0.
    EXPECT_GT(anim->floatOf("Hit_x"), 0.75f);
    EXPECT_LT(std::fabs(anim->floatOf("Hit_y")), 0.35f);
    EXPECT_TRUE(z->wounded()) << "the first message wounds even when the metal took it";
}

TEST_F(ZombieTest, AHeavyZombieBlocksOnceItHasNoticedTheSoldier) {
    open({0, 0, -30}, "zombie-heavy", /*withTarget=*/false); // it stays, so it never gets to strike
    step(2);
    hit(20);
    EXPECT_FLOAT_EQ(z->Life, 140);
    EXPECT_FALSE(z->wounded());
    EXPECT_FALSE(anim->boolOf("Block")) << "not before it knows the soldier";
    stepSeconds(3); // the hit reaction makes it scream and chase
    ASSERT_TRUE(z->SawOrHeardTarget);
    hit(20, nullptr, Vec3(-1, 0, 0)); // from its right
    EXPECT_FLOAT_EQ(z->Life, 120);
    const Vec3 right = zombieObject->transform().right();
    EXPECT_NEAR(anim->floatOf("Hit_y"), right.x, 0.35f) << "across its own frame";
    EXPECT_TRUE(anim->boolOf("Block"));
    EXPECT_TRUE(stepUntil([&] { return anim->currentStateTag(1) == Animator::hashOf("Block"); }, 60));
    stepSeconds(9.5f);
    EXPECT_TRUE(anim->boolOf("Block"));
    stepSeconds(1);
    EXPECT_FALSE(anim->boolOf("Block")) << "the arms come down after 10 seconds";
}

TEST_F(ZombieTest, AFirstHitBeforeNoticingMakesItScreamAndChase) {
    open({0, 0, -30});
    step(2);
    ASSERT_FALSE(z->chasing());
    hit(20);
    ASSERT_TRUE(stepUntil([&] { return z->chasing(); }, 30)) << "the hit reaction sets it off";
    EXPECT_EQ(z->status, Status::Following);
    EXPECT_TRUE(z->SawOrHeardTarget);
    EXPECT_TRUE(anim->boolOf("Scream"));
    // Wounded by that hit, it screams once it is back on its feet.
    ASSERT_TRUE(stepUntil([&] { return tag0("Scream"); }, 60 * 17));
    step();
    EXPECT_FALSE(z->wounded());
    EXPECT_TRUE(z->hasScreamed());
}

TEST_F(ZombieTest, HitReactionsScreamAtRandomAtMostOnce) {
    // A zombie that knows the soldier already: only the random draw can make it scream.
    int screamers = 0;
    const int zombies = 12;
    for (int seed = 1; seed <= zombies; ++seed) {
        open({0, 0, 1.2f}, "zombie-heavy");
        world.random().seed(static_cast<std::uint32_t>(seed));
        z->Life = 100000;
        z->idleTimeAfterAttack = 1000; // keeps it from striking the whole time
        ASSERT_TRUE(stepUntil([&] { return z->SawOrHeardTarget; }, 10));
        int screams = 0;
        bool was = false;
        for (int hits = 0; hits < 12; ++hits) {
            hit(1);
            for (int i = 0; i < 150; ++i) {
                step();
                const bool now = tag0("Scream");
                if (now && !was) ++screams;
                was = now;
            }
        }
        EXPECT_LE(screams, 1);
        EXPECT_EQ(screams == 1, z->hasScreamed());
        screamers += screams;
    }
    // Three chances in nine per reaction: over 12 reactions nearly every zombie screams once.
    EXPECT_GE(screamers, zombies - 2);
}

TEST_F(ZombieTest, ADeadZombieLetsShotsThroughAndGoesAway) {
    open({0, 0, -30});
    step(2);
    const Ray shot{{0, 1, -5}, {0, 0, 1}};
    RaycastHit h;
    ASSERT_TRUE(physics::raycast(world, shot, &h, 10));
    EXPECT_EQ(&h.collider->object(), zombieObject);
    z->Life = 10;
    z->IsDead = false;
    hit(20);
    ASSERT_TRUE(z->IsDead);
    EXPECT_TRUE(zombieObject->getComponent<RigidBody>()->isKinematic());
    step(2);
    EXPECT_FALSE(physics::raycast(world, shot, &h, 10) && &h.collider->object() == zombieObject);
    EXPECT_TRUE(stepUntil([&] { return tag0("Die"); }, 60));
    step();
    EXPECT_FALSE(anim->boolOf("Die")) << "lowered once the collapse plays";
    EXPECT_FALSE(eyes->Active);
    Handle<SceneObject> gone = zombieObject;
    stepSeconds(12.5f);
    EXPECT_TRUE(gone);
    stepSeconds(1);
    EXPECT_FALSE(gone) << "removed 13 seconds after death";
}

TEST_F(ZombieTest, WalksAroundAWallToReachTheSoldier) {
    // The wall hides the soldier; a first hit sets the heavy zombie off after it.
    open({0, 0, 9}, "zombie-heavy", true,
         R"({"name": "Wall", "transform": {"position": [0, 1.25, 4]},
             "components": [{"type": "BoxCollider", "size": [8, 2.5, 0.4]}]},)");
    step(3);
    ASSERT_FALSE(z->chasing()) << "the wall hides the soldier";
    hit(1);
    float widest = 0;
    bool reached = stepUntil(
        [&] {
            const Vec3 p = zombieObject->transform().position();
            widest = std::max(widest, std::fabs(p.x));
            if (std::fabs(p.z - 4) < 0.4f) {
                EXPECT_GT(std::fabs(p.x), 4.0f) << "never through the wall";
            }
            return glm::length(p - Vec3(0, 0, 9)) < 1.6f;
        },
        60 * 25);
    EXPECT_TRUE(reached);
    EXPECT_GT(widest, 4.0f);
}

} // namespace
} // namespace ip::test
