// Rigid bodies, colliders, contact events and queries, through the engine's own API.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <random>
#include <span>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Writes every contact event it hears as "<event> <other object>".
class Recorder : public Behaviour {
    IP_COMPONENT(Recorder)
public:
    std::vector<std::string> log;
    std::vector<Collision> collisions;
    void onTriggerEnter(Collider& c) override { log.push_back("enter " + c.object().name()); }
    void onTriggerStay(Collider& c) override { log.push_back("stay " + c.object().name()); }
    void onTriggerExit(Collider& c) override { log.push_back("exit " + c.object().name()); }
    void onCollisionEnter(Collision& c) override {
        log.push_back("hit " + c.object()->name());
        collisions.push_back(c);
    }
    void onCollisionExit(Collision& c) override { log.push_back("part " + c.object()->name()); }
    int count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }
};
void Recorder::describe(Fields<Recorder>&) {}

enum class Side { Static, Kinematic, Dynamic };

class PhysicsTest : public test::WorldFixture {
protected:
    PhysicsTest() {
        Registry::instance().add<Recorder>();
        physics::setGravity(world, {0, 0, 0});
    }

    SceneObject& box(const std::string& name, Vec3 at, Vec3 size = Vec3(1), bool trigger = false,
                     Transform* parent = nullptr) {
        SceneObject& o = make(name, parent);
        if (parent)
            o.transform().setLocalPosition(at);
        else
            o.transform().setPosition(at);
        auto& c = o.addComponent<BoxCollider>();
        c.setSize(size);
        c.setTrigger(trigger);
        return o;
    }
    RigidBody& body(SceneObject& o, Side side, float mass = 1) {
        auto& b = o.addComponent<RigidBody>();
        b.setMass(mass);
        b.setKinematic(side == Side::Kinematic);
        return b;
    }
    Recorder& listen(SceneObject& o) { return o.addComponent<Recorder>(); }
};

// Trigger reporting for each kind of side. A moves through B along x, one unit per step, so it
// overlaps B for a few steps and then leaves.
struct TriggerCase {
    const char* name;
    Side a;
    bool aTrigger;
    Side b;
    bool bTrigger;
    bool reports;
};

void PrintTo(const TriggerCase& c, std::ostream* os) {
    *os << c.name;
}

class TriggerPairs : public PhysicsTest, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(TriggerPairs, EnterOnceStayWhileInsideExitOnLeaving) {
    const TriggerCase& c = GetParam();
    SceneObject& a = box("A", {-4, 0, 0}, Vec3(1), c.aTrigger);
    SceneObject& b = box("B", {0, 0, 0}, Vec3(2), c.bTrigger);
    RigidBody* ra = c.a == Side::Static ? nullptr : &body(a, c.a);
    if (c.b != Side::Static) body(b, c.b);
    Recorder& heardByA = listen(a);
    Recorder& heardByB = listen(b);
    step(); // settle: A is well away from B

    const float speed = 0.5f / kStep;
    if (ra && c.a == Side::Dynamic) ra->setVelocity({speed, 0, 0});
    for (int i = 0; i < 16; ++i) {
        if (c.a != Side::Dynamic) a.transform().translate({0.5f, 0, 0}, Space::World);
        step();
    }
    ASSERT_GT(a.transform().position().x, 3.0f) << "A went through B";

