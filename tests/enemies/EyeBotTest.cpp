// The eye bots: engagement and list edges, the variants' sight and height rule, shot pacing,
// bullet and missile kills paying once, path followers and walkers stopping and resuming, the
// hand-over of the robot's selection, and the health bar.
#include "enemies/HandOff.h"
#include "support/WorldFixture.h"

#include "enemies/EyeBot.h"
#include "enemies/Walkers.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/Graphics.h"
#include "flow/GamePlay.h"
#include "flow/LevelCounter.h"
#include "presentation/LockOnn.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"

#include <string>
#include <vector>

using namespace ip;

namespace {

constexpr float kDt = 0.02f; // one physics step per frame
const Vec3 kDroneAt{0, 5, 0};

// Writes a vector as a JSON array for the level text. std::to_string keeps six decimals, enough
// for the positions used here.
std::string vec(Vec3 v) {
    return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
}

// One row for each drone type, so a test can loop over the family. The two edges are separate
// rules: an EyeBot1 with the robot 17 away may shoot at it but does not newly join the target
// list.
struct Member {
    const char* type;
    const char* tag; // the collider tag that leads a missile to it
    float range;     // engagement edge of ShootAtJ3
    float listRange; // membership edge of CheckTargetStatus
};
const Member kMembers[] = {
    {"EyeBot", "eyeBot", 30, 30},
    {"EyeBot1", "eyebotsingle", 20, 15},
    {"EyeBot2", "eyebotwalk", 20, 20},
};

// A level with a camera looking down +z at a drone hovering at kDroneAt, facing +z; the robot, the
// bullets' aim point, the level manager and a health bar. `EyeBot2` rides a "Walker" object with
// its own path follower and clip player; `EyeBot` carries its path follower itself. Both paths
// lead straight ahead (+z) at `pathSpeed`, so a follower does not turn the drone away.
class EyeBotTest : public test::WorldFixture {
protected:
    // Runs before each test. Missiles find their receiver by collider tag, so each tag registered
    // here must match the one in kMembers. The templates must be on disk before a level names
    // them, which it does without the .json ending.
    EyeBotTest() {
        Missle::receiveWith<EyeBot>("eyeBot");
        Missle::receiveWith<EyeBot1>("eyebotsingle");
        Missle::receiveWith<EyeBot2>("eyebotwalk");
        content.write("templates/enemyShot.json",
                      R"({"name": "EnemyShot", "components": [{"type": "Bullet"}]})");
        content.write("templates/boom.json", R"({"name": "Boom"})");
        content.write("templates/cursor.json", R"({"name": "Cursor", "components": [{"type": "LockOnn"}]})");
        world.scenes().templates().setContentDir(content.path());
    }

