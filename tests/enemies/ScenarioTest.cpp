// A whole small fight: the robot, two turrets and two drones; a scripted player selects and fires
// until all four are down, the level completes, the score rises and the next level opens.
#include "support/WorldFixture.h"

#include "engine/store/KeyValueStore.h"
#include "presentation/Cam.h"
#include "robot/Robot.h"

#include <gmock/gmock.h>

using namespace ip;

namespace {

// Plays one level from loading to victory, with scripted input in place of a player. The
// constructor writes the templates into a content directory and points the template loader at it,
// and the static builders return the JSON of one enemy each, which the test splices into the
// level. Input is queued by frame number before the fight, then the world is stepped until no
// tagged enemy is left. The outcome is read from the key-value store and from static game state,
// so the score is compared with its value before the fight.
class ScenarioTest : public test::WorldFixture {
protected:
    ScenarioTest() {
        // Scene data refers to a template by this path without the extension, so templates/shot in
        // the level means this file. Renaming one means renaming the other.
        content.write("templates/shot.json", R"({"name": "Shot", "components": [
            {"type": "playerBullet", "theSpeed": 40},
            {"type": "SphereCollider", "radius": 0.2, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        content.write("templates/rocket.json", R"({"name": "Rocket", "components": [
            {"type": "Missle"}, {"type": "SphereCollider", "radius": 0.3, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        content.write("templates/enemyShot.json",
                      R"({"name": "EnemyShot", "components": [{"type": "Bullet"}]})");
        content.write("templates/boom.json", R"({"name": "Boom"})");
        content.write("templates/cursor.json", R"({"name": "Cursor", "components": [{"type": "LockOnn"}]})");
        world.scenes().templates().setContentDir(content.path());
    }

    // The head shared by both enemy kinds. The gun text goes into the children list as it is, so
    // it must be one or more complete JSON objects separated by commas.
    static std::string head(const std::string& gun) {
        return R"({"name": "lookAtMesh", "components": [{"type": "MeshRenderer", "mesh": "box"},
                    {"type": "AudioSource", "clip": {"synth": "laser", "length": 0.2}}],
                  "children": [)" +
               gun + "]}";
    }
    // The tag turret, not the object's name, is what the count of remaining enemies goes by. The
    // two muzzles sit half a unit to either side of the middle and one unit ahead.
    static std::string turret(float x, float z) {
        return R"({"name": "SentryGun", "tag": "turret", "transform": {"position": [)" + std::to_string(x) +
               ", 0, " + std::to_string(z) + R"(]}, "components": [
                {"type": "SentryGun", "bullet": "templates/enemyShot", "explosion": "templates/boom",
                 "lockOn": "templates/cursor"},
                {"type": "MeshRenderer", "mesh": "box"},
                {"type": "ClipPlayer", "clips": [{"name": "idle", "length": 1, "loop": true},
                                                 {"name": "fire", "length": 1, "loop": true}]},
                {"type": "AudioSource", "loop": true, "clip": {"synth": "laser", "length": 0.5}},
                {"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}],
             "children": [)" +
               head(R"({"name": "gunL", "children": [{"name": "gunLBarrel", "children": [
                        {"name": "bulletSpawnL", "transform": {"position": [-0.5, 0, 1]}}]}]},
                      {"name": "gunR", "children": [{"name": "gunRBarrel", "children": [
                        {"name": "bulletSpawnR", "transform": {"position": [0.5, 0, 1]}}]}]})") +
               "]}";
    }
    // Unlike the turret's muzzles, bulletSpawn is a sibling of the head and not below it, so its
    // text follows the head's with a comma of its own.
    static std::string drone(float x, float z) {
        return R"({"name": "eyeBot", "tag": "eyeBot", "transform": {"position": [)" + std::to_string(x) +
               ", 0, " + std::to_string(z) + R"(]}, "components": [
                {"type": "EyeBot", "bullet": "templates/enemyShot", "explosion": "templates/boom",
                 "lockOn": "templates/cursor"},
                {"type": "MeshRenderer", "mesh": "box"},
                {"type": "ClipPlayer", "clips": [{"name": "idle", "length": 1, "loop": true},
                                                 {"name": "shoot", "length": 1, "loop": true}]},
                {"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true}],
             "children": [)" +
               head(R"({"name": "gun", "components": [{"type": "AudioSource", "loop": true,
                        "clip": {"synth": "laser", "length": 0.5}}]})") +
               R"(, {"name": "bulletSpawn", "transform": {"position": [0, 0, 1]}}]})";
    }

    test::ContentDir content;
};