    if (!c.reports) {
        EXPECT_THAT(heardByA.log, IsEmpty());
        EXPECT_THAT(heardByB.log, IsEmpty());
        return;
    }
    for (Recorder* r : {&heardByA, &heardByB}) {
        const std::string other = r == &heardByA ? "B" : "A";
        EXPECT_EQ(r->count("enter"), 1) << ::testing::PrintToString(r->log);
        EXPECT_EQ(r->count("exit"), 1);
        EXPECT_GE(r->count("stay"), 2) << "stay every step while overlapping";
        ASSERT_FALSE(r->log.empty());
        EXPECT_EQ(r->log.front(), "enter " + other);
        EXPECT_EQ(r->log.back(), "exit " + other);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sides, TriggerPairs,
    ::testing::Values(
        TriggerCase{"DynamicIntoStaticTrigger", Side::Dynamic, false, Side::Static, true, true},
        TriggerCase{"DynamicTriggerThroughStatic", Side::Dynamic, true, Side::Static, false, true},
        TriggerCase{"KinematicIntoStaticTrigger", Side::Kinematic, false, Side::Static, true, true},
        TriggerCase{"KinematicTriggerThroughKinematic", Side::Kinematic, true, Side::Kinematic, false, true},
        TriggerCase{"KinematicTriggerThroughStatic", Side::Kinematic, true, Side::Static, false, true},
        TriggerCase{"KinematicTriggerThroughDynamic", Side::Kinematic, true, Side::Dynamic, false, true},
        TriggerCase{"KinematicTriggerThroughKinematicTrigger", Side::Kinematic, true, Side::Kinematic, true,
                    true},
        TriggerCase{"MovedStaticTriggerThroughStatic", Side::Static, true, Side::Static, false, true},
        TriggerCase{"MovedStaticIntoStaticTrigger", Side::Static, false, Side::Static, true, true},
        TriggerCase{"TriggerThroughTrigger", Side::Kinematic, true, Side::Static, true, true},
        TriggerCase{"SolidsGiveNoTriggerEvents", Side::Kinematic, false, Side::Static, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A kinematic body whose only collider is a trigger (an enemy's bullet) still is a whole body: its
// velocity follows its moves, a joint can hang from it, and a solid collider given later pushes.
TEST_F(PhysicsTest, KinematicBodyWithOnlyATriggerStaysAWholeBody) {
    constexpr float kFixed = 0.02f; // one physics step a frame
    SceneObject& shot = make("Shot");
    auto& sphere = shot.addComponent<SphereCollider>();
    sphere.setRadius(0.5f);
    sphere.setTrigger(true);
    RigidBody& rb = body(shot, Side::Kinematic);
    step(1, kFixed);
    shot.transform().translate({0.3f, 0, 0.1f}, Space::World);
    step(1, kFixed);
    EXPECT_NEAR(rb.velocity().x, 15.0f, 1e-3f);
    EXPECT_NEAR(rb.velocity().z, 5.0f, 1e-3f);
    step(1, kFixed);
    EXPECT_NEAR(glm::length(rb.velocity()), 0.0f, 1e-4f) << "at rest once it stops";

    // Hung from a kinematic body with no collider at all, a ball stays up under gravity.
    physics::setGravity(world, {0, -9.81f, 0});
    SceneObject& hook = make("Hook");
    hook.transform().setPosition({10, 5, 0});
    RigidBody& hookBody = body(hook, Side::Kinematic);
    step(1, kFixed); // the hook is built before anything hangs from it
    SceneObject& bob = box("Bob", {10, 4, 0});
    body(bob, Side::Dynamic);
    auto& hinge = bob.addComponent<HingeJoint>();
    hinge.setConnectedBody(&hookBody);
    hinge.anchor = {0, 1, 0};
    step(30, kFixed);
    EXPECT_TRUE(hinge.isHolding());
    EXPECT_NEAR(bob.transform().position().y, 4.0f, 0.05f) << "still hanging";

    // Given a solid collider, the shot pushes a crate in its way and both hear of it.
    physics::setGravity(world, {0, 0, 0});
    SceneObject& crate = box("Crate", {shot.transform().position().x + 1.5f, 0, 0.1f});
    RigidBody& crateBody = body(crate, Side::Dynamic);
    Recorder& crateHears = listen(crate);
    shot.addComponent<BoxCollider>().setSize(Vec3(0.5f));
    for (int i = 0; i < 20; ++i) {
        shot.transform().translate({0.1f, 0, 0}, Space::World);
        step(1, kFixed);
    }
    EXPECT_EQ(crateHears.count("hit Shot"), 1) << ::testing::PrintToString(crateHears.log);
    EXPECT_GT(crateBody.velocity().x, 1.0f);
}

TEST_F(PhysicsTest, StaticPairsThatNeverMoveReportNothing) {
    SceneObject& a = box("A", {0, 0, 0}, Vec3(2), true);
    box("B", {0.5f, 0, 0}, Vec3(2));
    Recorder& r = listen(a);
    step(10);
    EXPECT_THAT(r.log, IsEmpty());
}

// Ending a pair any way but moving apart still gives exit, once, and to the side still listening.
TEST_F(PhysicsTest, DestroyDeactivateAndDisableEndPairsWithExit) {
    enum class End { Destroy, Deactivate, DisableCollider };
    for (End how : {End::Destroy, End::Deactivate, End::DisableCollider}) {
        SCOPED_TRACE(static_cast<int>(how));
        world.clear();
        SceneObject& zone = box("Zone", {0, 0, 0}, Vec3(4), true);
        SceneObject& bot = box("Bot", {0, 0, 0});
        body(bot, Side::Kinematic);
        Recorder& zoneHears = listen(zone);
        Recorder& botHears = listen(bot);
        step(3);
        ASSERT_EQ(zoneHears.count("enter Bot"), 1);
        switch (how) {
        case End::Destroy:
            world.destroy(bot);
            break;
        case End::Deactivate:
            bot.setActive(false);
            break;
        case End::DisableCollider:
            bot.getComponent<BoxCollider>()->setEnabled(false);
            break;
        }
        step(3);
        EXPECT_EQ(zoneHears.count("exit Bot"), 1);
        EXPECT_EQ(zoneHears.log.back(), "exit Bot") << "no stay after the exit";
        if (how == End::DisableCollider) {
            EXPECT_EQ(botHears.count("exit Zone"), 1) << "its own behaviours are still live";
            // Switched back on, the pair starts again.
            bot.getComponent<BoxCollider>()->setEnabled(true);
            step(2);
            EXPECT_EQ(zoneHears.count("enter Bot"), 2);
        }
    }
}

TEST_F(PhysicsTest, FallingBodyLandsWithCollisionEnterThenExitWhenThrownUp) {
    physics::setGravity(world, {0, -9.81f, 0});
    SceneObject& ground = box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& crate = box("Crate", {0, 3, 0});
    RigidBody& rb = body(crate, Side::Dynamic, 2);
    Recorder& crateHears = listen(crate);
    Recorder& groundHears = listen(ground);

    ASSERT_TRUE(stepUntil([&] { return crateHears.count("hit") > 0; }, 200));
    EXPECT_EQ(crateHears.log, std::vector<std::string>{"hit Ground"});
    EXPECT_EQ(groundHears.log, std::vector<std::string>{"hit Crate"});
    const Collision& hit = crateHears.collisions[0];
    EXPECT_EQ(hit.collider, ground.getComponent<BoxCollider>());
    EXPECT_EQ(hit.rigidBody, nullptr);
    ASSERT_FALSE(hit.contacts.empty());
    EXPECT_NEAR(hit.contacts[0].normal.y, 1.0f, 1e-3f) << "the normal points from the ground to the crate";
    EXPECT_NEAR(hit.contacts[0].point.y, 0.0f, 0.2f)
        << "where the crate meets the ground, give or take a step";
    // Fallen 2.5 units: about 7 m/s; the ground's view is the crate's velocity, the crate's its negation.
    EXPECT_NEAR(hit.relativeVelocity.y, 7.0f, 0.5f);
    EXPECT_NEAR(groundHears.collisions[0].relativeVelocity.y, -7.0f, 0.5f);

    step(30);
    EXPECT_EQ(crateHears.count("hit"), 1) << "resting contact is not a new hit";
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f) << "it rests on the ground";

    rb.addForce({0, 10, 0}, ForceMode::VelocityChange);
    step(10);
    EXPECT_EQ(crateHears.log.back(), "part Ground");
    EXPECT_EQ(groundHears.log.back(), "part Crate");
}

struct ForceCase {
    const char* name;
    ForceMode mode;
    float mass;
    float push;
    float expectedDv; // after one fixed step of 0.02 s
};

TEST_F(PhysicsTest, EachForceModeChangesVelocityAsExpectedAfterOneStep) {
    const ForceCase cases[] = {
        {"Force", ForceMode::Force, 2, 10, 10.0f / 2 * 0.02f},
        {"Acceleration", ForceMode::Acceleration, 2, 10, 10.0f * 0.02f},
        {"Impulse", ForceMode::Impulse, 2, 10, 10.0f / 2},
        {"VelocityChange", ForceMode::VelocityChange, 2, 10, 10.0f},
    };
    for (const ForceCase& c : cases) {
        SCOPED_TRACE(c.name);
        world.clear();
        SceneObject& o = box("Body", {0, 0, 0});
        RigidBody& rb = body(o, Side::Dynamic, c.mass);
        o.transform().setEulerAngles({0, 90, 0}); // so that relative forces point along world -x... or +x
        step();
        rb.addForce({0, 0, c.push}, c.mode);
        step();
        EXPECT_NEAR(rb.velocity().z, c.expectedDv, 1e-4f);
        // The same push in body space: the body faces +x.
        rb.setVelocity(Vec3(0));
        rb.addRelativeForce({0, 0, c.push}, c.mode);
        step();
        EXPECT_NEAR(rb.velocity().x, c.expectedDv, 1e-4f);
        EXPECT_NEAR(rb.velocity().z, 0.0f, 1e-4f);
    }
}

TEST_F(PhysicsTest, ForceAtAPointAlsoTurnsTheBody) {
    SceneObject& o = box("Body", {0, 0, 0});
    RigidBody& rb = body(o, Side::Dynamic);
    step();
    rb.addForceAtPosition({0, 0, 5}, {1, 0, 0}, ForceMode::Impulse);
    step();
    EXPECT_NEAR(rb.velocity().z, 5.0f, 1e-3f);
    EXPECT_LT(rb.angularVelocity().y, -1.0f) << "pushing +z at +x turns it about -y";
}

TEST_F(PhysicsTest, ExplosionWeakensWithDistanceAndEndsAtItsRadius) {
    RigidBody& near = body(box("Near", {2, 0, 0}), Side::Dynamic);
    RigidBody& far = body(box("Far", {0, 0, 5}), Side::Dynamic);
    RigidBody& out = body(box("Out", {-9, 0, 0}), Side::Dynamic);
    step();
    for (RigidBody* rb : {&near, &far, &out})
        rb->addExplosionForce(100, {0, 0, 0}, 8, 0, ForceMode::Impulse);
    step();
    EXPECT_GT(near.velocity().x, 0);
    EXPECT_GT(far.velocity().z, 0);
    EXPECT_GT(near.velocity().x, far.velocity().z * 1.5f);
    // Nearest faces are 1.5 and 4.5 units away: 100 x (1 - d/8).
    EXPECT_NEAR(near.velocity().x, 100 * (1 - 1.5f / 8), 0.5f);
    EXPECT_NEAR(far.velocity().z, 100 * (1 - 4.5f / 8), 0.5f);
    EXPECT_EQ(out.velocity(), Vec3(0));

    // An upward modifier moves the centre down, so the push lifts.
    near.setVelocity(Vec3(0));
    near.addExplosionForce(100, {0, 0, 0}, 8, 2, ForceMode::Impulse);
    step();
    EXPECT_GT(near.velocity().y, 10);
}

TEST_F(PhysicsTest, TimeScaleZeroFreezesBodies) {
    SceneObject& o = box("Body", {0, 0, 0});
    RigidBody& rb = body(o, Side::Dynamic);
    step();
    rb.setVelocity({1, 0, 0});
    world.time().setTimeScale(0);
    step(30);
    EXPECT_EQ(o.transform().position().x, 0.0f);
    world.time().setTimeScale(1);
    step(30);
    EXPECT_NEAR(o.transform().position().x, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, ChildCollidersBelongToTheNearestBodyAbove) {
    physics::setGravity(world, {0, -9.81f, 0});
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    SceneObject& robot = make("Robot");
    robot.transform().setPosition({0, 5, 0});
    RigidBody& rb = body(robot, Side::Dynamic);
    SceneObject& foot = box("Foot", {0, -1, 0}, Vec3(0.5f), false, &robot.transform());
    SceneObject& sensor = box("Sensor", {0, -1.5f, 0}, Vec3(0.5f), true, &robot.transform());
    Recorder& robotHears = listen(robot);
    Recorder& sensorHears = listen(sensor);
    step();

    EXPECT_EQ(foot.getComponent<BoxCollider>()->attachedRigidBody(), &rb);
    RaycastHit hit;
    ASSERT_TRUE(physics::raycast(world, {{0, 10, 0}, {0, -1, 0}}, &hit, 100, kDefaultQueryMask,
                                 QueryTriggers::Ignore));
    EXPECT_EQ(hit.object(), &foot);
    EXPECT_EQ(hit.rigidBody, &rb);

    ASSERT_TRUE(stepUntil([&] { return robotHears.count("hit Ground") > 0; }, 300));
    step(30);
    // The robot stands on its foot: the foot's bottom is 1.25 below the body.
    EXPECT_NEAR(robot.transform().position().y, 1.25f, 0.05f);
    EXPECT_EQ(sensorHears.count("enter Ground"), 1) << "the riding trigger's own object hears it";
    EXPECT_EQ(robotHears.count("enter Ground"), 1) << "and so does the body's object";
    EXPECT_NEAR(foot.transform().position().y, robot.transform().position().y - 1, 1e-5f);
}

TEST_F(PhysicsTest, StaticColliderMovedByCodeIsWhereQueriesLook) {
    SceneObject& wall = box("Wall", {0, 0, 5});
    RaycastHit hit;
    ASSERT_TRUE(physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit));
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    wall.transform().setPosition({0, 0, 8});
    ASSERT_TRUE(physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-3f);
    wall.getComponent<BoxCollider>()->setSize({1, 1, 3});
    ASSERT_TRUE(physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-3f);
}

// Between steps a query syncs only what changed since the last look: each kind of change must
// still reach it at once.
TEST_F(PhysicsTest, QueriesSeeEveryChangeMadeSinceTheLastStep) {
    SceneObject& mover = box("Mover", {0, 0, 5});
    RigidBody& b = body(mover, Side::Kinematic);
    step();
    auto distance = [&]() {
        RaycastHit hit;
        return physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit) ? hit.distance : -1.0f;
    };
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"a move asked of the body",
         [&] {
             b.movePosition({0, 0, 8});
         }},
        {"its transform moved by code",
         [&] {
             mover.transform().setPosition({0, 0, 6});
         }},
        {"a move asked while the body was off",
         [&] {
             b.setEnabled(false);
             b.movePosition({0, 0, 10});
             b.setEnabled(true);
         }},
        {"a parent moved",
         [&] {
             SceneObject& holder = make("Holder");
             mover.transform().setParent(&holder.transform());
             holder.transform().setPosition({0, 0, 2});
         }},
        {"a layer the ray skips", [&] { mover.setLayer(2); }},
        {"back on a layer it sees", [&] { mover.setLayer(0); }},
    };
    const float expected[] = {7.5f, 5.5f, 9.5f, 11.5f, -1.0f, 11.5f};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        changes[i].second();
        EXPECT_NEAR(distance(), expected[i], 1e-3f) << changes[i].first;
    }
}