    // Builds one level as JSON text and loads it, then sets droneObject, drone and bot. `extra` is
    // pasted after the last object, so it must be empty or begin with its own comma. Tests that
    // load several levels call world.clear() between them.
    void level(const std::string& type, Vec3 robotAt, float pathSpeed = 0, const std::string& extra = "") {
        // The target list and the selected index are static and so outlive a level. Without this
        // reset, entries from the last level could shift the indices and sizes the tests check.
        Robot::enemys.clear();
        Robot::currentTarget = 0;
        const bool walker = type == "EyeBot2";
        // Fields that every type takes. The health bar is added for EyeBot alone, and the links to
        // the walker, its follower and its clip player for EyeBot2 alone.
        std::string fields = R"("bullet": "templates/enemyShot", "explosion": "templates/boom",
                                "lockOn": "templates/cursor")";
        if (type == "EyeBot") fields += R"(, "healthImage": "/UI/Bar:Image")";
        if (walker)
            fields +=
                R"(, "robot": "/Walker", "script": "/Walker:CharterScript", "prowler": "/Walker:ClipPlayer")";
        const std::string follower = R"({"type": "CharterScript", "speed": )" + std::to_string(pathSpeed) +
                                     R"(, "pathsGiven": "/Path"})";
        // The tag comes from the kMembers row. A type with no row would get an empty tag, and
        // missiles would not find the drone.
        std::string tag;
        for (const Member& m : kMembers)
            if (type == m.type) tag = m.tag;
        // A walker's drone sits at its parent's origin and the parent stands at kDroneAt, so the
        // drone starts at the same world position with either layout.
        const std::string droneJson = R"({"name": "Drone", "tag": ")" + tag +
                                      R"(", "transform": {"position": )" + vec(walker ? Vec3{0} : kDroneAt) +
                                      R"(}, "components": [
                {"type": ")" + type + R"(", )" +
                                      fields + R"(},
                {"type": "MeshRenderer", "mesh": "box"},
                {"type": "ClipPlayer", "clips": [{"name": "idle", "length": 1, "loop": true}, {"name": "shoot", "length": 1, "loop": true}]},
                {"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true})" +
                                      (type == "EyeBot" ? ", " + follower : std::string()) + R"(],
             "children": [
                {"name": "lookAtMesh", "components": [
                    {"type": "MeshRenderer", "mesh": "box"},
                    {"type": "AudioSource", "clip": {"synth": "laser", "length": 0.2}}],
                 "children": [{"name": "gun", "components": [
                    {"type": "AudioSource", "loop": true, "clip": {"synth": "laser", "length": 0.5}}]}]},
                {"name": "bulletSpawn", "transform": {"position": [0, 0, 1]}}]})";
        const std::string holder =
            walker ? R"({"name": "Walker", "transform": {"position": )" + vec(kDroneAt) +
                         R"(}, "components": [)" + follower +
                         R"(, {"type": "ClipPlayer", "clips": [{"name": "walk", "length": 1, "loop": true}]}],
                                                "children": [)" +
                         droneJson + "]}"
                   : droneJson;
        load(R"([
            {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 5, -10]},
             "components": [{"type": "Camera"}]},
            {"name": "GameLogic", "components": [{"type": "GamePlay"}]},
            {"name": "UI", "children": [{"name": "Bar", "components": [{"type": "Image", "filled": true,
                                                                       "fillAmount": 0.2}]}]},
            {"name": "Path", "children": [{"name": "Far", "transform": {"position": [0, 5, 200]}}]},
            {"name": "J3", "tag": "J3", "transform": {"position": )" +
             vec(robotAt) + R"(}, "components": [{"type": "BoxCollider"}],
             "children": [{"name": "Bullettarget"}]},
            )" +
             holder + extra + "]");
        // The raw pointers are valid only while this level lives. The handle is kept beside them
        // because it can be asked whether the drone still exists.
        droneObject = world.find("Drone");
        drone = droneObject;
        bot = droneObject->getComponent<EyeBotBase>();
    }

    // The robot `distance` from the drone, ahead and below it (a 3-4-5 triangle, so whole distances
    // are met exactly).
    Vec3 ahead(float distance) const {
        // Measures from where the drone is now, so it stays right after a path follower has moved
        // it. In a call such as level(type, ahead(10)) the argument is worked out first, with no
        // drone loaded, and kDroneAt is used: (0, 5, 0) becomes (0, -1, 8), which is 6 down and 8
        // forward.
        const Vec3 d = drone ? drone->transform().position() : kDroneAt;
        return d + Vec3{0, -distance * 3 / 5, distance * 4 / 5};
    }
    void placeRobot(Vec3 p) { world.find("J3")->transform().setPosition(p); }

    bool listed() const {
        for (auto& e : Robot::enemys)
            if (e.refersTo(droneObject)) return true;
        return false;
    }
    // Leaves out objects already marked for destruction, which may still be in the world until
    // they are removed.
    int countNamed(const char* name) const {
        int n = 0;
        for (SceneObject* o : world.allObjects())
            n += o->name() == name && !o->destroyRequested();
        return n;
    }
    // Counts the enemy bullets present now, not those ever fired, so the tests compare it before
    // and after a step.
    int enemyShots() const { return static_cast<int>(world.findAllWithTag("bulletEnemy").size()); }
    int score() { return world.store().getInt("Score"); }
    // The path follower that moves the drone: its own, or the walker's.
    CharterScript* mover() const { return droneObject->getComponentInParent<CharterScript>(); }

    // `n` rifle bullets enter the drone's trigger in the next frame.
    void hitWithBullets(int n) {
        // The bullets are placed on the drone's centre and all overlap it in the single step
        // below. They are removed afterwards so that they cannot hit again in later frames. The
        // drone must be alive on entry, because its position is read.
        std::vector<SceneObject*> shots;
        for (int i = 0; i < n; ++i) {
            SceneObject& s = make("PlayerShot");
            s.setTag("bullet");
            s.transform().setPosition(droneObject->transform().position());
            s.addComponent<SphereCollider>().setTrigger(true);
            s.addComponent<RigidBody>().setKinematic(true);
            shots.push_back(&s);
        }
        step(1, kDt);
        for (SceneObject* s : shots)
            world.destroyImmediate(*s);
    }

    test::ContentDir content;
    SceneObject* droneObject = nullptr;
    Handle<SceneObject> drone; // reads as missing once the level is cleared
    EyeBotBase* bot = nullptr;
};

