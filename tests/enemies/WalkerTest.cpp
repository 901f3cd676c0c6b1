// The walker's path, its blocker and its stops; the debris pieces; breakable objects; and the
// shattering of a model into debris.
#include "support/WorldFixture.h"

#include "enemies/Shatter.h"
#include "enemies/Walkers.h"
#include "engine/core/Layers.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

using namespace ip;

namespace {

std::string vec(Vec3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

class WalkerTest : public test::WorldFixture {
protected:
    // A walker at `start` following the waypoints in order; `walker` adds fields to its
    // CharterScript, `extra` adds scene objects.
    void walkerLevel(Vec3 start, const std::vector<Vec3>& waypoints, const std::string& walker = "",
                     const std::string& extra = "") {
        std::string nodes;
        for (std::size_t i = 0; i < waypoints.size(); ++i)
            nodes += std::string(i ? ", " : "") + R"({"name": "Node", "transform": {"position": )" +
                     vec(waypoints[i]) + "}}";
        load(R"([{"name": "Path", "children": [)" + nodes + R"(]},
            {"name": "Walker", "transform": {"position": )" +
             vec(start) + R"(}, "components": [
                {"type": "CharterScript", "speed": 2, "pathsGiven": "/Path")" +
             walker + "}]}" + extra + "]");
        walkerObject = world.find("Walker");
        script = walkerObject->getComponent<CharterScript>();
    }
    Vec3 position() const { return walkerObject->transform().position(); }
    double seconds() const { return world.time().time(); }
    int count(std::string_view name) const {
        int n = 0;
        for (SceneObject* o : world.allObjects())
            n += o->name() == name;
        return n;
    }
    std::vector<SceneObject*> debris() const {
        std::vector<SceneObject*> out;
        for (SceneObject* o : world.allObjects())
            if (o->name() == kDebrisName) out.push_back(o);
        return out;
    }

    SceneObject* walkerObject = nullptr;
    CharterScript* script = nullptr;
};

struct Leg {
    const char* name;
    Vec3 first; // 10 units from the start at the origin
};
void PrintTo(const Leg& l, std::ostream* os) {
    *os << l.name;
}

class WalkerLegTest : public WalkerTest, public ::testing::WithParamInterface<Leg> {};

TEST_P(WalkerLegTest, ReachesTenUnitsAtSpeedTwoInFiveSecondsFacingLevelThenTurnsAtOnce) {
    const Vec3 first = GetParam().first;
    const Vec3 second = first + Vec3(10, 0, 0);
    walkerLevel(Vec3(0), {first, second});

    step(150); // 2.5 s: half way, on the straight line through the air
    EXPECT_NEAR(math::distance(position(), first * 0.5f), 0, 0.01f);
    const Vec3 level = math::normalized(Vec3(first.x, 0, first.z));
    EXPECT_NEAR(walkerObject->transform().forward().y, 0, 1e-4f); // only turned about the vertical
    EXPECT_NEAR(glm::dot(walkerObject->transform().forward(), level), 1, 1e-4f);

    ASSERT_TRUE(stepUntil([&] { return script->counter == 1; }, 200));
    EXPECT_GT(seconds(), 4.9f);
    EXPECT_LE(seconds(), 5.0f + 1e-3f);
    EXPECT_LT(math::distance(position(), first), CharterScript::kArrival);

    step(); // the very next frame faces the next waypoint
    Vec3 toSecond = second - position();
    EXPECT_NEAR(
        glm::dot(walkerObject->transform().forward(), math::normalized(Vec3(toSecond.x, 0, toSecond.z))), 1,
        1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Heights, WalkerLegTest,
                         ::testing::Values(Leg{"Level", {0, 0, 10}}, Leg{"Above", {0, 6, 8}},
                                           Leg{"Below", {0, -6, 8}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkerTest, ThreeWaypointsAreVisitedInOrderWithoutEnd) {
    const std::vector<Vec3> nodes{{0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
    walkerLevel(Vec3(0), nodes);
    std::vector<int> visits{script->counter};
    for (int frame = 0; frame < 60 * 60 && visits.size() < 10; ++frame) {
        step();
        if (script->counter == visits.back()) continue;
        // It moves on only from the waypoint it was heading for.
        EXPECT_LT(math::distance(position(), nodes[static_cast<std::size_t>(visits.back())]),
                  CharterScript::kArrival);
        visits.push_back(script->counter);
    }
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, 0}));

    // The way back from the last waypoint to the first is walked too: the loop is closed.
    ASSERT_TRUE(stepUntil([&] { return script->isComplete; }, 600));
    EXPECT_LT(math::distance(position(), nodes[2]), CharterScript::kArrival);
    step();
    EXPECT_EQ(script->counter, 0);
    EXPECT_FALSE(script->isComplete);
    ASSERT_TRUE(stepUntil([&] { return script->counter == 1; }, 600));
    EXPECT_LT(math::distance(position(), nodes[0]), CharterScript::kArrival);
}

TEST_F(WalkerTest, SwitchedOffItFreezesAndSwitchedOnItHeadsForTheSameWaypoint) {
    walkerLevel(Vec3(0), {{0, 0, 10}, {10, 0, 10}});
    step(60);
    const Vec3 held = position();
    script->setEnabled(false);
    step(120);
    EXPECT_EQ(position(), held);
    EXPECT_EQ(script->counter, 0);
    script->setEnabled(true);
    ASSERT_TRUE(stepUntil([&] { return script->counter == 1; }, 300));
    EXPECT_LT(math::distance(position(), Vec3(0, 0, 10)), CharterScript::kArrival);
}

struct Probe {
    const char* name;
    const char* obstacle; // name of the box ahead
    float at;             // its z (a 1-unit box)
    Vec3 offset;          // frontoffSets
    float stopsAt;        // the walker's z once it stands, or < 0 when it keeps going
};
void PrintTo(const Probe& p, std::ostream* os) {
    *os << p.name;
}

class WalkerProbeTest : public WalkerTest, public ::testing::WithParamInterface<Probe> {};

TEST_P(WalkerProbeTest, OnlyTheNamedBlockerWithinSixUnitsAheadHoldsTheWalker) {
    const Probe p = GetParam();
    walkerLevel(Vec3(0), {{0, 0, 20}}, R"(, "frontoffSets": )" + vec(p.offset),
                R"(, {"name": ")" + std::string(p.obstacle) + R"(", "transform": {"position": [0, 0, )" +
                    std::to_string(p.at) + R"(]}, "components": [{"type": "BoxCollider"}]})");
    step(300);
    if (p.stopsAt < 0) {
        EXPECT_GT(position().z, 9.0f);
        return;
    }
    EXPECT_NEAR(position().z, p.stopsAt, 0.05f);
    // It waits as long as the blocker stands, and goes on once it is gone.
    world.destroy(*world.find(p.obstacle));
    step(60);
    EXPECT_NEAR(position().z, p.stopsAt + 2, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, WalkerProbeTest,
    ::testing::Values(Probe{"BlockerAhead", "pasted__polySurface1", 5, {0, 0, 0}, 0},
                      // The face at 7.5 comes within the probe's 6 units once the walker is past 1.5.
                      Probe{"BlockerFurther", "pasted__polySurface1", 8, {0, 0, 0}, 1.5f},
                      Probe{"ProbeRaisedOverIt", "pasted__polySurface1", 5, {0, 3, 0}, -1},
                      Probe{"ProbeStartsPastIt", "pasted__polySurface1", 5, {0, 0, 6}, -1},
                      Probe{"OtherObstacle", "Rock", 5, {0, 0, 0}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WalkerTest, StaysPutWhenHeldByLevelDataOrWithNowhereToGo) {
    struct Case {
        const char* name;
        std::vector<Vec3> nodes;
        std::string fields;
        bool warns;
    };
    for (const Case& c : {Case{"held", {{0, 0, 10}}, R"(, "isCollideWithPoliceCar": true)", false},
                          Case{"path without waypoints", {}, "", true}}) {
        SCOPED_TRACE(c.name);
        world.clear();
        Log::clear();
        walkerLevel(Vec3(1, 2, 3), c.nodes, c.fields);
        step(120);
        EXPECT_EQ(position(), Vec3(1, 2, 3));
        EXPECT_EQ(Log::contains("/Walker: CharterScript: the path has no waypoints"), c.warns);
    }

    // No path at all.
    world.clear();
    Log::clear();
    SceneObject& lost = make("Lost");
    lost.transform().setPosition(Vec3(1, 2, 3));
    lost.addComponent<CharterScript>().speed = 2;
    step(120);
    EXPECT_EQ(lost.transform().position(), Vec3(1, 2, 3));
    EXPECT_TRUE(Log::contains("/Lost: CharterScript: the path has no waypoints"));
}

TEST_F(WalkerTest, DebrisGetsOneEqualPushOfOneHundredToOneNinetyNineAndIsGoneAfterNineSeconds) {
    physics::setGravity(world, Vec3(0));
    std::vector<Handle<SceneObject>> pieces;
    for (int i = 0; i < 40; ++i) {
        SceneObject& piece = make("Piece");
        piece.transform().setPosition(Vec3(static_cast<float>(i) * 3, 0, 0));
        piece.addComponent<BoxCollider>();
        piece.addComponent<RigidBody>(); // mass 1
        piece.addComponent<DeathParts>();
        pieces.emplace_back(&piece);
    }
    step(3); // two frames of 1/60 s hold the first fixed step of 0.02 s
    std::vector<int> forces;
    for (auto& h : pieces) {
        const Vec3 v = h->getComponent<RigidBody>()->velocity();
        const float r = v.x / 0.02f; // a force over one fixed step on a unit mass
        EXPECT_NEAR(v.y, v.x, 1e-4f);
        EXPECT_NEAR(v.z, v.x, 1e-4f);
        EXPECT_NEAR(r, std::round(r), 0.01f);
        forces.push_back(static_cast<int>(std::round(r)));
    }
    auto [lo, hi] = std::minmax_element(forces.begin(), forces.end());
    EXPECT_GE(*lo, 100);
    EXPECT_LE(*hi, 199);
    EXPECT_GT(*hi - *lo, 30); // drawn per piece, not once

    // The push is given once: velocities hold without gravity.
    step(30);
    EXPECT_NEAR(pieces[0]->getComponent<RigidBody>()->velocity().x, forces[0] * 0.02f, 1e-3f);

    ASSERT_TRUE(stepUntil([&] { return seconds() >= 8.9f; }));
    EXPECT_EQ(count("Piece"), 40);
    step(12); // 9.1 s
    EXPECT_EQ(count("Piece"), 0);
}

// A breakable crate (with a lid) that a body tagged `tag` flies into.
class BreakableTest : public WalkerTest, public ::testing::WithParamInterface<const char*> {
protected:
    void crateLevel(const std::string& tag) {
        load(R"([
            {"name": "Crate", "components": [{"type": "ClickOrTapToExplode"}, {"type": "Shatter"},
                {"type": "BoxCollider"}, {"type": "MeshRenderer", "mesh": "box"}],
             "children": [{"name": "Lid", "transform": {"position": [0, 0.6, 0], "scale": [1, 0.2, 1]},
                           "components": [{"type": "MeshRenderer", "mesh": "box"}]}]},
            {"name": "Shot", "tag": ")" +
             tag + R"(", "transform": {"position": [0, 0, -3]}, "components": [
                {"type": "SphereCollider", "radius": 0.1},
                {"type": "RigidBody", "useGravity": false, "velocity": [0, 0, 20]}]}])");
    }
    bool loggedOne() const {
        for (const LogLine& l : Log::lines())
            if (l.text == "1") return true;
        return false;
    }
};

TEST_P(BreakableTest, OnlyTheRobotsBulletsBreakIt) {
    const std::string tag = GetParam();
    crateLevel(tag);
    step(30); // half a second: the shot has long arrived
    if (tag == "bullet") {
        EXPECT_TRUE(loggedOne());
        EXPECT_EQ(world.find("Crate"), nullptr);
        EXPECT_EQ(world.find("Lid"), nullptr);
        EXPECT_EQ(debris().size(), 8u); // the shattered crate, 2 x 2 x 2
        return;
    }
    EXPECT_FALSE(loggedOne());
    ASSERT_NE(world.find("Crate"), nullptr);
    for (MeshRenderer* r : world.find("Crate")->getComponentsInChildren<MeshRenderer>())
        EXPECT_TRUE(r->enabled());
    EXPECT_TRUE(debris().empty());
}

TEST_F(BreakableTest, ARifleBulletInFlightBreaksACrateWithABody) {
    // The rifle's own flight (kinematic, moved along its forward) into a crate that can be knocked
    // about: a solid contact needs a moving body on one side.
    load(R"([
        {"name": "Crate", "transform": {"position": [0, 1, 0]}, "components": [
            {"type": "ClickOrTapToExplode"}, {"type": "Shatter"}, {"type": "BoxCollider"},
            {"type": "RigidBody", "useGravity": false}, {"type": "MeshRenderer", "mesh": "box"}]},
        {"name": "Shot", "tag": "bullet", "transform": {"position": [0, 1, -4]}, "components": [
            {"type": "playerBullet"}, {"type": "SphereCollider", "radius": 0.1},
            {"type": "RigidBody", "isKinematic": true}]}])");
    ASSERT_TRUE(stepUntil([&] { return world.find("Crate") == nullptr; }, 30));
    EXPECT_TRUE(loggedOne());
    EXPECT_EQ(debris().size(), 8u);
}

INSTANTIATE_TEST_SUITE_P(Tags, BreakableTest, ::testing::Values("bullet", "bulletEnemy", "Untagged"));

class ShatterTest : public WalkerTest {
protected:
    // A white body 2 units wide with a red barrel sticking out 2 units ahead, high in the air.
    void turretLevel(const std::string& shatter = "") {
        load(R"([{"name": "Turret", "transform": {"position": [0, 20, 0]},
            "components": [{"type": "Shatter")" +
             shatter + R"(}, {"type": "BoxCollider", "size": [2, 2, 2]}],
            "children": [
                {"name": "Body", "transform": {"scale": [2, 2, 2]},
                 "components": [{"type": "MeshRenderer", "mesh": "box"}]},
                {"name": "Barrel", "transform": {"position": [0, 0, 2], "scale": [1, 1, 2]},
                 "components": [{"type": "MeshRenderer", "mesh": "box",
                                 "material": {"color": [1, 0, 0, 1]}}]}]}])");
        turret = world.find("Turret");
        step();
    }
    void explode() { turret->sendMessageToChildren("Explode"); }

    SceneObject* turret = nullptr;
};

TEST_F(ShatterTest, ExplodeHidesTheModelAndThrowsPiecesThatFallAndExpire) {
    turretLevel();
    explode();
    for (MeshRenderer* r : turret->getComponentsInChildren<MeshRenderer>())
        EXPECT_FALSE(r->enabled());

    // The model's box (x and y -1..1 around it, z -1..3) cut 2 x 2 x 2.
    std::vector<SceneObject*> pieces = debris();
    ASSERT_EQ(pieces.size(), 8u);
    std::vector<Vec3> starts;
    for (SceneObject* p : pieces) {
        const Vec3 at = p->transform().position();
        starts.push_back(at);
        EXPECT_NEAR(std::fabs(at.x), 0.5f, 1e-4f);
        EXPECT_NEAR(std::fabs(at.y - 20), 0.5f, 1e-4f);
        EXPECT_TRUE(std::fabs(at.z) < 1e-4f || std::fabs(at.z - 2) < 1e-4f) << at.z;
        EXPECT_EQ(p->layer(), Layers::kIgnoreRaycast);
        ASSERT_NE(p->getComponent<BoxCollider>(), nullptr);
        ASSERT_NE(p->getComponent<RigidBody>(), nullptr);
        ASSERT_NE(p->getComponent<DeathParts>(), nullptr);
        auto* look = p->getComponent<MeshRenderer>();
        ASSERT_NE(look, nullptr);
        EXPECT_EQ(look->mesh.primitiveName(), "box");
        // Cut from the barrel: red; from the body: white.
        EXPECT_EQ(look->material.color, at.z > 1 ? (Color{1, 0, 0, 1}) : Color::white());
    }
    world.destroy(*turret); // as the turret's own death does

    step(30); // half a second: the pieces fly apart
    auto spread = [&](int axis) {
        auto [lo, hi] =
            std::minmax_element(pieces.begin(), pieces.end(), [&](SceneObject* a, SceneObject* b) {
                return a->transform().position()[axis] < b->transform().position()[axis];
            });
        return (*hi)->transform().position()[axis] - (*lo)->transform().position()[axis];
    };
    EXPECT_GT(spread(0), 1.0f + 1.0f);
    EXPECT_GT(spread(2), 2.0f + 1.0f);

    step(120); // 2.5 s: all on their way down
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LT(pieces[i]->transform().position().y, starts[i].y);
        EXPECT_LT(pieces[i]->getComponent<RigidBody>()->velocity().y, 0);
    }

    ASSERT_TRUE(stepUntil([&] { return seconds() > 8.9f; }));
    EXPECT_EQ(debris().size(), 8u);
    step(30);
    EXPECT_TRUE(debris().empty());
}

TEST_F(ShatterTest, PiecesPerAxisFollowDivisionsWithinLimits) {
    for (auto [divisions, pieces] : {std::pair{1, 1}, {3, 27}, {0, 1}, {-2, 1}, {50, 64}}) {
        SCOPED_TRACE(divisions);
        world.clear();
        turretLevel(R"(, "divisions": )" + std::to_string(divisions));
        explode();
        EXPECT_EQ(debris().size(), static_cast<std::size_t>(pieces));
    }
}

TEST_F(ShatterTest, ABrokenOrInvisibleModelThrowsNothingMore) {
    turretLevel();
    explode();
    explode();
    EXPECT_EQ(debris().size(), 8u);

    world.clear();
    turretLevel();
    for (MeshRenderer* r : turret->getComponentsInChildren<MeshRenderer>())
        r->setEnabled(false);
    explode();
    EXPECT_TRUE(debris().empty());
}

} // namespace
