// The sentry guns: engagement and list edges, the aim cone, volley pacing, bullet and missile
// kills paying once, the hand-over of the robot's selection, the firing sound after the robot's
// death, and the heavy walker turret's health bar.
#include "enemies/HandOff.h"
#include "support/WorldFixture.h"

#include "enemies/SentryGun.h"
#include "enemies/Walkers.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Graphics.h"
#include "flow/GamePlay.h"
#include "flow/LevelCounter.h"
#include "presentation/LockOnn.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"

#include <cmath>
#include <string>
#include <vector>

using namespace ip;

namespace {

// Counts the "Explode" messages that reach the turret's model.
class ExplodeProbe : public Behaviour {
    IP_COMPONENT(ExplodeProbe)
public:
    // Static, so the count outlives the turret that received the message, but it also carries over
    // between levels and has to be zeroed before it is used.
    static inline int received = 0;
    void Explode() { ++received; }
};
void ExplodeProbe::describe(Fields<ExplodeProbe>& f) {
    // Messages are sent by name, so Explode is reached only because it is registered here.
    f.message("Explode", &ExplodeProbe::Explode);
}

constexpr float kDt = 0.02f; // one physics step per frame

// A level with a camera looking down +z at a turret standing at the origin (its head at the same
// point, so head and body distances agree), the robot in front of it, the two aim points, and the
// level manager. Walker turrets ride a "Walker" object.
class SentryGunTest : public test::WorldFixture {
protected:
    SentryGunTest() {
        auto& r = Registry::instance();
        // The probe must be registered before a scene naming its type is loaded.
        r.add<ExplodeProbe>();
        // Ties a tag to the component type that takes a missile's hit. The missile pair test gives
        // its turrets these tags in place of the default SentryGunTag.
        Missle::receiveWith<SentryGunForMechHeavy>("sentryGunMech");
        Missle::receiveWith<SentryGunForMechSimple>("sentryGun");
        content.write("templates/enemyShot.json",
                      R"({"name": "EnemyShot", "components": [{"type": "Bullet"}]})");
        content.write("templates/boom.json", R"({"name": "Boom"})");
        content.write("templates/cursor.json", R"({"name": "Cursor", "components": [{"type": "LockOnn"}]})");
        world.scenes().templates().setContentDir(content.path());
        ExplodeProbe::received = 0;
    }

    // Relies on the type names: both walker types contain ForMech and neither of the other two
    // does.
    static bool isWalker(const std::string& type) { return type.find("ForMech") != std::string::npos; }