// A trigger riding a body is put where its transform is only when that moved: every kind of move
// must still bring it to where queries look, and it must stay there while nothing moves.
TEST_F(PhysicsTest, ARidingTriggerFollowsEveryKindOfMove) {
    SceneObject& carrier = make("Carrier");
    carrier.transform().setPosition({0, 0, 5});
    RigidBody& b = body(carrier, Side::Kinematic);
    SceneObject& sensor = box("Sensor", {0, 0, 0}, Vec3(1), true, &carrier.transform());
    step();
    auto distance = [&]() {
        RaycastHit hit;
        return physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit, 100, kAllLayers, QueryTriggers::Collide)
                   ? hit.distance
                   : -1.0f;
    };
    auto sensorFace = [&] { return sensor.transform().position().z - 0.5f; };
    const std::vector<std::pair<std::string, std::function<void()>>> moves = {
        {"its body's transform moved by code",
         [&] {
             carrier.transform().setPosition({0, 0, 7});
         }},
        {"a move asked of the body, at the look after the one that carried it out",
         [&] {
             b.movePosition({0, 0, 9});
             distance();
         }},
        {"a move asked of the body, stepped",
         [&] {
             b.movePosition({0, 0, 10});
             step();
         }},
        {"the trigger's own transform moved",
         [&] {
             sensor.transform().setLocalPosition({0, 0, 1});
         }},
        {"steps with nothing moving", [&] { step(20); }},
        {"the body made dynamic and moved by the simulation",
         [&] {
             b.setKinematic(false);
             step();
             b.setVelocity({0, 0, 6});
             step(10);
         }},
        {"its body kinematic again, carried by a dynamic one",
         [&] {
             b.setKinematic(true);
             SceneObject& mount = make("Mount");
             mount.transform().setPosition(carrier.transform().position());
             carrier.transform().setParent(&mount.transform());
             RigidBody& m = body(mount, Side::Dynamic);
             step();
             m.setVelocity({0, 0, 4});
             step(10);
         }},
        {"a query between steps of a moving body",
         [&] {
             step(3);
             distance();
             step(2);
         }},
    };
    for (const auto& [what, move] : moves) {
        move();
        EXPECT_NEAR(distance(), sensorFace(), 1e-3f) << what;
    }
}

