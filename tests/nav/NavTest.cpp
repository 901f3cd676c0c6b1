// Navigation over the test range (tests/data/navtest): the mesh from static colliders, agents that
// cross the crate field, go around walls, follow objects moved by others, and the mesh rebuilt
// when a wall moves.
#include "support/WorldFixture.h"

#include "app/Report.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// Leaves height out, so an agent resting a little above the floor, or a goal given at another
// height, adds nothing to the distance: (0, 0, 17) and (0, 1, 7) are 10 apart.
float flatDistance(Vec3 a, Vec3 b) {
    return glm::length(Vec2(a.x - b.x, a.z - b.z));
}

// Matches a substring and counts whole log lines, so a test can show that a repeated problem was
// reported exactly once.
int logCount(std::string_view text) {
    int n = 0;
    for (const auto& l : Log::lines())
        if (l.text.find(text) != std::string::npos) ++n;
    return n;
}

class NavRange : public test::WorldFixture {
protected:
    void SetUp() override {
        // The range over the real content, whose rag-doll template it spawns.
        range.copyFrom(IRONPULSE_CONTENT_DIR);
        range.copyFrom(IRONPULSE_TEST_DATA "/navtest");
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on a
        // loaded scene. The build has to be loaded before one of its scenes can be picked by
        // index.
        ASSERT_TRUE(world.scenes().loadBuild(range.path(), error)) << error;
        ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
        // The scene must hold objects named Agent0 to Agent3, each with a NavAgent; agents[0] is
        // then Agent0.
        for (int i = 0; i < 4; ++i)
            agents.push_back(world.find("Agent" + std::to_string(i))->getComponent<NavAgent>());
    }
    // The position is set before the agent is added, so the component starts out where the test
    // wants it.
    NavAgent& newAgent(Vec3 at) {
        SceneObject& o = make("Walker");
        o.transform().setPosition(at);
        return o.addComponent<NavAgent>();
    }
    // Three conditions together: no path still being worked out, the remaining distance within
    // 0.05 of the stopping distance, and the agent practically at rest. An agent without a path
    // reports an infinite remaining distance and so does not count as arrived.
    static bool arrived(const NavAgent& a) {
        return !a.pathPending() && a.remainingDistance() <= a.stoppingDistance + 0.05f &&
               glm::length(a.velocity()) < 1e-3f;
    }
    // Plain pointers to components that belong to the scene's objects; they hold good as long as
    // those objects live.
    std::vector<NavAgent*> agents;
    test::ContentDir range;
};

TEST_F(NavRange, TheMeshCoversTheFloorButNotWallsOrCrates) {
    step();
    ASSERT_TRUE(nav::hasMesh(world));
    EXPECT_TRUE(nav::isOnMesh(world, {5, 0, -10}));
    EXPECT_TRUE(nav::isOnMesh(world, {-14, 0.3f, -10})) << "the low step stays walkable";
    EXPECT_TRUE(nav::isOnMesh(world, {14, 1, -14})) << "the platform, reached by the ramp";
    EXPECT_TRUE(nav::isOnMesh(world, {14, 0.5f, -9.5f})) << "the ramp itself";
    EXPECT_FALSE(nav::isOnMesh(world, {0, 0, 0})) << "under the inner wall";
    EXPECT_FALSE(nav::isOnMesh(world, {0, 0, 7})) << "under a crate";
    EXPECT_FALSE(nav::isOnMesh(world, {0, 0, 7.7f})) << "within an agent's radius of a crate";
    bool complete = false;
    auto path = nav::findPath(world, {5, 0, -10}, {14, 1, -14}, &complete);
    EXPECT_TRUE(complete) << "up the ramp onto the platform";
    std::vector<Vec3> tris = nav::meshTriangles(world);
    // The list is flat, one Vec3 for each corner, so 30 is a number of points and not of
    // triangles.
    ASSERT_GT(tris.size(), 30u);
    for (Vec3 p : tris) {
        EXPECT_LE(std::fabs(p.x), 20.0f);
        EXPECT_LE(std::fabs(p.z), 20.0f);
        EXPECT_GT(p.y, -0.05f);
        EXPECT_LT(p.y, 1.25f) << "nothing walkable above the platform";
    }
}

