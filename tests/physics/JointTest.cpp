// Joints and rag dolls: hinge, cone and fixed joints with their limits, breaking, and lifetime with
// their bodies; the rag-doll template falling, settling and taking over a character's motion.
#include "support/WorldFixture.h"

#include "engine/core/Log.h"
#include "engine/core/TemplateRef.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RagDoll.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>

using namespace ip;

namespace {

// Builds small scenes of joined balls and spawned rag dolls, steps the world, and checks angles,
// speeds and positions against limits with a margin for the solver. A joint sits on one body's
// object and ties it to a connected body, or to the world when none is set; the tests set it up
// first, step, and only then read its angles or whether it holds. The rag-doll fixture adds loaded
// content and a floor, reaches the simulated bodies through parts(), and walks the whole hierarchy
// for bones and joint limits.
class Joints : public test::WorldFixture {
protected:
    SceneObject& ball(const std::string& name, Vec3 at, float mass = 1) {
        SceneObject& o = make(name);
        o.transform().setPosition(at);
        o.addComponent<SphereCollider>().setRadius(0.2f);
        o.addComponent<RigidBody>().setMass(mass);
        return o;
    }
    // Linear speed only, so a part spinning in place counts as still. An empty list gives 0.
    static float maxSpeed(const std::vector<RigidBody*>& bodies) {
        float m = 0;
        for (RigidBody* b : bodies)
            m = std::max(m, glm::length(b->velocity()));
        return m;
    }
};

TEST_F(Joints, AHingeToTheWorldSwingsAboutItsAxisWithinItsLimits) {
    SceneObject& arm = ball("Arm", {0, 5, 1});
    auto& hinge = arm.addComponent<HingeJoint>();
    hinge.anchor = {0, 0, -1}; // the pivot is one unit behind the ball, at (0, 5, 0)
    hinge.axis = {1, 0, 0};
    hinge.minAngle = -30;
    hinge.maxAngle = 45;
    // Both start at the hinge's starting angle of 0, so a side the arm never swings to stays at 0
    // and passes its check.
    float lowest = 0, highest = 0;
    for (int i = 0; i < 180; ++i) {
        step();
        lowest = std::min(lowest, hinge.angle());
        highest = std::max(highest, hinge.angle());
        // The arm's length is checked on every step, because a pivot that drifts and recovers
        // would not show in the final position.
        EXPECT_NEAR(glm::length(arm.transform().position() - Vec3(0, 5, 0)), 1.0f, 0.03f);
        EXPECT_NEAR(arm.transform().position().x, 0.0f, 1e-3f) << "only about the x axis";
    }
    // The angle bounds below mean nothing if the joint let go. Without a limit the ball would
    // swing on towards hanging straight down, 90 degrees from its start, so a peak near 45 shows
    // the limit at work.
    ASSERT_TRUE(hinge.isHolding());
    // Gravity swings the ball down, a turn of +x in the right-hand sense, to the upper limit.
    EXPECT_GT(highest, 40.0f);
    EXPECT_LT(highest, 48.0f);
    EXPECT_GT(lowest, -33.0f);
}

TEST_F(Joints, AConeJointHoldsTheBallWithinItsSwingAndTwist) {
    SceneObject& top = make("Top");
    top.transform().setPosition({0, 6, 0});
    top.addComponent<BoxCollider>();
    auto& anchorBody = top.addComponent<RigidBody>();
    // Kinematic, so gravity and the bob's pull leave the upper end where it is.
    anchorBody.setKinematic(true);
    SceneObject& bob = ball("Bob", {0, 5, 0});
    auto& cone = bob.addComponent<ConeJoint>();
    cone.setConnectedBody(&anchorBody);
    // The pivot is at (0, 5.5, 0), halfway between the two bodies, which makes the bob a pendulum
    // half a unit long.
    cone.anchor = {0, 0.5f, 0};
    cone.axis = {0, -1, 0};
    cone.swingLimits = {30, 30};
    cone.minTwist = -10;
    cone.maxTwist = 20;
    step(2);
    // The push is about 4.3 units a second, enough to lift the bob roughly 0.9 units. A swing of
    // 30 degrees lifts it only 0.5 x (1 - cos 30), about 0.07, so the limit has to stop it rather
    // than gravity.
    bob.getComponent<RigidBody>()->setVelocity({4, 0, 1.5f});
    bob.getComponent<RigidBody>()->setAngularVelocity({0, 6, 0});
    float swing = 0, twistLow = 0, twistHigh = 0;
    for (int i = 0; i < 120; ++i) {
        step();
        swing = std::max(swing, cone.swingAngle());
        twistLow = std::min(twistLow, cone.twistAngle());
        twistHigh = std::max(twistHigh, cone.twistAngle());
    }
    // Limits give a few degrees under a hard swing, as the solver pushes back over a few steps.
    EXPECT_GT(swing, 20.0f);
    EXPECT_LT(swing, 37.0f);
    EXPECT_GT(twistHigh, 15.0f);
    EXPECT_LT(twistHigh, 24.0f);
    EXPECT_GT(twistLow, -14.0f);
}

TEST_F(Joints, AFixedJointCarriesItsBodyAlongAndBreaksPastItsForce) {
    SceneObject& a = ball("A", {0, 5, 0}, 1);
    SceneObject& b = ball("B", {1, 5, 0}, 1);
    auto& fixed = b.addComponent<FixedJoint>();
    fixed.setConnectedBody(a.getComponent<RigidBody>());
    step(30);
    EXPECT_NEAR(glm::length(b.transform().position() - a.transform().position()), 1.0f, 0.01f);
    EXPECT_LT(a.transform().position().y, 4.5f) << "they fall together";

    // A heavy load hung from the world on a weak joint tears it off.
    SceneObject& load = ball("Load", {5, 5, 0}, 10);
    // No connected body is set, so this joint holds the load to the world.
    auto& weak = load.addComponent<FixedJoint>();
    weak.breakForce = 50; // gravity pulls with about 98
    step(5);
    EXPECT_TRUE(weak.isBroken());
    // Not holding is wider than broken: a joint on an inactive object does not hold either, as the
    // next test shows.
    EXPECT_FALSE(weak.isHolding());
    step(30);
    EXPECT_LT(load.transform().position().y, 4.5f);
    EXPECT_TRUE(Log::contains("FixedJoint broke"));
}

TEST_F(Joints, AJointGoesWithEitherBodyAndComesBackWithItsObject) {
    SceneObject& a = ball("A", {0, 5, 0});
    a.getComponent<RigidBody>()->setKinematic(true);
    SceneObject& b = ball("B", {0, 4, 0});
    auto& hinge = b.addComponent<HingeJoint>();
    hinge.setConnectedBody(a.getComponent<RigidBody>());
    // The pivot is (0, 5, 0), the centre of the kinematic body A, so B hangs one unit below it.
    hinge.anchor = {0, 1, 0};
    step(3);
    ASSERT_TRUE(hinge.isHolding());
    b.setActive(false);
    step(3);
    EXPECT_FALSE(hinge.isHolding());
    b.setActive(true);
    step(3);
    EXPECT_TRUE(hinge.isHolding());
    // Taken after the joint has come back, as the height for both later checks: B stays near it
    // while hanging and drops at least half a unit below it once A is gone.
    float y = b.transform().position().y;
    step(30);
    EXPECT_NEAR(b.transform().position().y, y, 0.05f) << "still hanging";

    // The connected body destroyed: the joint lets go for good, with no constraint left behind.
    world.destroy(a);
    step(3);
    // The hinge belongs to B, so it can still be asked after A is destroyed.
    EXPECT_FALSE(hinge.isHolding());
    step(30);
    EXPECT_LT(b.transform().position().y, y - 0.5f) << "it falls";
    // No expectation follows: the steps only have to run through with both ends of the former
    // joint gone.
    world.destroy(b);
    step(3);
}

// The rag-doll template on a floor.
class RagDolls : public Joints {
protected:
    RagDolls() {
        // The range over the real content, whose rag-doll template it spawns.
        range.copyFrom(IRONPULSE_CONTENT_DIR);
        // Both copies go into the one range directory before loadBuild reads it.
        range.copyFrom(IRONPULSE_TEST_DATA "/navtest");
        std::string error;
        // An EXPECT, because gtest's fatal assertions return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(world.scenes().loadBuild(range.path(), error)) << error;
        SceneObject& floor = make("Floor");
        // The box is one unit high and centred at -0.5, so its top face is at y = 0 and heights in
        // the tests below are heights above the floor.
        floor.transform().setPosition({0, -0.5f, 0});
        floor.addComponent<BoxCollider>().setSize({40, 1, 40});
    }
    SceneObject& spawnRagDoll(Vec3 at, Quat rotation = Quat(1, 0, 0, 0)) {
        SceneObject* o = world.spawn(TemplateRef{"templates/characters/ragdoll"}, at, rotation);
        EXPECT_NE(o, nullptr);
        return *o;
    }
    static std::vector<Transform*> bones(SceneObject& root) {
        std::vector<Transform*> out;
        // Depth first, each parent before its children, with the root included. It is a
        // std::function because the lambda has to call itself by name.
        std::function<void(Transform&)> walk = [&](Transform& t) {
            out.push_back(&t);
            for (Transform* c : t.children())
                walk(*c);
        };
        walk(root.transform());
        return out;
    }
    // The tolerance is in degrees and widens both ends of each range. A joint that has let go
    // fails too, whatever its angle.
    static void expectWithinLimits(SceneObject& root, float tolerance) {
        for (auto* h : root.getComponentsInChildren<HingeJoint>()) {
            EXPECT_TRUE(h->isHolding()) << h->object().name();
            EXPECT_GE(h->angle(), h->minAngle - tolerance) << h->object().name();
            EXPECT_LE(h->angle(), h->maxAngle + tolerance) << h->object().name();
        }
        for (auto* c : root.getComponentsInChildren<ConeJoint>()) {
            EXPECT_TRUE(c->isHolding()) << c->object().name();
            // swingAngle() is one angle for both swing directions, so it is held against the wider
            // of the two limits.
            EXPECT_LE(c->swingAngle(), std::max(c->swingLimits.x, c->swingLimits.y) + tolerance)
                << c->object().name();
            EXPECT_GE(c->twistAngle(), c->minTwist - tolerance) << c->object().name();
            EXPECT_LE(c->twistAngle(), c->maxTwist + tolerance) << c->object().name();
        }
    }