// Walks the robot inwards and outwards over both edges. For EyeBot, 29 starts the shooting, 30
// keeps it, 31 ends it, and a return to 30 does not restart it. Both comparisons must therefore be
// strict, and equality leaves the state as it was.
TEST_F(EyeBotTest, ExactEdgesChangeNeitherShootingNorMembership) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.type);
        level(m.type, ahead(m.range - 1));
        // Waits for the state instead of counting frames, since the number of frames before
        // shooting starts is not what this test checks.
        ASSERT_TRUE(stepUntil([&] { return bot->state == "shoot"; }, 200, kDt));

        placeRobot(ahead(m.range));
        step(3, kDt);
        EXPECT_EQ(bot->state, "shoot") << "exactly on the edge the drone keeps shooting";
        placeRobot(ahead(m.range + 1));
        step(1, kDt);
        EXPECT_EQ(bot->state, "patrol");
        placeRobot(ahead(m.range));
        step(3, kDt);
        EXPECT_EQ(bot->state, "patrol") << "nor starts again";

        // Membership: joined inside, kept on the edge, left outside, not rejoined on the edge.
        placeRobot(ahead(m.listRange - 1));
        // Now one unit inside the list edge: 29, 14 and 19 for the three types. The entry in
        // Robot::enemys and the drone's own flag must agree.
        step(2, kDt);
        ASSERT_TRUE(listed());
        ASSERT_TRUE(bot->inTargetList);
        placeRobot(ahead(m.listRange));
        step(3, kDt);
        EXPECT_TRUE(listed());
        // Several frames on the edge must not add the same drone a second time.
        EXPECT_EQ(Robot::enemys.size(), 1u);
        placeRobot(ahead(m.listRange + 1));
        step(1, kDt);
        EXPECT_FALSE(listed());
        placeRobot(ahead(m.listRange));
        step(3, kDt);
        EXPECT_FALSE(listed());
        EXPECT_FALSE(bot->inTargetList);
        world.clear();
    }
}

// The variants attack only a robot below them that they can see; otherwise they carry on as they
// were, so one that was already shooting keeps firing.
TEST_F(EyeBotTest, VariantsNeverEngageARobotLevelWithOrAboveThem) {
    // Each row changes one condition. A rise of 0 shows that level height does not count as below,
    // and the two EyeBot rows show that this type ignores both height and walls.
    struct Case {
        const char* type;
        float rise; // robot height relative to the drone
        bool wall;  // a wall between them
        bool engages;
    } cases[] = {
        {"EyeBot1", 0, false, false}, {"EyeBot1", 3, false, false}, {"EyeBot1", -1, true, false},
        {"EyeBot1", -1, false, true}, {"EyeBot2", 0, false, false}, {"EyeBot2", -1, true, false},
        {"EyeBot", 3, false, true},   {"EyeBot", -1, true, true},
    };
    const std::string wall = R"(, {"name": "Wall", "transform": {"position": [0, 5, 5]},
                                   "components": [{"type": "BoxCollider", "size": [20, 20, 1]}]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " rise " + std::to_string(c.rise) +
                     (c.wall ? " behind a wall" : ""));
        // The robot is 10 ahead. The wall spans z 4.5 to 5.5 and y -5 to 15, so it cuts the line
        // between the two at each height used with it.
        level(c.type, kDroneAt + Vec3{0, c.rise, 10}, 0, c.wall ? wall : "");
        // Taken before the first step, so that any turning towards the robot shows up in the angle
        // check.
        const Quat facing = droneObject->transform().rotation();
        step(100, kDt);
        if (c.engages) {
            EXPECT_EQ(bot->state, "shoot");
            EXPECT_GT(enemyShots(), 0);
        } else {
            EXPECT_EQ(bot->state, "idle");
            EXPECT_EQ(enemyShots(), 0);
            EXPECT_LT(math::angleBetween(facing, droneObject->transform().rotation()), 0.01f)
                << "the drone does not even turn";
        }
        world.clear();
    }

    for (const char* type : {"EyeBot1", "EyeBot2"}) {
        SCOPED_TRACE(std::string(type) + " already shooting");
        // Height and sight matter only for starting. The robot begins one unit below, where the
        // drone engages, and rises once shooting is under way.
        level(type, kDroneAt + Vec3{0, -1, 10});
        ASSERT_TRUE(stepUntil([&] { return bot->state == "shoot"; }, 10, kDt));
        // Two up and 10 ahead is about 10.2 away, well inside the range of 20, so only the height
        // rule could stop the fire.
        placeRobot(kDroneAt + Vec3{0, 2, 10});
        const int before = enemyShots();
        step(50, kDt);
        EXPECT_EQ(bot->state, "shoot");
        EXPECT_GT(enemyShots(), before) << "still firing at a robot that rose above it";
        // Two up and 21 ahead is about 21.1 away, just past the range, and that ends the shooting
        // whatever the height.
        placeRobot(kDroneAt + Vec3{0, 2, 21});
        step(1, kDt);
        EXPECT_EQ(bot->state, "patrol") << "until it is out of range";
        world.clear();
    }
}