// A collider without a body moved by code more than once: every move between steps reaches the
// next query, not only the first (the broad phase's box once stayed where the last step left it).
TEST_F(PhysicsTest, AColliderMovedByCodeAgainIsFoundWhereItIsNow) {
    SceneObject& wall = box("Wall", {0, 0, 5});
    step();
    auto distance = [&]() {
        RaycastHit hit;
        return physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit) ? hit.distance : -1.0f;
    };
    const float places[] = {6, 9, 3, 12};
    for (float z : places) {
        wall.transform().setPosition({0, 0, z});
        EXPECT_NEAR(distance(), z - 0.5f, 1e-3f) << "moved to " << z;
        // Long enough for anything the simulation put to sleep.
        for (int i = 0; i < 150; ++i)
            step();
        EXPECT_NEAR(distance(), z - 0.5f, 1e-3f) << "after steps at " << z;
    }
}

// One row of queries: where the scene has things and what each query should see.
class QueryTest : public PhysicsTest {
protected:
    QueryTest() {
        box("Near", {0, 0, 3});
        box("Zone", {0, 0, 6}, Vec3(1), true);
        box("Far", {0, 0, 9});
        box("Hidden", {0, 0, 12}).setLayer(Layers::kIgnoreRaycast);
        box("Enemy", {0, 0, 15}).setLayer(9);
        SceneObject& ball = make("Ball");
        ball.transform().setPosition({5, 0, 0});
        ball.addComponent<SphereCollider>().setRadius(1);
        SceneObject& pillar = make("Pillar");
        pillar.transform().setPosition({-5, 0, 0});
        auto& cap = pillar.addComponent<CapsuleCollider>();
        cap.setRadius(0.5f);
        cap.setHeight(4);
    }
    std::vector<std::string> names(const std::vector<RaycastHit>& hits) {
        std::vector<std::string> out;
        for (auto& h : hits)
            out.push_back(h.object()->name());
        return out;
    }
    std::vector<std::string> names(std::vector<Collider*> cs) {
        std::vector<std::string> out;
        for (auto* c : cs)
            out.push_back(c->object().name());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(QueryTest, RaycastReportsTheNearestWithAFullRecord) {
    RaycastHit hit;
    ASSERT_TRUE(physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit));
    EXPECT_EQ(hit.object()->name(), "Near");
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 2.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    EXPECT_EQ(hit.transform(), &hit.object()->transform());
    EXPECT_EQ(hit.rigidBody, nullptr);
    EXPECT_FALSE(physics::raycast(world, {{0, 0, 0}, {0, 0, 1}}, &hit, 2.0f)) << "beyond max distance";
    EXPECT_FALSE(physics::raycast(world, {{0, 0, 0}, {0, 0, -1}}, &hit));
}

TEST_F(QueryTest, MasksTriggersAndStartingInside) {
    const Ray along{{0, 0, 0}, {0, 0, 1}};
    EXPECT_THAT(names(physics::raycastAll(world, along)), ElementsAre("Near", "Zone", "Far", "Enemy"))
        << "nearest first; Ignore Raycast skipped by default";
    EXPECT_THAT(names(physics::raycastAll(world, along, kInfinity, kAllLayers)),
                ElementsAre("Near", "Zone", "Far", "Hidden", "Enemy"));
    EXPECT_THAT(names(physics::raycastAll(world, along, kInfinity, kDefaultQueryMask, QueryTriggers::Ignore)),
                ElementsAre("Near", "Far", "Enemy"));
    EXPECT_THAT(names(physics::raycastAll(world, along, kInfinity, 1u << 9)), ElementsAre("Enemy"));
    // From inside Near: Near itself is not hit.
    RaycastHit hit;
    ASSERT_TRUE(physics::raycast(world, {{0, 0, 3}, {0, 0, 1}}, &hit));
    EXPECT_EQ(hit.object()->name(), "Zone");
    ASSERT_TRUE(physics::raycast(world, {{0, 0, 3}, {0, 0, 1}}, &hit, kInfinity, kDefaultQueryMask,
                                 QueryTriggers::Ignore));
    EXPECT_EQ(hit.object()->name(), "Far");
    ASSERT_TRUE(physics::raycast(world, {{5, 0, 0}, {0, 0, 1}}, &hit, 5) == false) << "inside the ball";

    EXPECT_TRUE(physics::linecast(world, {0, 0, 0}, {0, 0, 4}, &hit));
    EXPECT_EQ(hit.object()->name(), "Near");
    EXPECT_FALSE(physics::linecast(world, {0, 0, 0}, {0, 0, 2}));
}

TEST_F(QueryTest, OverlapsCapsulesAndSphereCasts) {
    EXPECT_THAT(names(physics::overlapSphere(world, {0, 0, 4.5f}, 1.2f)), ElementsAre("Near", "Zone"));
    EXPECT_THAT(names(physics::overlapSphere(world, {0, 0, 4.5f}, 1.2f, kAllLayers, QueryTriggers::Ignore)),
                ElementsAre("Near"));
    EXPECT_THAT(names(physics::overlapSphere(world, {5, 0, 0}, 0.1f)), ElementsAre("Ball"))
        << "a sphere wholly inside counts";
    EXPECT_THAT(names(physics::overlapSphere(world, {0, 5, 0}, 1)), IsEmpty());

    EXPECT_TRUE(physics::checkCapsule(world, {-5, 3, 0}, {-5, 2.2f, 0}, 0.3f)) << "touches the pillar's top";
    EXPECT_FALSE(physics::checkCapsule(world, {-5, 3, 0}, {-5, 2.8f, 0}, 0.3f));
    EXPECT_FALSE(physics::checkCapsule(world, {0, 0, 12}, {0, 1, 12}, 0.2f)) << "Hidden is skipped";

    RaycastHit hit;
    ASSERT_TRUE(physics::sphereCast(world, {{0, 0, 0}, {0, 0, 1}}, 0.5f, &hit));
    EXPECT_EQ(hit.object()->name(), "Near");
    EXPECT_NEAR(hit.distance, 2.0f, 0.02f);
    // Starting against the ball: the ball is not hit; down the pillar's side it is.
    EXPECT_FALSE(physics::sphereCast(world, {{5, 0, 0}, {1, 0, 0}}, 0.5f, &hit, 3));
    ASSERT_TRUE(physics::sphereCast(world, {{-5, 0, -5}, {0, 0, 1}}, 0.5f, &hit, 10));
    EXPECT_EQ(hit.object()->name(), "Pillar");
    EXPECT_NEAR(hit.distance, 4.0f, 0.02f);
}

TEST_F(PhysicsTest, LayerSettingsStopContactsAndTriggers) {
    physics::setGravity(world, {0, -9.81f, 0});
    physics::ignoreLayerCollision(world, 8, 9);
    EXPECT_FALSE(physics::layersCollide(world, 9, 8));
    box("Floor", {0, -0.5f, 0}, {10, 1, 10}).setLayer(9);
    SceneObject& zone = box("Zone", {0, 2, 0}, Vec3(1), true);
    zone.setLayer(9);
    SceneObject& ghost = box("Ghost", {0, 4, 0});
    ghost.setLayer(8);
    body(ghost, Side::Dynamic);
    Recorder& r = listen(ghost);
    step(90);
    EXPECT_LT(ghost.transform().position().y, -1.0f) << "fell through the floor";
    EXPECT_THAT(r.log, IsEmpty());
}

TEST_F(PhysicsTest, LevelDataBuildsBodiesAndColliders) {
    load(R"([
        {"name": "Ground", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [10, 1, 10]}]},
        {"name": "Ball", "transform": {"position": [0, 2, 0]},
         "components": [{"type": "RigidBody", "mass": 3, "useGravity": false, "velocity": [0, -1, 0]},
                        {"type": "SphereCollider", "radius": 0.5, "center": [0, 0, 0]}]},
        {"name": "Sensor", "components": [{"type": "CapsuleCollider", "radius": 0.2, "height": 1,
                                            "direction": 2, "isTrigger": true, "enabled": false}]}
    ])");
    SceneObject* ball = world.find("Ball");
    ASSERT_NE(ball, nullptr);
    auto* rb = ball->getComponent<RigidBody>();
    EXPECT_EQ(rb->mass(), 3);
    EXPECT_FALSE(rb->useGravity());
    step(30);
    EXPECT_NEAR(ball->transform().position().y, 1.5f, 0.05f) << "the level's velocity moved it";
    auto* cap = world.find("Sensor")->getComponent<CapsuleCollider>();
    EXPECT_EQ(cap->direction(), 2);
    EXPECT_TRUE(cap->isTrigger());
    EXPECT_FALSE(physics::raycast(world, {{0, 0.1f, -5}, {0, 0, 1}}, nullptr, 10)) << "disabled: not there";
}

} // namespace