    test::ContentDir range;
};

TEST_F(RagDolls, TheTemplateHasABodyPerMajorBoneAndWeighsAboutSeventy) {
    SceneObject& doll = spawnRagDoll({0, 0, 0});
    auto* rag = doll.getComponent<RagDoll>();
    ASSERT_NE(rag, nullptr);
    float mass = 0;
    std::vector<std::string> names;
    for (RigidBody* b : rag->parts()) {
        mass += b->mass();
        names.push_back(b->object().name());
    }
    EXPECT_NEAR(mass, 70.0f, 2.0f);
    // A superset match, so the template may have bodies on further bones without failing here.
    EXPECT_THAT(names, ::testing::IsSupersetOf({"Hips", "Chest", "Head", "LeftUpperArm", "RightUpperArm",
                                                "LeftForearm", "RightForearm", "LeftThigh", "RightThigh",
                                                "LeftShin", "RightShin"}));
    Transform* head = doll.transform().find("root/Hips/Spine/Chest/Neck/Head");
    ASSERT_NE(head, nullptr);
    // The doll stands at y = 0, so the head bone has to be between 1.52 and 1.72 high; 0.18 is
    // added for what is above it.
    EXPECT_NEAR(head->position().y + 0.18f, 1.8f, 0.1f) << "about 1.8 tall";
}

TEST_F(RagDolls, DroppedFromTwoUnitsItSettlesWithinThreeSecondsAboveTheFloorAndWithinItsLimits) {
    SceneObject& doll = spawnRagDoll({0, 2, 0}, math::fromEuler({0, 30, 0}));
    std::vector<RigidBody*> parts = doll.getComponent<RagDoll>()->parts();
    float fastest = 0;
    for (int i = 0; i < 180; ++i) {
        // The step length is given outright, so 180 steps are exactly the three seconds of the
        // test's name.
        step(1, 1.0f / 60);
        fastest = std::max(fastest, maxSpeed(parts));
        // Goes over every bone, not just those with bodies, after every step, and stops at the
        // first one below the floor.
        for (Transform* t : bones(doll))
            ASSERT_GT(t->position().y, -0.05f) << t->object().name() << " went through the floor";
    }
    // Falling 2 units gives about 6.3 units a second. Parts that start higher can fall further, so
    // the bound leaves room for them.
    EXPECT_LT(fastest, 9.0f) << "a 2-unit drop, not an explosion";
    EXPECT_LT(maxSpeed(parts), 0.15f) << "still moving after 3 s";
    expectWithinLimits(doll, 4.0f);
    // Settled means still: no jitter over the next second.
    std::vector<Vec3> at;
    for (RigidBody* b : parts)
        at.push_back(b->position());
    // A speed below 0.15 could still creep 0.15 units in a second; comparing positions with a
    // bound of 0.03 catches that.
    step(60);
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_LT(glm::length(parts[i]->position() - at[i]), 0.03f) << parts[i]->object().name();
    Vec3 hips = doll.transform().find("root/Hips")->position();
    EXPECT_LT(glm::length(Vec2(hips.x, hips.z)), 1.5f);
}

TEST_F(RagDolls, SpawnedOverlappingAWallItIsNotFlungAcrossTheLevel) {
    SceneObject& wall = make("Wall");
    // The wall fills y from 0 to 2 and z from -0.25 to 0.25, so a doll spawned at z = 0.1 starts
    // inside it and the solver has to push it out.
    wall.transform().setPosition({0, 1, 0});
    wall.addComponent<BoxCollider>().setSize({6, 2, 0.5f});
    SceneObject& doll = spawnRagDoll({0, 0.2f, 0.1f});
    std::vector<RigidBody*> parts = doll.getComponent<RagDoll>()->parts();
    float fastest = 0;
    for (int i = 0; i < 180; ++i) {
        step();
        fastest = std::max(fastest, maxSpeed(parts));
    }
    EXPECT_LT(fastest, 12.0f);
    for (RigidBody* b : parts)
        EXPECT_LT(glm::length(Vec2(b->position().x, b->position().z)), 3.0f) << b->object().name();
}

// A collision recorder on every part: the parts of one rag doll never touch each other.
class PartContacts : public Behaviour {
    IP_COMPONENT(PartContacts)
public:
    int withOwnParts = 0, withOther = 0;
    SceneObject* doll = nullptr;
    SceneObject* other = nullptr;
    // The contact names one part's object, so the loop climbs from there to the top and counts a
    // doll met on the way. The floor has neither above it and is not counted.
    void onCollisionEnter(Collision& c) override {
        for (Transform* t = c.transform(); t; t = t->parent()) {
            if (&t->object() == doll) ++withOwnParts;
            if (&t->object() == other) ++withOther;
        }
    }
};
void PartContacts::describe(Fields<PartContacts>&) {}

TEST_F(RagDolls, ItsPartsDoNotCollideWithEachOtherButDoWithOthers) {
    Registry::instance().add<PartContacts>();
    SceneObject& doll = spawnRagDoll({0, 1, 0});
    // Starts two units above the first doll and slightly to the side, so it falls onto it.
    SceneObject& other = spawnRagDoll({0.3f, 3, 0.2f});
    std::vector<PartContacts*> ears;
    for (RigidBody* b : doll.getComponent<RagDoll>()->parts()) {
        auto& e = b->object().addComponent<PartContacts>();
        e.doll = &doll;
        e.other = &other;
        ears.push_back(&e);
    }
    step(150);
    int withOther = 0;
    for (PartContacts* e : ears) {
        // Checked per part, so a failure names the part. Hits on the other doll are summed, since
        // any part may take them.
        EXPECT_EQ(e->withOwnParts, 0) << e->object().name();
        withOther += e->withOther;
    }
    EXPECT_GT(withOther, 0) << "the second doll fell on the first";
}

TEST_F(RagDolls, HandedOverMidMotionItKeepsThePoseAndTheVelocity) {
    // The "character": a copy held kinematic, running at 3 units a second with one knee bent.
    SceneObject& runner = spawnRagDoll({0, 0, 0});
    for (RigidBody* b : runner.getComponent<RagDoll>()->parts())
        b->setKinematic(true);
    runner.addComponent<MotionHistory>();
    Transform* shin = runner.transform().find("root/Hips/LeftThigh/LeftShin");
    shin->setLocalRotation(math::fromEuler({60, 0, 0}));
    for (int i = 0; i < 10; ++i) {
        // 3 x kStep units on each step is 3 units a second, the speed the new doll's parts must
        // have below.
        runner.transform().translate({3 * kStep, 0, 0}, Space::World);
        step();
    }
    SceneObject& doll = spawnRagDoll(runner.transform().position(), runner.transform().rotation());
    // Called before the new doll is ever stepped; the pose and velocity checks that follow also
    // come before a step, so both must be there at once.
    doll.getComponent<RagDoll>()->poseLike(runner.transform());
    Transform* dollShin = doll.transform().find("root/Hips/LeftThigh/LeftShin");
    EXPECT_LT(glm::length(dollShin->position() - shin->position()), 1e-4f);
    for (RigidBody* b : doll.getComponent<RagDoll>()->parts())
        EXPECT_NEAR(b->velocity().x, 3.0f, 0.1f) << b->object().name();
    // The two dolls stand in the same place, and parts of different dolls do collide, so the
    // runner has to go before the next step.
    runner.setActive(false);
    Vec3 shinBefore = dollShin->position();
    step();
    // The knee's joint was built at the bent pose: no snap back to straight.
    EXPECT_LT(glm::length(dollShin->position() - shinBefore - Vec3(3 * kStep, 0, 0)), 0.03f);
    EXPECT_GT(doll.transform().find("root/Hips")->getComponent<RigidBody>()->velocity().x, 2.5f);
    auto* knee = dollShin->object().getComponent<HingeJoint>();
    // The angle still counts from the template's straight leg, so the knee reads about 60. Had the
    // bent pose become the new zero, it would read near 0 and the limits would have shifted with
    // it.
    EXPECT_NEAR(knee->angle(), 60.0f, 3.0f);
}

TEST_F(RagDolls, ExplosionsAndKinematicSwitchesReachItsParts) {
    SceneObject& doll = spawnRagDoll({0, 0.05f, 0});
    step(120);
    std::vector<RigidBody*> parts = doll.getComponent<RagDoll>()->parts();
    // Left of where the doll has come down, so every part should be pushed towards +x. The joints
    // pass the push around, so the check two steps later asks only for a modest speed from each.
    Vec3 centre{-2, 0, 0};
    for (RigidBody* b : parts)
        b->addExplosionForce(800, centre, 6, 1, ForceMode::Impulse);
    step(2);
    for (RigidBody* b : parts)
        EXPECT_GT(b->velocity().x, 0.5f) << b->object().name() << " not pushed away from the blast";
    // Held kinematic, it stays where it is; let go, it falls again.
    for (RigidBody* b : parts)
        b->setKinematic(true);
    // One step with the parts kinematic comes before the position is recorded, so what follows
    // compares held positions only.
    step();
    Vec3 hips = parts[0]->position();
    step(30);
    EXPECT_LT(glm::length(parts[0]->position() - hips), 1e-4f);
    for (RigidBody* b : parts)
        b->setKinematic(false);
    // Time to fall and settle again; the joints must have come through the blast and both switches
    // still holding.
    step(120);
    expectWithinLimits(doll, 8.0f); // a blast strains the joints a little past their limits
}

} // namespace