    // `type` is one of the four turret types; the robot stands at `robotAt`.
    // `type` is one of the four turret types; the robot stands at `robotAt`. A walker faces down +z
    // toward its first waypoint and walks there at `walkerSpeed`.
    void level(const std::string& type, Vec3 robotAt, const std::string& tag = "SentryGunTag",
               float walkerSpeed = 0) {
        // The list and the selection are static and would otherwise still hold entries from the
        // level before.
        Robot::enemys.clear();
        Robot::currentTarget = 0;
        // This text follows the type inside the component's JSON object, so the additions below
        // begin with a comma.
        std::string fields = R"("bullet": "templates/enemyShot", "explosion": "templates/boom",
                                "lockOn": "templates/cursor")";
        // This type gets its target from the scene data; the other three are given none.
        if (type == "SentryGuntest") fields += R"(, "theTarget": "/J3")";
        if (type == "SentryGunForMechHeavy") fields += R"(, "healthImage": "/UI/Bar:Image")";
        if (isWalker(type))
            fields +=
                R"(, "robot": "/Walker", "script": "/Walker:CharterScript", "Prowler": "/Walker:ClipPlayer")";
        const std::string turret = R"({"name": "SentryGun", "tag": ")" + tag + R"(", "components": [
                {"type": ")" + type +
                                   R"(", )" + fields + R"(},
                {"type": "MeshRenderer", "mesh": "box"},
                {"type": "ClipPlayer", "clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "fire", "length": 1, "loop": true}]},
                {"type": "AudioSource", "loop": true, "clip": {"synth": "laser", "length": 0.5}},
                {"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}],
             "children": [
                {"name": "lookAtMesh", "components": [
                    {"type": "MeshRenderer", "mesh": "box"}, {"type": "ExplodeProbe"},
                    {"type": "AudioSource", "loop": true, "clip": {"synth": "laser", "length": 0.5}}],
                 "children": [
                    {"name": "gunL", "components": [{"type": "AudioSource", "clip": {"synth": "laser", "length": 0.2}}],
                     "children": [{"name": "gunLBarrel", "children": [
                         {"name": "bulletSpawnL", "transform": {"position": [-0.5, 0, 1]}}]}]},
                    {"name": "gunR", "children": [{"name": "gunRBarrel", "children": [
                         {"name": "bulletSpawnR", "transform": {"position": [0.5, 0, 1]}}]}]}]}]})";
        auto num = [](float v) { return std::to_string(v); };
        // A walker turret is a child of Walker and so moves and dies with it. The others stand at
        // the top level of the scene. With the default speed of 0 a walker stays at the origin,
        // which keeps distances exact even while it patrols.
        const std::string holder =
            isWalker(type)
                ? R"({"name": "Path", "children": [{"name": "P0", "transform": {"position": [0, 0, 8]}},
                                                               {"name": "P1", "transform": {"position": [0, 0, -8]}}]},
                                {"name": "Walker", "components": [
                                    {"type": "CharterScript", "pathsGiven": "/Path", "speed": )" +
                      num(walkerSpeed) + R"(}, {"type": "ClipPlayer"}],
                                 "children": [)" +
                      turret + "]}"
                : turret;
        // The bar starts at 0.2 so that a test can tell it has been set to full. J3.Mesh and
        // Bullettarget are the two points that turrets aim at.
        load(R"([
            {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 2, -10]},
             "components": [{"type": "Camera"}]},
            {"name": "GameLogic", "components": [{"type": "GamePlay"}]},
            {"name": "UI", "children": [{"name": "Bar", "components": [{"type": "Image", "filled": true,
                                                                       "fillAmount": 0.2}]}]},
            {"name": "J3", "tag": "J3", "transform": {"position": [)" +
             num(robotAt.x) + ", " + num(robotAt.y) + ", " + num(robotAt.z) + R"(]},
             "components": [{"type": "BoxCollider"}],
             "children": [{"name": "J3.Mesh"}, {"name": "Bullettarget"}]},
            )" +
             holder + "]");
        // Looked up through the base class, so one pointer serves the four types. Both pointers go
        // stale when the world is cleared and are set again by the next call.
        gunObject = world.find("SentryGun");
        gun = gunObject->getComponent<SentryGunBase>();
    }

    void placeRobot(Vec3 p) { world.find("J3")->transform().setPosition(p); }
    // A robot `distance` away from the head, `degrees` to the right of its forward axis.
    static Vec3 around(float distance, float degrees) {
        // The angle runs from +z toward +x: 10 units at 33 degrees is about (5.45, 0, 8.39).
        const float a = degrees * math::kDegToRad;
        return {distance * std::sin(a), 0, distance * std::cos(a)};
    }

    bool listed() const {
        for (auto& e : Robot::enemys)
            if (e.refersTo(gunObject)) return true;
        return false;
    }
    // Objects already due for destruction are left out, although they stay in the world until the
    // frame ends.
    int countNamed(const char* name) const {
        int n = 0;
        for (SceneObject* o : world.allObjects())
            n += o->name() == name && !o->destroyRequested();
        return n;
    }
    int enemyShots() const { return static_cast<int>(world.findAllWithTag("bulletEnemy").size()); }
    int score() { return world.store().getInt("Score"); }

    // `n` rifle bullets enter the turret's trigger in the next frame.
    void hitWithBullets(int n) {
        // The shots are created without a position or a speed, at the origin and so inside the
        // turret's box. They are removed right after one step, so that they cannot count again in
        // a later frame.
        std::vector<SceneObject*> shots;
        for (int i = 0; i < n; ++i) {
            SceneObject& s = make("PlayerShot");
            s.setTag("bullet");
            s.addComponent<SphereCollider>().setTrigger(true);
            s.addComponent<RigidBody>().setKinematic(true);
            shots.push_back(&s);
        }
        step(1, kDt);
        for (SceneObject* s : shots)
            world.destroyImmediate(*s);
    }

    test::ContentDir content;
    SceneObject* gunObject = nullptr;
    SentryGunBase* gun = nullptr;
};