// The nearest-hit ray walks the broadphase nearest box first and stops early; whatever the ray,
// mask and trigger choice, it must name what the full walk lists first, at the same distance. A
// crowded field of every collider kind, solid and trigger, static, on bodies and on layer 2, with
// rays that start inside things, run along faces or cross the whole field.
// 300 things of every kind strewn over a field with a ground below: boxes, spheres, capsules and
// bodies of two boxes (dynamic and kinematic), some triggers, some on "Ignore Raycast".
class CrowdTest : public PhysicsTest {
protected:
    std::mt19937 rng{11};
    std::vector<SceneObject*> bodies;
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    Vec3 point() { return Vec3(uniform(-40, 40), uniform(-2, 6), uniform(-40, 40)); }

    CrowdTest() {
        for (int i = 0; i < 300; ++i) {
            SceneObject& o = make("Thing" + std::to_string(i));
            o.transform().setPosition(point());
            o.transform().setRotation(
                math::fromEuler(Vec3(uniform(0, 360), uniform(0, 360), uniform(0, 360))));
            Collider* c = nullptr;
            switch (i % 4) {
            case 0:
                c = &o.addComponent<BoxCollider>();
                static_cast<BoxCollider*>(c)->setSize(
                    Vec3(uniform(0.2f, 6), uniform(0.2f, 3), uniform(0.2f, 6)));
                break;
            case 1:
                c = &o.addComponent<SphereCollider>();
                static_cast<SphereCollider*>(c)->setRadius(uniform(0.2f, 2));
                break;
            case 2: {
                auto& cap = o.addComponent<CapsuleCollider>();
                cap.setRadius(uniform(0.2f, 1));
                cap.setHeight(uniform(2, 5));
                c = &cap;
                break;
            }
            case 3: // a body of two boxes
                body(o, i % 8 == 3 ? Side::Kinematic : Side::Dynamic);
                c = &o.addComponent<BoxCollider>();
                box("Part" + std::to_string(i), {0, 1.5f, 0}, Vec3(1, 0.5f, 2), false, &o.transform());
                bodies.push_back(&o);
                break;
            }
            if (i % 7 == 0) c->setTrigger(true);
            if (i % 11 == 0) o.setLayer(Layers::kIgnoreRaycast);
        }
        box("Ground", {0, -3, 0}, Vec3(100, 1, 100));
        box("Neighbour", {2, -3, 0}, Vec3(1, 1, 1)); // shares the ground's top face
        step(3);
    }
};