TEST_F(NavRange, AgentsCrossTheFieldStopAtTheirStoppingDistanceAndNeverLeaveTheMesh) {
    // The condition also checks the mesh while it waits. It uses EXPECT because ASSERT returns
    // without a value, which a lambda returning bool does not allow.
    bool allArrived = stepUntil(
        [&] {
            for (NavAgent* a : agents) {
                EXPECT_TRUE(nav::isOnMesh(world, a->transform().position())) << a->object().name();
                if (!arrived(*a)) return false;
            }
            return true;
        },
        60 * 20);
    ASSERT_TRUE(allArrived);
    for (NavAgent* a : agents) {
        // The expected gap is the agent's own stopping distance, not zero: with a stopping
        // distance of 1 it must rest between 0.85 and 1.15 from its goal.
        float d = flatDistance(a->transform().position(), *a->destination());
        EXPECT_NEAR(d, a->stoppingDistance, 0.15f) << a->object().name();
        EXPECT_TRUE(a->pathComplete());
    }
    // They stay stopped.
    std::vector<Vec3> at;
    for (NavAgent* a : agents)
        at.push_back(a->transform().position());
    step(60);
    for (std::size_t i = 0; i < agents.size(); ++i)
        EXPECT_LT(glm::length(agents[i]->transform().position() - at[i]), 0.01f);
}

TEST_F(NavRange, AnAgentGoesAroundTheWallRatherThanThroughIt) {
    NavAgent& a = newAgent({0, 0, -6});
    Vec3 goal{0, 0, 6};
    a.setDestination(goal);
    float walked = 0;
    Vec3 last = a.transform().position();
    ASSERT_TRUE(stepUntil(
        [&] {
            Vec3 p = a.transform().position();
            // Adds up the small moves between polls, which gives the length of the way really
            // taken rather than the distance from start to end.
            walked += glm::length(p - last);
            last = p;
            EXPECT_TRUE(nav::isOnMesh(world, p));
            // The wall is taken as the strip from x -10 to 10 and 0.25 to either side of z 0;
            // start and goal lie on opposite sides of it.
            EXPECT_FALSE(std::fabs(p.z) < 0.25f && std::fabs(p.x) < 10.0f) << "through the wall at " << p.x;
            return arrived(a);
        },
        60 * 20));
    EXPECT_LT(flatDistance(a.transform().position(), goal), 0.1f);
    // The bound is 19.2. Passing an end of the wall at x 10 takes two legs of about 11.7, some
    // 23.3 in all, so a real detour clears it and a path through the wall does not.
    EXPECT_GT(walked, 1.6f * 12.0f) << "the straight line is 12 long";
    // NaN is the one value that differs from itself, so this comparison rules it out.
    EXPECT_EQ(a.remainingDistance(), a.remainingDistance()); // a number once the path is known
}

TEST_F(NavRange, WithPositionMovingOffItSteersAndFollowsTheObjectMovedByOthers) {
    NavAgent& a = newAgent({-15, 0, 15});
    a.movesPosition = false;
    a.setDestination({-15, 0, 5});
    step();
    Vec3 start = a.transform().position();
    step(10);
    EXPECT_EQ(a.transform().position(), start) << "the agent itself does not move the object";
    EXPECT_GT(glm::length(a.desiredVelocity()), 1.0f);
    EXPECT_FALSE(std::isinf(a.remainingDistance()));
    // Something else moves it (root motion, a body) along the desired velocity.
    ASSERT_TRUE(stepUntil(
        [&] {
            if (arrived(a)) return true;
            Vec3 v = a.desiredVelocity();
            EXPECT_TRUE(glm::length(v) > 0.01f || a.remainingDistance() < 0.2f);
            // The test plays the outside mover here: desired velocity times the length of a step
            // is the distance for one step.
            a.transform().setPosition(a.transform().position() + v * kStep);
            return false;
        },
        60 * 10));
    EXPECT_LT(flatDistance(a.transform().position(), {-15, 0, 5}), 0.2f);
    // Carried far away by something else, it replans from where it really is.
    a.setDestination({-15, 0, 15});
    // From (-5, -15) to the new goal is about 31.6 in a straight line, but from where the agent
    // stood before it is only about 10. More than 25 remaining therefore shows that the path
    // starts at the new position.
    a.transform().setPosition({-5, 0, -15});
    step(3);
    EXPECT_GT(a.remainingDistance(), 25.0f);
}