TEST_F(EyeBotTest, SingleShotsFollowTheFrameRate) {
    struct Case {
        const char* type;
        float dt;
        int period;
    } cases[] = {{"EyeBot", 0.05f, 4}, {"EyeBot", 0.02f, 9}, {"EyeBot1", 0.05f, 4}, {"EyeBot2", 0.02f, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.dt));
        // Slightly below and straight ahead: every member shoots from the first frame.
        level(c.type, kDroneAt + Vec3{0, -1, 10});
        std::vector<int> shots;
        // Runs just long enough for three shots. With a period of 4 that is 13 frames, with shots
        // in frames 5, 9 and 13; with a period of 9 it is 28 frames, with shots in 10, 19 and 28.
        for (int frame = 1; frame <= 1 + 3 * c.period; ++frame) {
            const int before = enemyShots();
            step(1, c.dt);
            if (frame == 1) {
                // The expected frame numbers count from here, so a drone that engaged later would
                // make the rest of the run meaningless.
                ASSERT_EQ(bot->state, "shoot");
            }
            const int fired = enemyShots() - before;
            if (fired) {
                EXPECT_EQ(fired, 1) << "one bullet at a time";
                shots.push_back(frame);
            }
        }
        // Shooting starts after the frame's firing step; the first shot follows `period` calls later.
        EXPECT_EQ(shots, (std::vector<int>{1 + c.period, 1 + 2 * c.period, 1 + 3 * c.period}));
        // Each bullet must aim at the robot's Bullettarget child, not at the robot object itself.
        for (SceneObject* shot : world.findAllWithTag("bulletEnemy")) {
            auto* b = shot->getComponent<Bullet>();
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(b->theTarget.refersTo(world.find("Bullettarget")));
        }
        auto* gun = droneObject->transform().find("lookAtMesh/gun")->object().getComponent<AudioSource>();
        EXPECT_TRUE(gun->isPlaying());
        EXPECT_EQ(bot->audioState, "wait");
        world.clear();
    }
}