// Whether the nearest-hit ray names what the full walk lists first; counts the rays that hit.
void expectNearestOfAll(World& world, Ray ray, float length, unsigned mask, QueryTriggers triggers, int i,
                        int& hits) {
    const auto all = physics::raycastAll(world, ray, length, mask, triggers);
    RaycastHit nearest;
    const bool found = physics::raycast(world, ray, &nearest, length, mask, triggers);
    ASSERT_EQ(found, !all.empty()) << "ray " << i;
    if (!found) return;
    ++hits;
    EXPECT_NEAR(nearest.distance, all[0].distance, 1e-4f) << "ray " << i;
    // Two colliders exactly as near may come in either order.
    const bool tie = all.size() > 1 && std::fabs(all[1].distance - all[0].distance) < 1e-4f;
    if (!tie) {
        EXPECT_EQ(nearest.collider, all[0].collider) << "ray " << i;
    }
    EXPECT_NEAR(math::distance(nearest.point, all[0].point), 0, 1e-3f) << "ray " << i;
}

TEST_F(CrowdTest, NearestHitIsTheFirstOfAllHits) {
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 from = point();
        const Vec3 dir = math::normalized(Vec3(uniform(-1, 1), uniform(-0.3f, 0.3f), uniform(-1, 1)));
        const float length = i % 10 == 0 ? kInfinity : uniform(1, 120);
        const unsigned mask = i % 3 == 0 ? kAllLayers : kDefaultQueryMask;
        const QueryTriggers triggers = i % 2 ? QueryTriggers::Ignore : QueryTriggers::Collide;
        expectNearestOfAll(world, {from, dir}, length, mask, triggers, i, hits);
    }
    EXPECT_GT(hits, 1000) << "the field is crowded enough to test anything";
}

// The narrow phase's ray test of a box is a convex cast that may give up on a slanting ray and call
// it a hit on a box it passes half a metre beside. No walk reports a box the ray passes clear of.
TEST_F(CrowdTest, NoHitOnABoxTheRayPassesClearOf) {
    // Whether the segment comes within `near` of the box, in the box's own frame (slabs).
    auto comesNear = [](const BoxCollider& b, Vec3 from, Vec3 to, float near) {
        const Transform& t = b.transform();
        const Quat back = glm::inverse(t.rotation());
        const Vec3 c = b.center() * t.lossyScale(), half = b.size() * 0.5f * t.lossyScale() + Vec3(near);
        const Vec3 p = back * (from - t.position()) - c, q = back * (to - t.position()) - c;
        float t0 = 0, t1 = 1;
        for (int k = 0; k < 3; ++k) {
            const float d = q[k] - p[k];
            if (d == 0) {
                if (std::fabs(p[k]) > half[k]) return false;
                continue;
            }
            const float e0 = (-half[k] - p[k]) / d, e1 = (half[k] - p[k]) / d;
            t0 = std::max(t0, std::min(e0, e1));
            t1 = std::min(t1, std::max(e0, e1));
        }
        return t0 <= t1;
    };
    int onBoxes = 0;
    for (int i = 0; i < 3000; ++i) {
        const Vec3 from = point();
        const Vec3 dir = math::normalized(Vec3(uniform(-1, 1), uniform(-0.3f, 0.3f), uniform(-1, 1)));
        const float length = uniform(1, 120);
        auto hits = physics::raycastAll(world, {from, dir}, length, kAllLayers);
        if (RaycastHit nearest; physics::raycast(world, {from, dir}, &nearest, length, kAllLayers))
            hits.push_back(nearest);
        for (const RaycastHit& hit : hits)
            if (const auto* b = dynamic_cast<const BoxCollider*>(hit.collider)) {
                ++onBoxes;
                EXPECT_TRUE(comesNear(*b, from, from + dir * length, 0.05f))
                    << "ray " << i << " on " << hit.object()->name();
            }
    }
    EXPECT_GT(onBoxes, 1000);
}