TEST_F(ScenarioTest, TheRobotClearsALevelOfTwoTurretsAndTwoDrones) {
    // Stored before the level loads; with level 1 being played, winning has to unlock Level2.
    world.store().setString("Level", "1");
    // totalEnmey must equal the number of enemies spliced in at the end, here two turrets and two
    // drones.
    load(R"([
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 3, -8]},
         "components": [{"type": "Camera"}]},
        {"name": "GameLogic", "components": [{"type": "GamePlay"},
            {"type": "level", "totalEnmey": 4, "successpanel": "/UI/Success", "controls": "/UI/Controls"}]},
        {"name": "UI", "tag": "UI", "children": [{"name": "Controls"}, {"name": "Success", "active": false}]},
        {"name": "J3", "tag": "J3", "components": [
            {"type": "J3", "bullet": "templates/shot", "missle": "templates/rocket", "explosion": "templates/boom"},
            {"type": "BoxCollider", "size": [1, 2, 1]}],
         "children": [{"name": "J3.Mesh"}, {"name": "Bullettarget"},
                      {"name": "j3BulletSpawn", "transform": {"position": [0, 0, 1]}},
                      {"name": "missleSpawnL", "transform": {"position": [-1, 1, 0]}},
                      {"name": "missleSpawnR", "transform": {"position": [1, 1, 0]}}]},
        )" +
         turret(-3, 10) + ", " + turret(3, 11) + ", " + drone(-5, 14) + ", " + drone(5, 13) + "]");
    const int scoreBefore = world.store().getInt("Score");
    step();
    // The refill offers would pause the game when the missiles run low; take them as declined.
    J3::h = J3::b = J3::m = false;

    // The player holds the trigger, cycles targets now and then and fires missile pairs.
    TimelineSource& input = script();
    // The script takes absolute frame numbers, so its entries are offset from the current frame.
    auto f = world.time().frameCount();
    // Button 0 goes down and is never released, which keeps the trigger held for the whole fight.
    input.pointerButton(f + 5, 0, true);
    // Round 1 presses F at f + 60 and button 1 at f + 90, each released a frame later. The 59
    // rounds end at f + 3571, just inside the limit of 3600 frames given to the wait below.
    for (int i = 1; i < 60; ++i) {
        input.key(f + 60 * i, Key::F, true).key(f + 60 * i + 1, Key::F, false);
        input.pointerButton(f + 60 * i + 30, 1, true).pointerButton(f + 60 * i + 31, 1, false);
    }
    // The loop goes over object names and maps them to tags: SentryGun is looked up as turret,
    // while eyeBot is both name and tag.
    auto enemiesLeft = [&] {
        int n = 0;
        for (const char* name : {"SentryGun", "eyeBot"})
            n += static_cast<int>(
                world.findAllWithTag(name == std::string("SentryGun") ? "turret" : "eyeBot").size());
        return n;
    };
    // An ASSERT, because the results below mean nothing while an enemy is still standing.
    ASSERT_TRUE(stepUntil([&] { return enemiesLeft() == 0; }, 60 * 60)) << enemiesLeft() << " enemies left";
    const auto took = world.time().frameCount() - f;
    // Two more frames run before the results are read, leaving time for what follows the last
    // kill.
    step(2);

    // F is first pressed 60 frames in, so the fight has to last beyond the first change of target.
    EXPECT_GT(took, 60u) << "a real fight, not an instant one";
    EXPECT_EQ(Cam::gameState, "victory");
    // Four enemies at 10 points each, so a kill paid twice or not at all shows up here.
    EXPECT_EQ(world.store().getInt("Score"), scoreBefore + 40);
    EXPECT_EQ(world.store().getString("Level2"), "unlocked");
    EXPECT_TRUE(world.find("Success")) << "the success panel is shown";
    EXPECT_GT(J3::health, 0);
}

} // namespace