// Ten units is inside the smallest list range, 15, so each type is listed and selected before it
// is hit. That lets the test also check that death clears the list entry and the cursor.
TEST_F(EyeBotTest, ThirtyRifleHitsKillOnceAndPayOnce) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.type);
        level(m.type, ahead(10));
        step(3, kDt);
        ASSERT_TRUE(listed());
        ASSERT_TRUE(bot->hasLockOn) << "the only entry is the selected one";
        Handle<SceneObject> cursor = bot->lockOnCursor;
        ASSERT_TRUE(cursor);
        // The kill counter and the score are compared with their values at this point, so kills
        // from earlier rounds of the loop do not matter.
        const float counted = level::enemycount;
        const int scored = score();
        Handle<SceneObject> self(droneObject);
        // Only EyeBot2 has a Walker. For the others the handle is made from a failed lookup, and
        // wasSet() below tells that apart from a walker that was destroyed.
        Handle<SceneObject> walker(world.find("Walker"));

        // One hit short of death: 30 health less 29 leaves 1, with no explosion yet.
        hitWithBullets(29);
        ASSERT_TRUE(self);
        EXPECT_EQ(bot->health, 1);
        EXPECT_EQ(countNamed("Boom"), 0);

        // Five hits arrive where one is enough. The surplus four must not pay, count or explode
        // again.
        hitWithBullets(5); // the thirtieth and a few more in the same frame
        EXPECT_FALSE(self);
        EXPECT_FALSE(cursor);
        EXPECT_EQ(walker.wasSet(), std::string(m.type) == "EyeBot2");
        EXPECT_FALSE(walker) << "a walker goes with its drone";
        EXPECT_TRUE(Robot::enemys.empty());
        // Extra frames give a late second payment or explosion time to appear before the totals
        // are checked.
        step(5, kDt);
        EXPECT_EQ(level::enemycount, counted + 1);
        EXPECT_EQ(score(), scored + 10);
        EXPECT_EQ(countNamed("Boom"), 1);
        world.clear();
    }
}

// Covers a double missile hit in two ways: first by calling MissleDamage directly, then with real
// rockets that reach the drone through its trigger and collider tag.
TEST_F(EyeBotTest, MissilePairKillIsCountedOnceByTheDeathRoutine) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.type);
        level(m.type, ahead(10));
        step(2, kDt);
        const float counted = level::enemycount;
        const int scored = score();
        Handle<SceneObject> self(droneObject), walker(world.find("Walker"));

        // Called directly, the hit only marks the drone; the next frame's routine pays.
        bot->MissleDamage();
        // The second call stands for the other missile of the pair. It must leave the pending
        // death as it is and not add a second one.
        bot->MissleDamage();
        EXPECT_EQ(bot->state, "die");
        EXPECT_EQ(level::enemycount, counted);
        EXPECT_EQ(score(), scored);
        // A dying drone stays in the target list until its death routine runs in the next step.
        EXPECT_TRUE(listed());
        step(1, kDt);
        EXPECT_FALSE(self);
        EXPECT_FALSE(walker);
        EXPECT_EQ(level::enemycount, counted + 1);
        EXPECT_EQ(score(), scored + 10);
        EXPECT_EQ(countNamed("Boom"), 1) << "the drone's own explosion";
        world.clear();
    }

    for (const Member& m : kMembers) {
        SCOPED_TRACE(std::string(m.type) + " struck by a pair");
        level(m.type, ahead(10));
        step(2, kDt);
        const float counted = level::enemycount;
        const int scored = score();
        Handle<SceneObject> self(droneObject);
        // The robot's pair, side by side, strikes in the same step.
        for (float x : {-0.7f, 0.7f}) {
            // The rockets start two units behind the drone's centre, outside its box, whose faces
            // are one unit out. Offsets of 0.7 to each side keep both within the box's width, so
            // both strike as they fly forward.
            SceneObject& rocket = make("Rocket");
            rocket.transform().setPosition(droneObject->transform().position() + Vec3{x, 0, -2});
            rocket.addComponent<Missle>().theTarget = droneObject;
            rocket.addComponent<SphereCollider>().setTrigger(true);
            rocket.addComponent<RigidBody>().setKinematic(true);
        }
        // The raw droneObject pointer dangles once the drone dies, so the wait watches the handle.
        // It gives up after 100 frames, which is 2 s.
        ASSERT_TRUE(stepUntil([&] { return !self; }, 100, kDt));
        // Both rockets must be used up, including the one whose target is already dying.
        EXPECT_EQ(countNamed("Rocket"), 0);
        EXPECT_FALSE(listed());
        step(3, kDt);
        EXPECT_EQ(level::enemycount, counted + 1);
        EXPECT_EQ(score(), scored + 10);
        world.clear();
    }
}