// Boxes a ray passes clear of are left out before the narrow phase: rays that skim a box's faces,
// edges and corners from just inside to a few centimetres out, along the face and across it, must
// still find what the full walk finds.
TEST_F(CrowdTest, RaysSkimmingBoxesFindWhatTheFullWalkFinds) {
    std::vector<BoxCollider*> boxes;
    for (SceneObject* o : world.allObjects())
        if (auto* b = o->getComponent<BoxCollider>()) boxes.push_back(b);
    ASSERT_GT(boxes.size(), 100u);
    const float offsets[] = {-0.002f, 0, 0.004f, 0.009f, 0.011f, 0.02f, 0.045f, 0.06f};
    int hits = 0, i = 0;
    for (BoxCollider* b : boxes) {
        const Transform& t = b->transform();
        const Vec3 half = b->size() * 0.5f * t.lossyScale();
        for (float off : offsets) {
            // A point just off a face, an edge or a corner, in the box's own frame.
            const int axis = i % 3;
            Vec3 local = b->center() * t.lossyScale();
            local[axis] += (i % 2 ? 1 : -1) * (half[axis] + off);
            if (i % 4 == 1) local[(axis + 1) % 3] += half[(axis + 1) % 3] + off;
            if (i % 8 == 5) local[(axis + 2) % 3] -= half[(axis + 2) % 3] + off;
            const Vec3 skim = t.position() + t.rotation() * local;
            // Along the face (crossing the point) or from afar through it.
            Vec3 dir = t.rotation() * Vec3(axis == 0 ? 0 : 1, axis == 1 ? 0 : 1, axis == 2 ? 0 : 1);
            if (i % 3 == 2) dir = Vec3(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            dir = math::normalized(dir);
            const Vec3 from = skim - dir * uniform(0.5f, 30);
            const unsigned mask = i % 5 == 0 ? kAllLayers : kDefaultQueryMask;
            const QueryTriggers triggers = i % 2 ? QueryTriggers::Ignore : QueryTriggers::Collide;
            expectNearestOfAll(world, {from, dir}, uniform(1, 60), mask, triggers, i, hits);
            ++i;
        }
    }
    EXPECT_GT(hits, 200) << "many skimming rays still hit something";
}

// Grenade flights over the crowd as path casts, against each segment's every hit (the simulation's
// own walk, which leaves nothing out) and against a ray per segment as long as the segment, which
// a path must match to the bit. Between rounds bodies are moved by code and a wall is put up without a step,
// so the path must see the world as it is now; flights that rise high above everything test the
// runs of open air the path passes over in one look.
TEST_F(CrowdTest, PathCastsFindWhatEachSegmentFinds) {
    struct Answer {
        int index = -1;
        RaycastHit hit;
    };
    auto segmentBySegment = [&](Vec3 from, const std::vector<Vec3>& path, unsigned mask,
                                QueryTriggers triggers) {
        Answer ray, all;
        Vec3 previous = from;
        for (std::size_t i = 0; i < path.size() && (ray.index < 0 || all.index < 0); ++i) {
            const float len = math::distance(previous, path[i]);
            if (len > 0) {
                const Ray along{previous, (path[i] - previous) / len};
                if (ray.index < 0 && physics::raycast(world, along, &ray.hit, len, mask, triggers))
                    ray.index = static_cast<int>(i);
                const auto hits = all.index < 0 ? physics::raycastAll(world, along, len, mask, triggers)
                                                : std::vector<RaycastHit>{};
                if (!hits.empty()) {
                    all.index = static_cast<int>(i);
                    all.hit = hits[0];
                }
            }
            previous = path[i];
        }
        return std::pair{ray, all};
    };
    int landed = 0, cleared = 0;
    for (int round = 0; round < 4; ++round) {
        if (round > 0) {
            for (std::size_t b = round - 1; b < bodies.size(); b += 3)
                bodies[b]->transform().setPosition(point());
            box("Wall" + std::to_string(round), {uniform(-30, 30), 2, uniform(-30, 30)}, Vec3(20, 8, 0.5f));
        }
        for (int i = 0; i < 150; ++i) {
            const Vec3 from = point();
            const Vec3 velocity(uniform(-15, 15), uniform(-2, i % 4 == 0 ? 40.0f : 12.0f), uniform(-15, 15));
            std::vector<Vec3> path;
            for (int t = 0; t < 180; ++t) {
                const float s = static_cast<float>(t);
                path.push_back(from + s * velocity * 0.02f + (s + s * s) * Vec3(0, -9.81f, 0) * 0.0002f);
                // A point repeated: a segment of no length hits nothing.
                if (i % 5 == 0 && t % 9 == 4) path.back() = path[path.size() - 2];
            }
            const unsigned mask = i % 3 == 0 ? kAllLayers : kDefaultQueryMask;
            const QueryTriggers triggers = i % 2 ? QueryTriggers::Ignore : QueryTriggers::Collide;
            RaycastHit hit;
            const int index = physics::linecastPath(world, from, path, &hit, mask, triggers);
            const auto [ray, all] = segmentBySegment(from, path, mask, triggers);
            const std::string what = "round " + std::to_string(round) + ", flight " + std::to_string(i);
            ASSERT_EQ(index, ray.index) << what;
            ASSERT_EQ(index, all.index) << what;
            if (index < 0) {
                ++cleared;
                continue;
            }
            ++landed;
            EXPECT_EQ(hit.collider, ray.hit.collider) << what;
            EXPECT_EQ(hit.point, ray.hit.point) << what;
            EXPECT_EQ(hit.normal, ray.hit.normal) << what;
            EXPECT_EQ(hit.distance, ray.hit.distance) << what;
            EXPECT_NEAR(hit.distance, all.hit.distance, 1e-4f) << what;
            EXPECT_NEAR(math::distance(hit.point, all.hit.point), 0, 1e-3f) << what;
        }
    }
    EXPECT_GT(landed, 300) << "most flights come down on something";
    EXPECT_GT(cleared, 10) << "some leave the field";
}

// The ray walks keep their own copy of what has come to rest. Every round one resting post leaves
// (moved, destroyed or switched off) while another comes to rest, so the count stays the same, and
// the rays must see the posts where they are now.
TEST_F(PhysicsTest, RaysSeeWhatCameToRestAndWhatLeftIt) {
    std::vector<SceneObject*> posts;
    for (int i = 0; i < 40; ++i)
        posts.push_back(&box("Post" + std::to_string(i), {float(i % 8) * 4, 0, float(i / 8) * 4}));
    step(5);
    auto seenAt = [&](Vec3 p) -> SceneObject* {
        RaycastHit hit;
        return physics::raycast(world, {p + Vec3(0, 10, 0), {0, -1, 0}}, &hit, 20) ? hit.object() : nullptr;
    };
    for (int round = 0; round < 6; ++round) {
        SceneObject& leaving = *posts[static_cast<std::size_t>(round * 5)];
        const Vec3 was = leaving.transform().position();
        const Vec3 newPlace(float(round) * 4, 0, 40);
        SceneObject* gone = nullptr;
        switch (round % 3) {
        case 0:
            leaving.transform().setPosition(newPlace + Vec3(0, 0, 8));
            break;
        case 1:
            gone = &leaving;
            world.destroy(leaving);
            break;
        case 2:
            leaving.setActive(false);
            break;
        }
        SceneObject& arriving = box("New" + std::to_string(round), newPlace);
        EXPECT_EQ(seenAt(newPlace), &arriving) << "round " << round << ", before any step";
        step(5); // both settle: one at rest in its new state, the other come to rest
        EXPECT_EQ(seenAt(newPlace), &arriving) << "round " << round;
        SceneObject* there = seenAt(was);
        EXPECT_TRUE(there == nullptr || there != gone) << "round " << round;
        EXPECT_EQ(there, nullptr) << "round " << round << ": the post left its place";
        if (round % 3 == 0) {
            EXPECT_EQ(seenAt(newPlace + Vec3(0, 0, 8)), &leaving) << "round " << round;
        }
    }
}

// The path's own rules, where one segment shows each.
TEST_F(QueryTest, APathStopsAtTheFirstSegmentThatHits) {
    // Along z at x = 0: Near at 3, the trigger Zone at 6, Far at 9, Hidden at 12, Enemy (layer 9) at 15.
    std::vector<Vec3> path;
    for (int z = 1; z <= 16; ++z)
        path.push_back({0, 0, static_cast<float>(z)});
    RaycastHit hit;
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 0}, path, &hit), 2) << "from 2 to 3 meets Near";
    EXPECT_EQ(hit.object()->name(), "Near");
    EXPECT_NEAR(hit.point.z, 2.5f, 1e-3f);
    // Starting inside Near: Near is not hit, as with linecast.
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 3}, std::span(path).subspan(3), &hit), 2);
    EXPECT_EQ(hit.object()->name(), "Zone");
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 3}, std::span(path).subspan(3), &hit, kDefaultQueryMask,
                                    QueryTriggers::Ignore),
              5);
    EXPECT_EQ(hit.object()->name(), "Far");
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 10}, std::span(path).subspan(10), &hit), 4)
        << "past Hidden";
    EXPECT_EQ(hit.object()->name(), "Enemy");
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 10}, std::span(path).subspan(10), &hit, 1u << 9), 4);
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 10}, std::span(path).subspan(10), &hit, 1u), -1);
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 10}, std::span(path).subspan(10), &hit, kAllLayers), 1);
    EXPECT_EQ(hit.object()->name(), "Hidden");

    // A path high above everything meets nothing, in whole runs; a body moved into it since the
    // last step is found where it is now, and a point repeated is no segment.
    std::vector<Vec3> high(40, Vec3(0));
    for (std::size_t i = 0; i < high.size(); ++i)
        high[i] = {static_cast<float>(i) - 20, 30, 0};
    high[25] = high[24];
    EXPECT_EQ(physics::linecastPath(world, high[0], high, &hit), -1);
    SceneObject& crate = box("Crate", {0, 0, 20});
    body(crate, Side::Dynamic);
    step();
    crate.transform().setPosition({5.6f, 30, 0});
    EXPECT_EQ(physics::linecastPath(world, high[0], high, &hit), 26)
        << "from 4 to 6 meets the crate's side at 5.1";
    EXPECT_EQ(hit.object(), &crate);
    EXPECT_NEAR(hit.point.x, 5.1f, 1e-3f);
    EXPECT_EQ(physics::linecastPath(world, {0, 0, 0}, {}, &hit), -1) << "no points";
}

