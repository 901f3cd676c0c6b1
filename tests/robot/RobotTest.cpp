// The player robot: targets, the heads-up counts and refill offers, the two weapons, the missile's
// damage, victory and defeat, and the variants' refills.
#include "support/WorldFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Graphics.h"
#include "presentation/Cam.h"
#include "robot/PowerUps.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"

#include <gmock/gmock.h>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Stands in for an enemy behaviour: counts the missile damage it takes.
class Dummy : public Behaviour {
    IP_COMPONENT(Dummy)
public:
    // One per MissleDamage call, so a value of 1 means exactly one blow landed, not just some
    // damage.
    int hits = 0;
    // Reached once a test has registered Dummy with Missle::receiveWith; without that registration
    // a missile has no way to this method.
    void MissleDamage() { ++hits; }
};
// The enemies built by enemy() write nothing but the type for this component, so there are no
// fields to describe.
void Dummy::describe(Fields<Dummy>&) {}

// A level with a robot of the given model, its heads-up texts, bar and panels, a camera, and the
// rifle's and launchers' spawn points; templates for bullets, missiles and effects.
class RobotTest : public test::WorldFixture {
protected:
    // Dummy must be registered before level() loads a scene that names it, and the templates must
    // be on disk before anything is spawned from them.
    RobotTest() {
        Registry::instance().add<Dummy>();
        // The name "Shot" is what count() and find() look up later. The template carries no tag,
        // which matters where a test checks the tag of a fired bullet.
        content.write("templates/shot.json", R"({"name": "Shot", "components": [
            {"type": "playerBullet", "explosion": "templates/boom"},
            {"type": "SphereCollider", "radius": 0.1, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        // The collider is a trigger and the body kinematic, so the rocket reports contacts without
        // being pushed about by them.
        content.write("templates/rocket.json", R"({"name": "Rocket", "components": [
            {"type": "Missle", "explosion": "templates/boom"},
            {"type": "AudioSource", "clip": {"synth": "laser", "length": 0.5}},
            {"type": "SphereCollider", "radius": 0.2, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        // An object with nothing but a name, so explosions can be counted by name and do nothing
        // else in the level.
        content.write("templates/boom.json", R"({"name": "Boom"})");
        // Template names such as "templates/shot" are looked up under this directory, which lasts
        // as long as the fixture because `content` is a member.
        world.scenes().templates().setContentDir(content.path());
        // The state is static and outlives a test, so a "gameOver" or "victory" left by the
        // previous one is overwritten here.
        Cam::gameState = "mainMenu";
    }

    // `model` is "J3", "J4", ...; `extra` adds scene objects (enemies, ground).
    void level(const std::string& model, const std::string& extra = "") {
        // Each case starts with no enemies offered (the list outlives levels otherwise).
        Robot::enemys.clear();
        // The index is static like the list. Without this reset, a case could start with the 3
        // that the invalid-index check leaves behind.
        Robot::currentTarget = 0;
        // The texts start as "-" so a test can tell a count that was written from one that was
        // never touched. The offers and result panels start inactive, so finding one active proves
        // the robot showed it. `extra` is pasted straight after the robot's object, so it must
        // begin with a comma.
        load(R"([
            {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "UI", "children": [
                {"name": "Bullets", "components": [{"type": "Text", "text": "-"}]},
                {"name": "Missiles", "components": [{"type": "Text", "text": "-"}]},
                {"name": "Health", "components": [{"type": "Text", "text": "-"}]},
                {"name": "Bar", "components": [{"type": "Image", "filled": true}]},
                {"name": "HealthOffer", "active": false}, {"name": "AmmoOffer", "active": false},
                {"name": "MissileOffer", "active": false}, {"name": "Failed", "active": false},
                {"name": "Controls"},
                {"name": "NoNet", "active": false}, {"name": "Pending", "active": false},
                {"name": "Granted", "active": false}]},
            {"name": "Music", "components": [{"type": "AudioSource", "loop": true, "playOnCreate": true,
                                               "clip": {"synth": "music", "length": 4}}]},
            {"name": "J3", "tag": "J3", "transform": {"position": [0, 0, 0]}, "components": [
                {"type": ")" +
             model + R"(", "bullet": "templates/shot", "missle": "templates/rocket",
                 "explosion": "templates/boom", "failedpanel": "/UI/Failed",
                 "remainingbullets": "/UI/Bullets:Text", "remainingmissile": "/UI/Missiles:Text",
                 "remaininghealth": "/UI/Health:Text", "healthimage": "/UI/Bar:Image",
                 "adPannel": "/UI/HealthOffer", "ammoadpanel": "/UI/AmmoOffer",
                 "missileadpanel": "/UI/MissileOffer", "controls": "/UI/Controls",
                 "AdsResult": ["/UI/NoNet", "/UI/Pending", "/UI/Granted"]},
                {"type": "AudioSource", "clip": {"synth": "footstep", "length": 0.3}}],
             "children": [
                {"name": "j3EnemyLookPoint", "components": [{"type": "AudioSource",
                                                              "clip": {"synth": "pickup", "length": 0.3}}]},
                {"name": "j3BulletSpawn", "transform": {"position": [0, 1, 1]}},
                {"name": "missleSpawnL", "transform": {"position": [-1, 1, 0]}},
                {"name": "missleSpawnR", "transform": {"position": [1, 1, 0]}}]})" +
             extra + "]");
        // Both pointers are looked up afresh on each load; those from an earlier level() call must
        // not be used any more.
        robotObject = world.find("J3");
        // Asking for the base type finds whichever model the scene named, so the same fixture
        // serves J3 and the variants.
        robot = robotObject->getComponent<Robot>();
        step(); // the robot's start runs
    }
    // An enemy in front of the robot, at `z`, with a visible head.
    static std::string enemy(const std::string& name, float z, const std::string& tag = "eyeBot") {
        // The text begins with a comma because it follows the robot in the scene's array, and
        // several enemies can be joined with +. The "lookAtMesh" child is the head whose
        // visibility decides whether bullets are aimed.
        return R"(, {"name": ")" + name + R"(", "tag": ")" + tag + R"(", "transform": {"position": [0, 0, )" +
               std::to_string(z) + R"(]}, "components": [{"type": "Dummy"}, {"type": "BoxCollider"}],
               "children": [{"name": "lookAtMesh", "components": [{"type": "MeshRenderer", "mesh": "box"}]}]})";
    }
    // The order of the names is the order of the target indices: the first name becomes index 0,
    // the one level() selects.
    void offerEnemies(std::initializer_list<const char*> names) {
        for (const char* n : names)
            Robot::enemys.emplace_back(world.find(n));
    }
    // Goes over all objects and adds the result of each exact name comparison, 0 or 1. Spawned
    // copies keep their template's name, so this tells how many shots, rockets or explosions exist
    // at this moment, not how many were ever made.
    int count(const char* name) {
        int n = 0;
        for (SceneObject* o : world.allObjects())
            n += o->name() == name;
        return n;
    }
    // The path must lead to an object that carries a Text, since both lookups are dereferenced at
    // once.
    Text& text(const char* path) { return *world.objectAtPath(path)->getComponent<Text>(); }
    bool active(const char* path) { return world.objectAtPath(path)->activeSelf(); }
    // The press is scripted for the coming frame and the release for the frame after the last held
    // one. The extra step lets the release take effect, so 60 held frames take 61 steps and the
    // next case starts with the button up.
    void holdFire(int frames, float dt) {
        script().pointerButton(world.time().frameCount(), 0, true);
        step(frames, dt);
        script().pointerButton(world.time().frameCount(), 0, false);
        step(1, dt);
    }

    test::ContentDir content;
    // Points into the world and is valid until the next level() or the robot's death. A test that
    // outlives the robot checks a Handle instead.
    SceneObject* robotObject = nullptr;
    Robot* robot = nullptr;
};

// Covers both ways the index changes: the F key, which moves to the next target, and
// SetCurrentTarget, which forces any number into the list's range.
TEST_F(RobotTest, TargetCyclingWrapsAndSetCurrentTargetClamps) {
    level("J3");
    // Down in one frame and up in the next makes a single press, and the two steps play both.
    script().key(world.time().frameCount(), Key::F, true).key(world.time().frameCount() + 1, Key::F, false);
    step(2);
    EXPECT_EQ(Robot::GetCurrentTarget(), 0) << "an empty list keeps index 0";

    for (int i = 0; i < 3; ++i)
        Robot::enemys.emplace_back(&make("Enemy" + std::to_string(i)));
    // The last of three entries, so one press would give index 3 and has to wrap to 0.
    Robot::currentTarget = 2;
    script().key(world.time().frameCount(), Key::F, true).key(world.time().frameCount() + 1, Key::F, false);
    step(2);
    EXPECT_EQ(Robot::GetCurrentTarget(), 0);
    EXPECT_EQ(&Robot::GetEnemyList(), &Robot::enemys) << "the list itself, not a copy";

    struct Case {
        int newTarget;
        std::size_t entries;
        int stored;
    };
    // With 3 entries the valid range is 0 to 2, so -5 becomes 0 and 7 becomes 2, while 1 stays.
    // With no entries, 7 becomes 0. The last case grows the list again from empty, so its three
    // entries refer to no enemy: the clamp depends on the list's size alone.
    for (Case c : {Case{-5, 3, 0}, Case{7, 3, 2}, Case{7, 0, 0}, Case{1, 3, 1}}) {
        Robot::enemys.resize(c.entries);
        Robot::SetCurrentTarget(c.newTarget);
        EXPECT_EQ(Robot::GetCurrentTarget(), c.stored) << c.newTarget << " with " << c.entries;
    }
}

TEST_F(RobotTest, CountsBarAndOffersAtTheirThresholds) {
    struct Case {
        const char* name;
        int health, ammo, missiles;
        std::vector<const char*> shown;
    };
    // Each threshold is tested from both sides: 51 and 50 for health, 11 and 10 for rounds, 5 and
    // 4 for missiles. The last row puts all three at their limit together, so no offer may hold
    // back another.
    const Case cases[] = {
        {"NoneAtFiftyOneElevenFive", 51, 11, 5, {}},
        {"HealthAtFifty", 50, 11, 5, {"/UI/HealthOffer"}},
        {"RoundsAtTen", 51, 10, 5, {"/UI/AmmoOffer"}},
        {"MissilesAtFour", 51, 11, 4, {"/UI/MissileOffer"}},
        {"AllThreeInOneFrame", 50, 10, 4, {"/UI/HealthOffer", "/UI/AmmoOffer", "/UI/MissileOffer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level("J3");
        // An offer in the previous case leaves the time scale at 0, which would otherwise make the
        // check for 1 below fail.
        world.time().setTimeScale(1);
        // The counts are set after level(), whose step has already run the robot's start and given
        // it the starting values.
        J3::health = c.health;
        J3::ammo = c.ammo;
        J3::missleAmmo = c.missiles;
        step();
        EXPECT_EQ(text("/UI/Bullets").text, std::to_string(c.ammo));
        EXPECT_EQ(text("/UI/Missiles").text, std::to_string(c.missiles));
        EXPECT_EQ(text("/UI/Health").text, std::to_string(c.health));
        std::vector<const char*> shown;
        for (const char* p : {"/UI/HealthOffer", "/UI/AmmoOffer", "/UI/MissileOffer"})
            if (active(p)) shown.push_back(p);
        EXPECT_EQ(shown, c.shown);
        // Showing an offer pauses the game, so the scale is 0 exactly when at least one panel is
        // expected.
        EXPECT_EQ(world.time().timeScale(), c.shown.empty() ? 1.0f : 0.0f);
    }

    // Once shown, an offer stays down however low the count falls, until a refill re-arms it.
    level("J3");
    J3::health = 40;
    step();
    // Closes the panel by hand, and ok() then resumes time. Health goes on to fall from 40 to 10,
    // so a panel that came back would be seen here.
    world.objectAtPath("/UI/HealthOffer")->setActive(false);
    robot->ok();
    EXPECT_EQ(world.time().timeScale(), 1.0f);
    J3::health = 10;
    step(3);
    EXPECT_FALSE(active("/UI/HealthOffer"));
    EXPECT_FALSE(J3::h);
    // The bar keeps following health while the offer is down: 10 of 200 is 0.05.
    EXPECT_NEAR(world.objectAtPath("/UI/Bar")->getComponent<Image>()->fillAmount(), 0.05f, 1e-6f);

    // A count below zero reads 0: the pair fired from one missile, two health lost from one.
    J3::ammo = -1;
    J3::missleAmmo = -1;
    J3::health = -1;
    step();
    EXPECT_EQ(text("/UI/Bullets").text, "0");
    EXPECT_EQ(text("/UI/Missiles").text, "0");
    EXPECT_EQ(text("/UI/Health").text, "0");
}

// The variants hold their counts in the object, read through the component pointer, whereas J3's
// are static. A J4 in the level must therefore leave J3::health at 200.
TEST_F(RobotTest, VariantsStartWithTheirOwnCountsAndFullBarAtFourHundred) {
    level("J4");
    auto* j4 = robotObject->getComponent<J4>();
    EXPECT_EQ(j4->health, 400);
    EXPECT_EQ(j4->missleAmmo, 8);
    EXPECT_EQ(J3::health, 200) << "the class-wide counts are J3's alone";
    auto* bar = world.objectAtPath("/UI/Bar")->getComponent<Image>();
    // The bar is measured against 200, not against the variant's own 400. 400 / 200 would be 2,
    // and the fill reads 1.
    EXPECT_EQ(bar->fillAmount(), 1.0f);
    j4->health = 150;
    step();
    // 150 / 200 = 0.75, which shows the same scale of 200 once health is below it.
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.75f);
    EXPECT_EQ(text("/UI/Health").text, "-") << "only J3 shows a health text";
    level("J6");
    EXPECT_EQ(robotObject->getComponent<J6>()->missleAmmo, 6);
}

TEST_F(RobotTest, RiflePacingSpendsRoundsEvenWithNoTarget) {
    struct Case {
        float dt;
        int frames; // one second
        int atLeast, atMost;
    };
    // A bullet can leave only on a frame. At 60 frames a second that costs little and 8 to 10 go
    // out. At 20 frames a second the frames are 0.05 s apart, and a shot every third frame gives
    // 20 / 3, so 6 or 7.
    for (Case c : {Case{1.0f / 60, 60, 8, 10}, Case{1.0f / 20, 20, 6, 7}}) {
        SCOPED_TRACE(c.frames);
        // The enemy is far enough away that no bullet arrives during the second: at 20 units a
        // second the first covers about 20 of the 50. Each bullet still exists when counted, so
        // the count can be compared with the rounds spent.
        level("J3", enemy("eyeBot", 50));
        offerEnemies({"eyeBot"});
        holdFire(c.frames, c.dt);
        // J3 starts with 1000 rounds, so the difference is what this burst used.
        int spent = 1000 - J3::ammo;
        EXPECT_GE(spent, c.atLeast);
        EXPECT_LE(spent, c.atMost) << "at most one bullet a frame, ten a second";
        EXPECT_EQ(count("Shot"), spent);
    }
    level("J3");
    holdFire(60, 1.0f / 60);
    EXPECT_GE(1000 - J3::ammo, 8) << "rounds are spent with no enemy in the list";
    EXPECT_EQ(count("Shot"), 0) << "and nothing is spawned";

    // Out of rounds nothing happens; a round arriving fires in the very next frame. (The rounds
    // offer is taken as already shown, so the game keeps running.)
    J3::ammo = 0;
    J3::b = false;
    // The button is not released again in this test, so the rifle is still being fired when the
    // rounds arrive below.
    script().pointerButton(world.time().frameCount(), 0, true);
    step(20);
    EXPECT_EQ(J3::ammo, 0);
    // The timer goes on growing while there is nothing to fire. It is already past its limit when
    // rounds arrive, which is why a single step is enough to go from 5 to 4.
    EXPECT_GT(robot->fireRate, 1.0f);
    J3::ammo = 5;
    step();
    EXPECT_EQ(J3::ammo, 4);
}

// A round is fired in every case. What range and visibility decide is whether the bullet is given
// a target.
TEST_F(RobotTest, BulletsAreAimedOnlyAtANearTargetWhoseHeadIsSeen) {
    struct Case {
        const char* model;
        float distance;
        bool faceAway; // the camera looks the other way, so the head is not seen
        bool aimed;
    };
    // The limits are exclusive: J3 aims at 29.9 but not at 30, and J4 at 14.9 but not at 15. The
    // third row is in range but has its head out of view, so distance alone is not enough.
    const Case cases[] = {
        {"J3", 29.9f, false, true}, {"J3", 30.0f, false, false}, {"J3", 29.9f, true, false},
        {"J4", 14.9f, false, true}, {"J4", 15.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at " + std::to_string(c.distance));
        level(c.model, enemy("eyeBot", c.distance));
        if (c.faceAway) world.find("Main Camera")->transform().setEulerAngles({0, 180, 0});
        offerEnemies({"eyeBot"});
        step(); // visibility settles
        // Eight frames are about 0.13 s, enough for a first shot at ten a second.
        holdFire(8, 1.0f / 60);
        SceneObject* shot = world.find("Shot");
        ASSERT_NE(shot, nullptr);
        // The template has no tag, so this one was set when the bullet was fired. Other bullets
        // rely on it to let the shot through.
        EXPECT_EQ(shot->tag(), "bullet");
        auto* b = shot->getComponent<playerBullet>();
        EXPECT_EQ(b->theTarget.get() != nullptr, c.aimed);
    }
}

TEST_F(RobotTest, MissilesNeedAValidTargetInRange) {
    struct Case {
        const char* name;
        float distance;
        int missiles;
        bool deadTarget;
        bool fired;
        int left;
    };
    // A shot costs two missiles and sends off two rockets, so 10 becomes 8. One missile left is
    // still enough to fire the pair and takes the count to 1 - 2 = -1, while 0 fires nothing.
    // Refused shots must leave the count as it was.
    const Case cases[] = {
        {"InRange", 29.9f, 10, false, true, 8},    {"AtThirty", 30.0f, 10, false, false, 10},
        {"LastMissile", 5.0f, 1, false, true, -1}, {"NoneLeft", 5.0f, 0, false, false, 0},
        {"DeadTarget", 5.0f, 10, true, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        level("J3", enemy("eyeBot", c.distance));
        offerEnemies({"eyeBot"});
        J3::missleAmmo = c.missiles;
        // The list still has its entry at index 0, but the enemy behind it is gone. The index is
        // valid here and the target is not.
        if (c.deadTarget) world.destroyImmediate(*world.find("eyeBot"));
        auto f = world.time().frameCount();
        script().pointerButton(f, 1, true).pointerButton(f + 1, 1, false);
        step(2);
        EXPECT_EQ(J3::missleAmmo, c.left);
        EXPECT_EQ(count("Rocket"), c.fired ? 2 : 0);
        if (c.fired) {
            for (SceneObject* o : world.allObjects()) {
                if (o->name() != "Rocket") continue;
                // Both rockets of the pair go for the same selected enemy.
                EXPECT_EQ(o->getComponent<Missle>()->theTarget.get(), world.find("eyeBot"));
            }
        }
    }
    // An invalid index fires nothing either.
    level("J3", enemy("eyeBot", 5));
    offerEnemies({"eyeBot"});
    // The list has one entry, so index 3 is past its end. It is written directly because
    // SetCurrentTarget would clamp it to 0.
    Robot::currentTarget = 3;
    auto f = world.time().frameCount();
    script().pointerButton(f, 1, true).pointerButton(f + 1, 1, false);
    step(2);
    EXPECT_EQ(J3::missleAmmo, 10);
}

TEST_F(RobotTest, AMissileDamagesItsOwnTargetWhateverItStrikes) {
    // Both enemies below have the default tag "eyeBot", so either could take damage. Only the
    // missile's own target may.
    Missle::receiveWith<Dummy>("eyeBot");
    // The bystander at 6 stands in the line of flight from z = 2, well before the target at 40.
    level("J3", enemy("Target", 40) + enemy("Bystander", 6) +
                    R"(, {"name": "Floor", "tag": "ground", "transform": {"position": [0, -3, 0]},
                         "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]})");
    // Spawns a rocket without the robot's weapon, so neither range nor missile count plays a part.
    // The returned handle turns empty when the rocket is destroyed, which is what the waits below
    // look for.
    auto launch = [&](Vec3 at, Vec3 euler) {
        SceneObject* m = world.spawn({"templates/rocket"}, at, math::fromEuler(euler));
        m->getComponent<Missle>()->theTarget = world.find("Target");
        // Set far beyond the flight time; otherwise the rocket would turn towards its target and
        // could miss what it is meant to strike.
        m->getComponent<Missle>()->homingTime = 100; // flies straight
        return Handle<SceneObject>(m);
    };
    auto first = launch({0, 0, 2}, {0, 0, 0}); // straight into the bystander
    ASSERT_TRUE(stepUntil([&] { return !first; }, 300));
    EXPECT_EQ(world.find("Target")->getComponent<Dummy>()->hits, 1) << "the missile's own target pays";
    EXPECT_EQ(world.find("Bystander")->getComponent<Dummy>()->hits, 0);
    EXPECT_GE(count("Boom"), 1);

    // Launched at x = 10, clear of both enemies, with a pitch of 90 degrees so that the floor is
    // the first thing it meets.
    auto second = launch({10, 0, 0}, {90, 0, 0}); // straight down into the ground
    ASSERT_TRUE(stepUntil([&] { return !second; }, 300));
    EXPECT_EQ(world.find("Target")->getComponent<Dummy>()->hits, 1) << "the ground deals nothing";
    // The registration is static, so it is removed before other tests run.
    Missle::clearReceivers();
}

TEST_F(RobotTest, PlayerBulletsPassThroughBulletsAndTheRobot) {
    // The other bullet, the wall and the shot are all at height 1, so the shot meets each in turn:
    // the robot at z = 0, the bullet at 4 and the wall at 9.
    level("J3", R"(, {"name": "Other", "tag": "bullet", "transform": {"position": [0, 1, 4]},
                     "components": [{"type": "BoxCollider", "isTrigger": true}]},
                  {"name": "Wall", "transform": {"position": [0, 1, 9]}, "components": [{"type": "BoxCollider"}]})");
    // The level gives the robot no collider, and without one there would be nothing to pass
    // through. At a height of 3 it reaches from -1.5 to 1.5 and covers the shot's path at 1.
    robotObject->addComponent<BoxCollider>().setSize({1, 3, 1});
    SceneObject* shot = world.spawn({"templates/shot"}, {0, 1, -2}, math::identity());
    Handle<SceneObject> h(shot);
    // The shot covers about 10 units from z = -2 and ends near 8, just short of the wall.
    step(30); // 0.5 s at 20 units a second: through the robot and the other bullet
    ASSERT_TRUE(h) << "still flying";
    EXPECT_GT(shot->transform().position().z, 5.0f);
    ASSERT_TRUE(stepUntil([&] { return !h; }, 60)) << "the wall stops it";
    // A single explosion, the wall's: passing the robot and the other bullet set off none.
    EXPECT_EQ(count("Boom"), 1);
}

TEST_F(RobotTest, HealthAtZeroKillsTheRobotAndEndsTheGame) {
    // The standing enemy keeps the outcome at "play", so the later change to "gameOver" comes from
    // the robot's health.
    level("J3", enemy("eyeBot", 50));
    auto* music = world.find("Music")->getComponent<AudioSource>();
    step();
    ASSERT_TRUE(music->isPlaying());
    // One point is still alive, which puts the limit at exactly 0.
    J3::health = 1;
    step();
    EXPECT_EQ(Cam::gameState, "play");
    // The raw pointer cannot tell that its object is gone, but the handle becomes empty.
    Handle<SceneObject> alive(robotObject);
    J3::health = 0;
    step();
    EXPECT_FALSE(alive) << "gone at the end of that frame";
    EXPECT_EQ(Cam::gameState, "gameOver");
    EXPECT_EQ(count("Boom"), 1);
    EXPECT_TRUE(active("/UI/Failed"));
    EXPECT_FALSE(active("/UI/Controls"));
    EXPECT_FALSE(music->isPlaying());
    EXPECT_EQ(world.input().cursorLock(), CursorLock::None);
}

TEST_F(RobotTest, VictoryWhenNoEyeBotOrSentryGunIsActive) {
    level("J3", enemy("eyeBot", 50) + enemy("SentryGun", 60, "sentryGun"));
    // Starts from "run" so that the "idle" expected at victory is a real change.
    robot->state = "run";
    step();
    EXPECT_EQ(Cam::gameState, "play");
    // Deactivating is enough: the enemy still exists but no longer counts as standing.
    world.find("eyeBot")->setActive(false);
    step();
    EXPECT_EQ(Cam::gameState, "play") << "a sentry gun still stands";
    // Unlike destroyImmediate, this takes effect later, so two steps are given for the object to
    // go and the check to notice.
    world.destroy(*world.find("SentryGun"));
    step(2);
    EXPECT_EQ(Cam::gameState, "victory");
    EXPECT_EQ(robot->state, "idle");
    world.objectAtPath("/eyeBot")->setActive(true);
    step();
    EXPECT_EQ(Cam::gameState, "play") << "checked again every frame";
}

TEST_F(RobotTest, EscapeQuitsOnlyFromTheMainMenu) {
    for (const char* stateBefore : {"play", "mainMenu"}) {
        level("J3", enemy("eyeBot", 50));
        // Set after level(), because the step in there has already run the outcome check and would
        // overwrite it.
        Cam::gameState = stateBefore;
        // The outcome check runs first in the same frame and writes "play"; only a state it leaves
        // alone could quit, so with enemies standing Escape never quits from a level.
        auto f = world.time().frameCount();
        script().key(f, Key::Escape, true).key(f + 1, Key::Escape, false);
        step(2);
        EXPECT_FALSE(world.device().quitRequested()) << stateBefore;
    }
}

TEST_F(RobotTest, VariantRefillsNeedTheNetwork) {
    level("J4");
    auto* j4 = robotObject->getComponent<J4>();
    // Lowered by hand, as after an offer has been shown, so the test can see that only a granted
    // refill raises them again.
    j4->h = j4->b = j4->m = false;
    // Offline, a refill must change neither the counts nor the flags, and the "NoNet" panel is
    // shown in place of "Granted".
    world.device().setNetworkOverride(false);
    j4->WatchAdforHealth();
    j4->WatchAdForMissiles();
    EXPECT_EQ(j4->health, 400);
    EXPECT_EQ(j4->missleAmmo, 8);
    EXPECT_FALSE(j4->h);
    EXPECT_TRUE(active("/UI/NoNet"));
    EXPECT_FALSE(active("/UI/Granted"));

    world.device().setNetworkOverride(true);
    j4->WatchAdforHealth();
    j4->WatchAdForBullets();
    j4->WatchAdForMissiles();
    // The refills add to the current count without a cap at the starting value: 400 + 150 = 550,
    // 1000 + 150 = 1150 and 8 + 6 = 14.
    EXPECT_EQ(j4->health, 550);
    EXPECT_EQ(j4->ammo, 1150);
    EXPECT_EQ(j4->missleAmmo, 14);
    EXPECT_TRUE(j4->h && j4->b && j4->m);
    EXPECT_TRUE(active("/UI/Granted"));
    EXPECT_EQ(Log::lastTexts(1), std::vector<std::string>{"14"}) << "the missile count goes to the log";

    // J3's refills belong to the level manager: its own handlers grant nothing.
    level("J3");
    robot->WatchAdforHealth();
    EXPECT_EQ(J3::health, 200);
}

} // namespace

namespace {

TEST_F(RobotTest, FootstepsFollowTheMovementKeysAndLanding) {
    // An enemy stands, so the game is in play (victory would turn "run" back to "idle").
    level("J3",
          enemy("eyeBot", 40) + R"(, {"name": "Floor", "tag": "ground", "transform": {"position": [0, -3, 0]},
                     "components": [{"type": "BoxCollider", "size": [50, 1, 50]}]})");
    auto* steps = robotObject->getComponent<AudioSource>();
    auto f = world.time().frameCount();
    // W stays down over the next step as well, so the footsteps stopping there is due to
    // `airborne` and not to a released key.
    script().key(f, Key::W, true);
    step();
    EXPECT_TRUE(steps->isPlaying());
    robot->airborne = true;
    step();
    EXPECT_FALSE(steps->isPlaying()) << "stopped every frame while airborne";
    // W goes up in the first of the two frames and D goes down in the second, so the check falls
    // on the very frame of the key press, with the robot still airborne.
    script().key(world.time().frameCount(), Key::W, false).key(world.time().frameCount() + 1, Key::D, true);
    step(2);
    EXPECT_TRUE(steps->isPlaying()) << "except in a frame in which a key went down";

    // Falling onto the ground clears `airborne`; running, the landing plays the footstep.
    steps->stop();
    robot->state = "run";
    // The robot has had no body so far and stayed at height 0. With a collider and a body that is
    // not kinematic it falls onto the floor below.
    robotObject->addComponent<BoxCollider>();
    robotObject->addComponent<RigidBody>();
    ASSERT_TRUE(stepUntil([&] { return !robot->airborne; }, 200));
    EXPECT_TRUE(steps->isPlaying());
}

TEST_F(RobotTest, PickUpsAndEnemyBulletsThroughTheRobotsTrigger) {
    // Builds a trigger box on the robot's path. The tag decides what touching it does, and the
    // leading comma lets items be chained.
    auto item = [](const char* name, const char* tag, float z) {
        return std::string(R"(, {"name": ")") + name + R"(", "tag": ")" + tag +
               R"(", "transform": {"position": [0, 0, )" + std::to_string(z) +
               R"(]}, "components": [{"type": "BoxCollider", "isTrigger": true}]})";
    };
    for (const char* model : {"J3", "J4"}) {
        SCOPED_TRACE(model);
        level(model, item("Health", "powerUpHealth", 3) + item("Ammo", "powerUpAmmo", 6) +
                         item("Missiles", "powerUpMissle", 9) + item("Shot", "bulletEnemy", 12));
        robotObject->addComponent<BoxCollider>();
        // Kinematic, so the robot moves only by the translate calls below and neither falls nor is
        // stopped, yet still sets off triggers.
        robotObject->addComponent<RigidBody>().setKinematic(true);
        // Each queue starts at 1 so that taking the matching item can be seen to bring it down to
        // 0.
        PowerUpMaker::healthQue = PowerUpMaker::ammoQue = PowerUpMaker::jetPackQue = 1;
        // Ten below the start, 190 for J3 and 390 for J4, so the 50 gained carries both past their
        // starting health and would show a cap there.
        int health = robot->GetHealth() - 10;
        // J3's health is static and J4's belongs to the object, so each has to be set through its
        // own type.
        if (auto* j3 = robotObject->getComponent<J3>()) j3->health = health;
        if (auto* j4 = robotObject->getComponent<J4>()) j4->health = health;
        auto* chime = world.find("j3EnemyLookPoint")->getComponent<AudioSource>();
        // Sixty moves of 0.25 make 15 units, which takes the robot past the last item at 12.
        for (int i = 0; i < 60; ++i) {
            robotObject->transform().translate({0, 0, 0.25f}, Space::World);
            step();
            // After 15 moves the robot is at 3.75, just past the health item at 3, and the 0.3 s
            // sound has not yet run out.
            if (i == 14) {
                EXPECT_TRUE(chime->isPlaying()) << "the pick-up sound";
            }
        }
        const bool variant = std::string(model) != "J3";
        // J3 ends at 190 + 50 = 240. J4 ends at 390 + 50 - 1 = 439, the one point being the enemy
        // bullet's.
        EXPECT_EQ(robot->GetHealth(), health + 50 - (variant ? 1 : 0)) << "enemy bullets hurt only variants";
        EXPECT_EQ(robot->GetAmmo(), 1100);
        // Four are added to the model's own start: 10 + 4 = 14 for J3 and 8 + 4 = 12 for J4.
        EXPECT_EQ(robot->GetMissleAmmo(), robot->model().startMissiles + 4);
        EXPECT_EQ(PowerUpMaker::healthQue + PowerUpMaker::ammoQue + PowerUpMaker::jetPackQue, 0);
    }
}

} // namespace

namespace {

TEST_F(RobotTest, JetPackFlamesFollowAirborneOnTheVariants) {
    const char* flames[] = {"particleJetpackPrefab", "particleJetpack2", "particleJetpackSmoke",
                            "particleJetpackSmoke2"};
    std::string extra;
    for (const char* f : flames)
        extra += std::string(R"(, {"name": ")") + f + R"(", "components": [{"type": "Particles"}]})";
    // Reads the flag through the Drawable base, so the lookup need not name the particle type.
    auto enabled = [&](const char* name) { return world.find(name)->getComponent<Drawable>()->enabled(); };

    level("J3", extra);
    EXPECT_FALSE(enabled("particleJetpackPrefab")) << "the main flame starts hidden";
    robot->airborne = true;
    step();
    EXPECT_FALSE(enabled("particleJetpackPrefab")) << "the base robot has no jet pack";
    // On J3 this second flame does follow `airborne`; it is the main one that stays dark.
    EXPECT_TRUE(enabled("particleJetpack2"));

    level("J5", extra);
    robot->airborne = true;
    step();
    for (const char* f : flames)
        EXPECT_TRUE(enabled(f)) << f;
    // Checks the way back too, since flames that were only ever switched on would pass the first
    // half.
    robot->airborne = false;
    step();
    for (const char* f : flames)
        EXPECT_FALSE(enabled(f)) << f;
}

} // namespace