TEST_F(NavRange, ABodyMovedByTheAgentGathersNoFallOfItsOwn) {
    // A dynamic body the agent carries for a while and then lets go of stays on the ground,
    // instead of dropping with the speed it would have gathered falling against the mesh.
    NavAgent& a = newAgent({-15, 0, 15});
    // Its feet at the object's origin, so it hangs a little above the floor where the mesh lies.
    auto& capsule = a.object().addComponent<CapsuleCollider>();
    capsule.setRadius(0.3f);
    capsule.setHeight(1.8f);
    // A height of 1.8 centred at 0.9 puts the bottom of the capsule at the object's origin.
    capsule.setCenter({0, 0.9f, 0});
    RigidBody& body = a.object().addComponent<RigidBody>();
    body.setFreezeRotation(true);
    a.setDestination({-15, 0, 5});
    step(120);
    // Checked while the agent is still carrying the body: after 120 steps, fall speed that had
    // been gathering would show here.
    EXPECT_LT(std::fabs(body.velocity().y), 0.05f);
    const float carriedAt = a.transform().position().y;
    // From here on the agent no longer writes the position, and the body has to hold itself up.
    a.movesPosition = false;
    float lowest = carriedAt;
    for (int i = 0; i < 30; ++i) {
        step();
        // The lowest point over all 30 steps is kept, so a dip that recovers before the end still
        // counts. The 0.15 allowed below leaves room to settle from the mesh onto the floor.
        lowest = std::min(lowest, a.transform().position().y);
    }
    EXPECT_GT(lowest, carriedAt - 0.15f);
}

TEST_F(NavRange, TurningFollowsTheMotionOnlyWhenAsked) {
    NavAgent& turner = newAgent({-16, 0, -16});
    NavAgent& fixed = newAgent({-16, 0, -12});
    fixed.turnsToMotion = false;
    turner.setDestination({-6, 0, -16}); // along +x
    fixed.setDestination({-6, 0, -12});
    step(60);
    // The dot product of two unit vectors is the cosine of the angle between them: 0.95 allows
    // about 18 degrees, and 0.999 below about 2.6. Both agents travel along +x, so the fixed one
    // ends up facing square to its motion.
    EXPECT_GT(glm::dot(turner.transform().forward(), Vec3(1, 0, 0)), 0.95f);
    EXPECT_GT(glm::dot(fixed.transform().forward(), Vec3(0, 0, 1)), 0.999f) << "left facing +z";
}

TEST_F(NavRange, AnAgentHeldInPlaceIsNoticedAsStuck) {
    NavAgent& a = newAgent({-15, 0, 15});
    a.movesPosition = false; // and nothing else moves it either
    a.setDestination({-15, 0, 5});
    step(30);
    // Too early to give up: being stuck has to be noticed after more than 30 steps and by 120.
    EXPECT_FALSE(a.isStuck());
    step(90);
    EXPECT_TRUE(a.isStuck());
    EXPECT_GT(glm::length(a.desiredVelocity()), 1.0f) << "it still says where it wants to go";
}

TEST_F(NavRange, AnUnreachableDestinationIsReportedOnceAndTheAgentStays) {
    step();
    NavAgent& a = newAgent({-15, 0, -15});
    step();
    // Taken after a step with the agent in place, so settling onto the mesh is not mistaken for
    // walking later.
    Vec3 at = a.transform().position();
    // The mesh ends at z 20, so this goal lies 60 beyond it. Both calls must fail, yet the second,
    // identical one adds no log line.
    EXPECT_FALSE(a.setDestination({0, 0, 80}));
    EXPECT_FALSE(a.setDestination({0, 0, 80}));
    step(60);
    EXPECT_EQ(logCount("no reachable point near the destination"), 1);
    EXPECT_FALSE(a.hasPath());
    EXPECT_TRUE(std::isinf(a.remainingDistance()));
    EXPECT_LT(glm::length(a.transform().position() - at), 1e-4f);
}

TEST_F(NavRange, APointOffTheMeshGoesToTheNearestReachablePoint) {
    NavAgent& a = newAgent({0, 0, 17});
    ASSERT_TRUE(a.setDestination({0, 0.5f, 7})); // the middle of a crate
    ASSERT_TRUE(stepUntil([&] { return arrived(a); }, 60 * 10));
    float d = flatDistance(a.transform().position(), {0, 0, 7});
    // The crate's centre is at z 7, and 0.7 away from it is still off the mesh. The agent must
    // therefore stop clear of the centre, but within 1.5 of it.
    EXPECT_GT(d, 0.5f);
    EXPECT_LT(d, 1.5f);
}