// A bouncy body dropped on the ground comes back up, higher the bouncier it is; a body with no
// bounciness (the default) stays down.
TEST_F(PhysicsTest, BouncinessDecidesHowHighABodyComesBackOffTheGround) {
    physics::setGravity(world, {0, -9.81f, 0});
    box("Ground", {0, -0.5f, 0}, {20, 1, 20});
    float previousPeak = 0;
    for (float bounciness : {0.0f, 0.4f, 0.8f}) {
        SCOPED_TRACE(bounciness);
        SceneObject& ball = box("Ball", {bounciness * 10, 2, 0}, Vec3(0.2f));
        RigidBody& rb = body(ball, Side::Dynamic);
        rb.bounciness = bounciness;
        rb.setFreezeRotation(true);
        // Down to the ground, then the highest point after it.
        ASSERT_TRUE(stepUntil([&] { return ball.transform().position().y < 0.2f; }, 200));
        float peak = 0;
        for (int f = 0; f < 60; ++f) {
            step();
            peak = std::max(peak, ball.transform().position().y);
        }
        if (bounciness == 0)
            EXPECT_LT(peak, 0.2f) << "never above where it touched down";
        else
            EXPECT_GT(peak, previousPeak + 0.1f);
        previousPeak = peak;
        world.destroy(ball);
        step();
    }
}