// The head and body distances are the same here, so each edge is met exactly.
TEST_F(SentryGunTest, ExactEdgesChangeNeitherShootingNorMembership) {
    // The robot moves along the z axis at whole distances, which floats hold exactly, so a
    // distance of 30 really compares equal to 30.
    struct Case {
        const char* type;
        float range;        // engagement edge
        float listRange;    // membership edge
        const char* atEdge; // state at the engagement edge after shooting
    } cases[] = {
        {"SentryGun", 30, 15, "shoot"},
        {"SentryGunForMechHeavy", 30, 30, "patrol"}, // walkers walk on at the edge already
        {"SentryGunForMechSimple", 30, 30, "patrol"},
        {"SentryGuntest", 20, 15, "shoot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // One unit inside the edge, so the turret is already shooting and its sound has been
        // started before the edge is tried.
        level(c.type, {0, 0, c.range - 1});
        step(5, kDt);
        ASSERT_EQ(gun->state, "shoot");
        ASSERT_EQ(gun->audioState, "wait");

        // On the edge a walker already goes back to patrol while the other types keep shooting,
        // but no type stops its sound there. State and sound therefore treat the edge differently
        // and must not be merged into one comparison.
        placeRobot({0, 0, c.range});
        step(3, kDt);
        EXPECT_EQ(gun->state, c.atEdge);
        EXPECT_EQ(gun->audioState, "wait") << "exactly on the edge the sound is not stopped";

        placeRobot({0, 0, c.range + 1});
        step(1, kDt);
        EXPECT_EQ(gun->state, "patrol");
        EXPECT_EQ(gun->audioState, "stop");
        // Coming back to the edge from outside starts nothing. The edge keeps whatever held
        // before, so a robot standing on it cannot make the turret flicker.
        placeRobot({0, 0, c.range});
        step(3, kDt);
        EXPECT_EQ(gun->state, "patrol") << "nor restarted";

        // Membership: joined inside, kept on the edge, left outside, not rejoined on the edge.
        placeRobot({0, 0, c.listRange - 1});
        step(2, kDt);
        ASSERT_TRUE(listed());
        ASSERT_TRUE(gun->inTargetList);
        // The same rule for the list: on the edge an entry is neither added nor removed. For
        // SentryGun this edge is 15, far inside its engagement range of 30.
        placeRobot({0, 0, c.listRange});
        step(3, kDt);
        EXPECT_TRUE(listed());
        EXPECT_EQ(Robot::enemys.size(), 1u);
        placeRobot({0, 0, c.listRange + 1});
        step(1, kDt);
        EXPECT_FALSE(listed());
        placeRobot({0, 0, c.listRange});
        step(3, kDt);
        EXPECT_FALSE(listed());
        EXPECT_FALSE(gun->inTargetList);
        // The next case loads the same object names again, so the old level has to go first.
        world.clear();
    }
}

TEST_F(SentryGunTest, WalkerStopsInRangeAndWalksOnBeyondThirty) {
    for (const char* type : {"SentryGunForMechHeavy", "SentryGunForMechSimple"}) {
        SCOPED_TRACE(type);
        level(type, {0, 0, 50}, "SentryGunTag", 2);
        Transform& walker = world.find("Walker")->transform();
        auto* script = walker.object().getComponent<CharterScript>();
        auto* prowler = walker.object().getComponent<ClipPlayer>();
        // Ten frames at 2 units a second is 0.4 units, comfortably over the 0.2 asked for.
        step(10, kDt);
        EXPECT_TRUE(script->enabled());
        EXPECT_GT(walker.position().z, 0.2f) << "walking toward the first waypoint";

        // Measured from where the walker is now, since it has left the origin: 29 is inside its
        // range of 30 and 31 below is outside.
        placeRobot(walker.position() + Vec3(0, 0, 29));
        step(2, kDt);
        EXPECT_EQ(gun->state, "shoot");
        EXPECT_FALSE(script->enabled());
        EXPECT_FALSE(prowler->enabled());
        const Vec3 stopped = walker.position();
        step(10, kDt);
        // Exact equality: a stopped walker must not creep at all.
        EXPECT_EQ(walker.position(), stopped);

        placeRobot(walker.position() + Vec3(0, 0, 31));
        step(2, kDt);
        EXPECT_EQ(gun->state, "patrol");
        EXPECT_TRUE(script->enabled());
        EXPECT_TRUE(prowler->enabled());
        step(10, kDt);
        EXPECT_GT(walker.position().z, stopped.z + 0.2f) << "on along its path";
        world.clear();
    }
}

TEST_F(SentryGunTest, StandAloneTurretLogsTheDistanceOnlyItself) {
    level("SentryGun", {0, 0, 29});
    step(1, kDt);
    EXPECT_TRUE(Log::contains("num 29"));
    world.clear();
    // Without this the line logged by the first turret would still be found, and the check on the
    // walker would fail.
    Log::clear();
    level("SentryGunForMechHeavy", {0, 0, 29});
    step(3, kDt);
    EXPECT_FALSE(Log::contains("num"));
}

TEST_F(SentryGunTest, RobotOutsideTheAimConeIsTrackedButNotFiredAt) {
    struct Case {
        const char* type;
        float cone;
    } cases[] = {{"SentryGun", 30},
                 {"SentryGunForMechHeavy", 35},
                 {"SentryGunForMechSimple", 20},
                 {"SentryGuntest", 20}};
    // For a cone of 30 the robot stands at 33 and then at 27 degrees. A distance of 10 is within
    // range for the four types, so only the angle decides.
    for (const Case& c : cases)
        for (float off : {3.0f, -3.0f}) {
            SCOPED_TRACE(std::string(c.type) + (off > 0 ? " outside" : " inside"));
            level(c.type, around(10, c.cone + off));
            Transform& head = *gunObject->transform().find("lookAtMesh");
            const Quat before = head.rotation();
            // Just one frame, because the head turns toward the robot and after a few more the
            // robot would be inside the cone in both cases.
            step(1, kDt);
            EXPECT_GT(math::angleBetween(before, head.rotation()), 0.1f) << "the head turns either way";
            if (off > 0) {
                EXPECT_EQ(gun->state, "idle");
                EXPECT_EQ(gun->fireRate, 0.0f) << "Fire is not even called";
                EXPECT_EQ(gun->audioState, "ready");
            } else {
                EXPECT_EQ(gun->state, "shoot");
                // Fire adds 6 times the frame time, here 0.12, which also proves that it was
                // called exactly once.
                EXPECT_FLOAT_EQ(gun->fireRate, 6 * kDt);
            }
            world.clear();
        }
}

TEST_F(SentryGunTest, VolleysFollowTheFrameRate) {
    // The periods fit a counter that gains 6 x dt a frame and fires past 1: 0.3 a frame gives 1.2
    // at frame 4, and 0.12 gives 1.08 at frame 9. It starts again from zero, since keeping the
    // remainder of 0.2 would bring the second volley at frame 7 and not 8.
    struct Case {
        const char* type;
        float dt;
        int period;
        const char* aim;
    } cases[] = {
        {"SentryGun", 0.05f, 4, "J3.Mesh"},
        {"SentryGun", 0.02f, 9, "J3.Mesh"},
        {"SentryGunForMechHeavy", 0.05f, 4, "Bullettarget"},
        {"SentryGuntest", 0.02f, 9, "J3.Mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.dt));
        level(c.type, {0, 0, 10});
        std::vector<int> volleys;
        for (int frame = 1; frame <= 3 * c.period; ++frame) {
            // Counting before and after a single step ties each volley to its exact frame.
            const int before = enemyShots();
            step(1, c.dt);
            const int fired = enemyShots() - before;
            if (fired) {
                EXPECT_EQ(fired, 2) << "a volley is one bullet per muzzle";
                volleys.push_back(frame);
            }
        }
        EXPECT_EQ(volleys, (std::vector<int>{c.period, 2 * c.period, 3 * c.period}));
        for (SceneObject* shot : world.findAllWithTag("bulletEnemy")) {
            auto* b = shot->getComponent<Bullet>();
            ASSERT_NE(b, nullptr);
            // The heavy walker aims at Bullettarget, the other types in this table at J3.Mesh.
            EXPECT_TRUE(b->theTarget.refersTo(world.find(c.aim)));
        }
        world.clear();
    }
}

TEST_F(SentryGunTest, FortyRifleHitsKillOnceAndPayOnce) {
    struct Case {
        const char* type;
        int pays;     // enemies counted; the score rises ten times as much
        int explodes; // "Explode" messages reaching the model
    } cases[] = {
        {"SentryGun", 1, 1},
        {"SentryGunForMechHeavy", 1, 0},
        {"SentryGunForMechSimple", 1, 1},
        {"SentryGuntest", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        level(c.type, {0, 0, 5});
        // Zeroed for each case, as the previous turret's messages are still counted.
        ExplodeProbe::received = 0;
        step(3, kDt);
        ASSERT_TRUE(listed());
        ASSERT_TRUE(gun->hasLockOn) << "the only entry is the selected one";
        // A handle turns false once its object is gone, so it can be tested after the kill, when a
        // raw pointer could not.
        Handle<SceneObject> cursor = gun->lockOnCursor;
        ASSERT_TRUE(cursor);
        // The count and the score carry on from one case to the next, so the checks compare
        // differences.
        const float counted = level::enemycount;
        const int scored = score();
        Handle<SceneObject> self(gunObject);
        // For the two types that do not walk there is no Walker, so this handle is empty from the
        // start and the check below holds trivially.
        Handle<SceneObject> walker(world.find("Walker"));

        // A hit costs one health out of 40, so 39 leave the turret alive with 1.
        hitWithBullets(39);
        ASSERT_TRUE(self);
        EXPECT_EQ(gun->health, 1);
        EXPECT_EQ(countNamed("Boom"), 0);

        // One of the five kills; the other four arrive at a turret that is already dead and must
        // not pay, explode or remove anything a second time.
        hitWithBullets(5); // the fortieth and a few more in the same frame
        EXPECT_FALSE(self);
        EXPECT_FALSE(cursor);
        EXPECT_FALSE(walker) << "a walker goes with its turret";
        EXPECT_TRUE(Robot::enemys.empty());
        // Further frames would bring out a late second payment. SentryGuntest pays nothing, yet
        // still leaves its one explosion.
        step(5, kDt);
        EXPECT_EQ(level::enemycount, counted + static_cast<float>(c.pays));
        EXPECT_EQ(score(), scored + 10 * c.pays);
        EXPECT_EQ(countNamed("Boom"), 1);
        EXPECT_EQ(ExplodeProbe::received, c.explodes);
        world.clear();
    }
}

TEST_F(SentryGunTest, MissilePairKillsAWalkerTurretOnce) {
    struct Case {
        const char* type;
        const char* tag;
    } cases[] = {{"SentryGunForMechHeavy", "sentryGunMech"}, {"SentryGunForMechSimple", "sentryGun"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The tag has to be the one registered for this type in the constructor.
        level(c.type, {0, 0, 10}, c.tag);
        step(2, kDt);
        ASSERT_TRUE(listed());
        const float counted = level::enemycount;
        const int scored = score();
        Handle<SceneObject> self(gunObject), walker(world.find("Walker"));
        // The robot's pair, side by side, strikes in the same step.
        for (float x : {-0.7f, 0.7f}) {
            SceneObject& m = make("Rocket");
            // Mirrored about the middle, the two rockets have the same distance to cover, about
            // 2.12 units to the centre.
            m.transform().setPosition({x, 0, -2});
            m.addComponent<Missle>().theTarget = gunObject;
            m.addComponent<SphereCollider>().setTrigger(true);
            m.addComponent<RigidBody>().setKinematic(true);
        }
        // Gives up after 100 frames, or 2 seconds, if the turret is still there.
        ASSERT_TRUE(stepUntil([&] { return !self; }, 100, kDt));
        EXPECT_FALSE(walker) << "removed in the same frame as its turret";
        EXPECT_EQ(countNamed("Rocket"), 0);
        EXPECT_TRUE(Robot::enemys.empty()) << "no dead entry left behind";
        step(3, kDt);
        EXPECT_EQ(level::enemycount, counted + 1);
        // Two missiles hit, but the kill is worth 10 points and not 20.
        EXPECT_EQ(score(), scored + 10);
        EXPECT_EQ(countNamed("Boom"), 0) << "the missile brings its own explosion";
        world.clear();
    }
}

TEST_F(SentryGunTest, MissleDamageCalledTwiceInAFramePaysOnce) {
    struct Case {
        const char* type;
        int pays;
    } cases[] = {
        {"SentryGun", 1}, {"SentryGunForMechHeavy", 1}, {"SentryGunForMechSimple", 1}, {"SentryGuntest", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        level(c.type, {0, 0, 10});
        step(2, kDt);
        const float counted = level::enemycount;
        const int scored = score();
        Handle<SceneObject> self(gunObject), walker(world.find("Walker"));
        // Called directly, without missiles. The turret still exists during the second call, as
        // its destruction takes effect only at the end of the frame, so it has to remember that it
        // is already dead.
        gun->MissleDamage();
        gun->MissleDamage();
        // Off the list at once, without waiting for a frame.
        EXPECT_FALSE(listed());
        // The robot is still in range during this last update, which is when a dying turret could
        // put itself back on the list.
        step(1, kDt);
        EXPECT_TRUE(Robot::enemys.empty()) << "not rejoined in its last frame";
        EXPECT_FALSE(self);
        // Tells a handle that never had an object from one whose object is gone, so that the next
        // check means something for the walkers.
        EXPECT_EQ(walker.wasSet(), isWalker(c.type));
        EXPECT_FALSE(walker);
        EXPECT_EQ(level::enemycount, counted + static_cast<float>(c.pays));
        EXPECT_EQ(score(), scored + 10 * c.pays);
        world.clear();
    }
}

TEST_F(SentryGunTest, LeavingTheScreenWhileSelectedHandsTheSelectionToTheLastLiveEntry) {
    level("SentryGun", {0, 0, 5});
    // Brings the turret onto the list as its only entry, which the shared check requires before it
    // adds its own.
    step(2, kDt);
    test::expectSelectionHandOff(
        world, *gun, [&](int n) { step(n, kDt); }, [&] { return listed(); });
}

TEST_F(SentryGunTest, FiringSoundStopsWithinAFrameOfTheRobotsDeath) {
    level("SentryGun", {0, 0, 10});
    step(3, kDt);
    // The turret has two looping sounds, one on itself and one on its head, and both have to fall
    // silent.
    auto* own = gunObject->getComponent<AudioSource>();
    auto* head = gunObject->transform().find("lookAtMesh")->object().getComponent<AudioSource>();
    ASSERT_TRUE(own->isPlaying());
    ASSERT_TRUE(head->isPlaying());

    world.destroy(*world.find("J3"));
    step(1, kDt); // the robot goes at the end of this frame
    ASSERT_EQ(world.find("J3"), nullptr);
    step(1, kDt); // the first frame without it asks for silence
    EXPECT_EQ(gun->audioState, "stop");
    step(1, kDt);
    EXPECT_FALSE(own->isPlaying());
    EXPECT_FALSE(head->isPlaying());
    const int shots = enemyShots();
    // At one volley every 9 frames, 20 frames would be enough for two more.
    step(20, kDt);
    EXPECT_FALSE(own->isPlaying());
    EXPECT_EQ(enemyShots(), shots) << "no firing without a robot";
    EXPECT_EQ(gun->state, "shoot") << "the last state is kept";
}

TEST_F(SentryGunTest, HeavyTurretHealthBarIsFullUntilBelowThirty) {
    level("SentryGunForMechHeavy", {0, 0, 50});
    // Loaded at 0.2, so a full bar after the first frame shows that the turret set it. The robot
    // is 50 away and out of range.
    Image& bar = *world.find("Bar")->getComponent<Image>();
    step(1, kDt);
    EXPECT_FLOAT_EQ(bar.fillAmount(), 1) << "set full before the first frame";
    // From 40 down to 30. The bar shows health / 30 and never more than full, so the first ten
    // hits do not move it; the next makes it 29 / 30.
    hitWithBullets(10);
    EXPECT_FLOAT_EQ(bar.fillAmount(), 1);
    hitWithBullets(1);
    EXPECT_FLOAT_EQ(bar.fillAmount(), 29.0f / 30);
    // 25 hits in all leave 15 health, half of the bar.
    hitWithBullets(14);
    EXPECT_FLOAT_EQ(bar.fillAmount(), 15.0f / 30);
}

} // namespace

// The turret looks up its own renderer once and again after its object's components change: a
// removed renderer leaves it unseen (it leaves the robot's list), a new one is seen again.
TEST_F(SentryGunTest, ItsOwnRendererIsFollowedAcrossRemovalAndAddition) {
    level("SentryGun", around(10, 0));
    step(3, kDt);
    ASSERT_TRUE(listed());
    // Only the component is destroyed. The robot stays 10 away, inside the list range of 15, so
    // the turret can leave the list only by being unseen.
    world.destroy(*gunObject->getComponent<MeshRenderer>());
    step(3, kDt);
    EXPECT_FALSE(listed()) << "no renderer, so never seen";
    // The turret must notice the new renderer by itself, since nothing tells it to look again.
    gunObject->addComponent<MeshRenderer>().mesh = Mesh::box();
    step(3, kDt);
    EXPECT_TRUE(listed()) << "the new renderer is seen";
}

// The head is looked up by name as the hierarchy is now: renamed away, the turret stops turning
// it; a new child named "lookAtMesh" is the head from the next frame.
TEST_F(SentryGunTest, TheHeadIsWhateverIsNamedLookAtMeshNow) {
    // The robot is 20 degrees to the side, so a head facing forward has some way to turn.
    level("SentryGun", around(10, 20));
    Transform& old = *gunObject->transform().find("lookAtMesh");
    // Each call steps the world by one frame, so the order of the checks below is part of the
    // test.
    auto turns = [&](Transform& t) {
        const Quat before = t.rotation();
        step(1, kDt);
        return math::angleBetween(before, t.rotation()) > 0.01f;
    };
    ASSERT_TRUE(turns(old));
    old.object().setName("oldHead");
    EXPECT_FALSE(turns(old));
    // A new child starts facing forward, with the full 20 degrees to turn, while the old head
    // keeps the angle it had reached.
    SceneObject& fresh = make("lookAtMesh", &gunObject->transform());
    EXPECT_TRUE(turns(fresh.transform()));
    EXPECT_FALSE(turns(old));

    // Its sound is the new head's, once it has one.
    auto* oldSound = old.object().getComponent<AudioSource>();
    // Silenced first, so that if it is heard again only the turret can have started it.
    oldSound->stop();
    // Asks for the sound directly. The new head has no source yet, and the turret must neither
    // fall back on the old head's nor fail.
    gun->audioState = "play";
    step(1, kDt);
    EXPECT_FALSE(oldSound->isPlaying());
    auto& sound = fresh.addComponent<AudioSource>();
    sound.clip = oldSound->clip;
    // The request is made again now that the new head has a source to play.
    gun->audioState = "play";
    step(1, kDt);
    EXPECT_TRUE(sound.isPlaying());
    EXPECT_FALSE(oldSound->isPlaying());
}