TEST_F(NavRange, TheMeshIsBuiltAgainWhenAWallIsMoved) {
    NavAgent& a = newAgent({0, 0, -6});
    a.setDestination({0, 0, 6});
    step(5);
    int builds = nav::buildCount(world);
    ASSERT_FALSE(nav::isOnMesh(world, {0, 0, 0}));
    // Makes sure the agent has planned the long way round first; otherwise the short distance
    // after the rebuild would prove nothing.
    ASSERT_GT(a.remainingDistance(), 20.0f);
    world.find("Wall")->transform().setPosition({0, 1, 30}); // out of the range
    step(3);
    // Exactly one more build: the move must be noticed within three steps and must not set off a
    // build on each of them.
    EXPECT_EQ(nav::buildCount(world), builds + 1);
    EXPECT_TRUE(nav::isOnMesh(world, {0, 0, 0}));
    // The straight way from z -6 to 6 is 12 at most, so under 13 means the agent replanned on the
    // new mesh without being given its destination again.
    EXPECT_LT(a.remainingDistance(), 13.0f) << "the agent now goes straight";
    step(10);
    EXPECT_EQ(nav::buildCount(world), builds + 1) << "nothing more changed";
}

TEST_F(NavRange, AgentsSteerAroundEachOther) {
    NavAgent& a = newAgent({-16, 0, -4});
    NavAgent& b = newAgent({-8, 0, -4});
    a.setDestination({-8, 0, -4});
    b.setDestination({-16, 0, -4});
    // Starts above any distance that can occur, as the agents begin 8 apart; the first poll
    // replaces it.
    float closest = 100;
    ASSERT_TRUE(stepUntil(
        [&] {
            closest = std::min(closest, flatDistance(a.transform().position(), b.transform().position()));
            return arrived(a) && arrived(b);
        },
        60 * 15));
    // The two circles touch at 0.8, so 0.5 tolerates some overlap while swapping places, whereas
    // walking straight through would bring the distance close to 0.
    EXPECT_GT(closest, 0.5f) << "two agents of radius 0.4 passed through each other";
    EXPECT_LT(flatDistance(a.transform().position(), {-8, 0, -4}), 0.2f);
    EXPECT_LT(flatDistance(b.transform().position(), {-16, 0, -4}), 0.2f);
}

TEST_F(NavRange, StopHaltsTheAgentAndResumeGoesOn) {
    NavAgent& a = *agents[0];
    // With no stopping distance, the agent has to go all the way to its destination after
    // resuming.
    a.stoppingDistance = 0;
    step(30);
    a.stop();
    // Leaves time to brake before the resting position is recorded.
    step(30);
    Vec3 at = a.transform().position();
    step(30);
    EXPECT_LT(glm::length(a.transform().position() - at), 1e-3f);
    // Stopping keeps the path, which is why resume needs no new destination.
    EXPECT_TRUE(a.hasPath());
    a.resume();
    ASSERT_TRUE(stepUntil([&] { return arrived(a); }, 60 * 20));
}

TEST_F(NavRange, TheDumpShowsAgentsAndJoints) {
    step(30);
    Json dump = app::worldDump(world);
    // Without these flags the test would pass on a dump that holds no agent or no hinge, since the
    // checks inside the loops would not run.
    bool sawAgent = false, sawJoint = false;
    for (const Json& o : dump["objects"]) {
        for (const Json& c : o["components"]) {
            if (c["type"] == "NavAgent") {
                sawAgent = true;
                for (const char* k :
                     {"destination", "remainingDistance", "desiredVelocity", "stopped", "pathPending"})
                    EXPECT_TRUE(c["fields"].contains(k)) << k;
                EXPECT_TRUE(c["fields"]["remainingDistance"].is_number());
            }
            if (c["type"] == "HingeJoint") {
                sawJoint = true;
                EXPECT_EQ(c["fields"]["holding"], true);
                EXPECT_TRUE(c["fields"]["connectedBody"].is_string());
            }
        }
    }
    EXPECT_TRUE(sawAgent);
    EXPECT_TRUE(sawJoint);
}

// Adds nothing to the base fixture; the separate type gives these tests a suite that starts
// without the range.
class NavEmpty : public test::WorldFixture {};

TEST_F(NavEmpty, NoStaticGeometryMeansAnEmptyMeshAndAgentsStayPutWithOneWarning) {
    SceneObject& o = make("Lonely");
    o.transform().setPosition({1, 0, 2});
    auto& a = o.addComponent<NavAgent>();
    a.setDestination({5, 0, 5});
    step(60);
    // A second, different destination, to show that the warning is not repeated for each request.
    a.setDestination({6, 0, 6});
    step(60);
    EXPECT_FALSE(nav::hasMesh(world));
    EXPECT_EQ(o.transform().position(), Vec3(1, 0, 2));
    EXPECT_EQ(a.desiredVelocity(), Vec3(0));
    EXPECT_EQ(logCount("the mesh is empty"), 1);
}