// `EyeBot` stops its own path follower, `EyeBot2` its walker, while the robot is in range; both go
// on again in the frame the robot is seen beyond the range.
TEST_F(EyeBotTest, PathFollowersStopInRangeAndResumeBeyondIt) {
    for (const Member& m : kMembers) {
        if (std::string(m.type) == "EyeBot1") continue; // it has no path to follow
        SCOPED_TRACE(m.type);
        const bool walker = std::string(m.type) == "EyeBot2";
        // The robot is about 58 away, beyond every range, so the drone is free to follow its path
        // at one unit per second.
        level(m.type, kDroneAt + Vec3{0, -30, 50}, 1);
        auto* prowler = walker ? world.find("Walker")->getComponent<ClipPlayer>() : nullptr;
        // Thirty frames of 0.02 s at speed 1 cover about 0.6 units. The check asks for 0.4, which
        // leaves room for a few frames of start-up.
        step(30, kDt);
        EXPECT_EQ(bot->state, "patrol");
        EXPECT_TRUE(mover()->enabled());
        EXPECT_GT(math::distance(droneObject->transform().position(), kDroneAt), 0.4f)
            << "on its way along the path";

        // The distance is taken from the drone's present position. Measured from kDroneAt, it
        // would be wrong by the stretch already travelled.
        placeRobot(ahead(m.range - 1));
        step(1, kDt);
        EXPECT_FALSE(mover()->enabled()) << "stops as soon as the robot is in range";
        if (prowler) {
            EXPECT_FALSE(prowler->enabled());
        }
        // Recorded after the frame that stopped the follower, so movement within that frame does
        // not count against the standstill check.
        const Vec3 stopped = droneObject->transform().position();
        step(60, kDt);
        EXPECT_EQ(bot->state, "shoot");
        EXPECT_FALSE(mover()->enabled());
        EXPECT_LT(math::distance(stopped, droneObject->transform().position()), 1e-4f);

        placeRobot(ahead(m.range + 1));
        step(1, kDt);
        EXPECT_EQ(bot->state, "patrol");
        EXPECT_TRUE(mover()->enabled()) << "resumes in the same frame";
        if (prowler) {
            EXPECT_TRUE(prowler->enabled());
        }
        // The drone now moves towards the robot, so the distance shrinks as it goes. After 0.6
        // units an EyeBot is still about 30.5 away and an EyeBot2 about 20.5, both just out of
        // range. A much longer run would bring them back in range and stop them again.
        step(30, kDt);
        EXPECT_GT(math::distance(stopped, droneObject->transform().position()), 0.4f);
        world.clear();
    }
}

TEST_F(EyeBotTest, LeavingTheScreenWhileSelectedHandsTheSelectionToTheLastLiveEntry) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.type);
        level(m.type, ahead(10));
        step(2, kDt);
        ASSERT_EQ(Robot::enemys.size(), 1u);
        // The hand-over only means something if this drone holds the selection first: it is the
        // sole entry, at index 0, and currentTarget was reset to 0.
        ASSERT_EQ(bot->GetTargetIndex(), 0);
        // The shared check is given stepping and list membership as callbacks, since both belong
        // to this fixture.
        test::expectSelectionHandOff(
            world, *bot, [&](int n) { step(n, kDt); }, [&] { return listed(); });
        world.clear();
    }
}

TEST_F(EyeBotTest, HealthBarShowsHitsOutOfThirty) {
    // At 50 units the robot is out of range, so the drone does not engage and only the bullets act
    // on the bar.
    level("EyeBot", ahead(50));
    Image& bar = *world.find("Bar")->getComponent<Image>();
    step(1, kDt);
    // The level file gives the bar a fill of 0.2, so a value of 1 shows that the drone itself set
    // it.
    EXPECT_FLOAT_EQ(bar.fillAmount(), 1) << "set full before the first frame";
    hitWithBullets(1);
    EXPECT_FLOAT_EQ(bar.fillAmount(), 29.0f / 30);
    // Hits add up over calls: 1 and then 14 make 15, leaving 15 of 30, or half a bar.
    hitWithBullets(14);
    EXPECT_FLOAT_EQ(bar.fillAmount(), 15.0f / 30);
    // The `bar` reference points into this level and must not be used after the clear, so the last
    // check looks the image up again.
    world.clear();

    level("EyeBot1", ahead(50));
    step(1, kDt);
    // Three hits lower the health from 30 to 27, yet the fill stays at the 0.2 from the level file
    // because EyeBot1 is not linked to the bar.
    hitWithBullets(3);
    EXPECT_EQ(bot->health, 27);
    EXPECT_FLOAT_EQ(world.find("Bar")->getComponent<Image>()->fillAmount(), 0.2f) << "only EyeBot has a bar";
}

} // namespace