TEST_F(NavEmpty, OnlyCollidersOnTheChosenLayersCount) {
    SceneObject& floor = make("Floor");
    // The box is 1 thick and centred at -0.5, so its top is at height 0.
    floor.transform().setPosition({0, -0.5f, 0});
    floor.addComponent<BoxCollider>().setSize({20, 1, 20});
    SceneObject& ghost = make("Ghost");
    ghost.setLayer(8);
    // A cube of side 2 centred at height 1 stands on the floor and covers the origin, the point
    // queried below.
    ghost.transform().setPosition({0, 1, 0});
    ghost.addComponent<BoxCollider>().setSize({2, 2, 2});
    auto& settings = make("Navigation").addComponent<NavMeshSettings>();
    EXPECT_FALSE(nav::isOnMesh(world, {0, 0, 0})) << "every layer counts by default";
    // Clears bit 8 and leaves the other bits set, so the ghost drops out while the floor still
    // counts.
    settings.layers = ~(1u << 8);
    step(2); // a changed setting builds the mesh again at the next physics step
    EXPECT_TRUE(nav::isOnMesh(world, {0, 0, 0}));
}

// Bad agent and joint settings are one level-data error at the value, with the object's path.
struct BadCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    // JSON text of a single component, placed in the scene as it stands.
    const char* component;
    // Words the error message must contain.
    const char* says;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadCase; failures then show the case's name instead of raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class BadSettings : public test::WorldFixture, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSettings, AreOneClearError) {
    const BadCase& c = GetParam();
    // The component under test follows a RigidBody on the same object, so a joint case has a body
    // to work with and the error comes from the bad value.
    std::string scene = std::string(R"([
  {"name": "Anchor", "components": [{"type": "RigidBody"}]},
  {"name": "Thing", "components": [
    {"type": "RigidBody"},
    )") + c.component + "]}\n]";
    std::string error = loadError(scene);
    // The pattern must match the whole text: file, line, column, then the path of the faulty
    // object.
    EXPECT_THAT(error, ::testing::MatchesRegex("test\\.json:[0-9]+:[0-9]+: /Thing: .*")) << error;
    EXPECT_THAT(error, HasSubstr(c.says));
    // Anchor is valid in itself, so an empty world shows that objects from the same file go too
    // when one of them fails.
    EXPECT_TRUE(world.roots().empty()) << "a failed load leaves nothing behind";
}

// Each case breaks one rule, such as a lower limit of 40 above an upper one of -40, or a swing of
// 200 where 180 is the most. The last sets a field that appears in the dump but is worked out by
// the agent.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettings,
    ::testing::Values(
        BadCase{"NegativeAgentRadius", R"({"type": "NavAgent", "radius": -0.5})", "0 or more"},
        BadCase{"NegativeSpeed", R"({"type": "NavAgent", "speed": -1})", "0 or more"},
        BadCase{"AgentSpeedNotANumber", R"({"type": "NavAgent", "speed": "fast"})", "expected a number"},
        BadCase{"NegativeCellSize", R"({"type": "NavMeshSettings", "cellSize": -0.1})", "0 or more"},
        BadCase{"ConnectedBodyNamesNothing",
                R"({"type": "HingeJoint", "connectedBody": "/Nobody:RigidBody"})", "names nothing"},
        BadCase{"ConnectedBodyWithoutBody", R"({"type": "FixedJoint", "connectedBody": "/Thing:Camera"})",
                "no such component"},
        BadCase{"HingeLimitsOutOfOrder", R"({"type": "HingeJoint", "limits": [40, -40]})", "out of order"},
        BadCase{"TwistLimitsOutOfOrder", R"({"type": "ConeJoint", "twistLimits": [10, -10]})",
                "out of order"},
        BadCase{"SwingBeyondAHalfTurn", R"({"type": "ConeJoint", "swingLimits": [200, 10]})", "0 to 180"},
        BadCase{"ZeroAxis", R"({"type": "HingeJoint", "axis": [0, 0, 0]})", "must not be zero"},
        BadCase{"NegativeBreakForce", R"({"type": "FixedJoint", "breakForce": -5})", "0 or more"},
        BadCase{"ComputedFieldSet", R"({"type": "NavAgent", "remainingDistance": 3})", "cannot be set"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
