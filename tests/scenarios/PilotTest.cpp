// The built-in pilot plays through the input layer alone: a small level built here (a robot that
// drives on a ground, turrets in front and behind it, drones, an offer panel, a pause button placed
// where a careless press would hit it) is won, and the pilot's lines tell the story.
#include "support/WorldFixture.h"

#include "app/Pilot.h"
#include "app/Settings.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/store/KeyValueStore.h"
#include "flow/LevelCounter.h"
#include "robot/Robot.h"

#include <gmock/gmock.h>

#include <memory>
#include <regex>
#include <sstream>
#include <vector>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// Lets app::Pilot play as an input source, in small levels built from JSON text and once in the
// real content, and judges the run by its outcome, the lines it writes and the store. The
// constructor writes the templates that the levels name, level() assembles a scene from turret(),
// drone() and button() text, and fly() installs the pilot and steps until it is done or the frames
// run out. Tests that change the robot's health in mid-run, or need limits of their own, install
// the pilot themselves. fly() also notes two things seen on the way, a pause and a missile offer,
// which the first test checks afterwards.
class PilotTest : public test::WorldFixture {
protected:
    PilotTest() {
        content.write("templates/shot.json", R"({"name": "Shot", "components": [
            {"type": "playerBullet", "theSpeed": 40},
            {"type": "SphereCollider", "radius": 0.2, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        content.write("templates/rocket.json", R"({"name": "Rocket", "components": [
            {"type": "Missle"}, {"type": "SphereCollider", "radius": 0.3, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        // Enemy bullets that really hurt: they reach the robot's bullet target.
        content.write("templates/enemyShot.json", R"({"name": "EnemyShot", "components": [
            {"type": "Bullet"}, {"type": "SphereCollider", "radius": 0.2, "isTrigger": true},
            {"type": "RigidBody", "isKinematic": true}]})");
        content.write("templates/boom.json", R"({"name": "Boom"})");
        content.write("templates/cursor.json", R"({"name": "Cursor", "components": [{"type": "LockOnn"}]})");
        // Levels name their templates by relative path, such as templates/enemyShot, and those are
        // looked up under this directory, so it has to be set before a level is loaded.
        world.scenes().templates().setContentDir(content.path());
        // The network of the machine running the tests must not decide how a run goes.
        world.device().setNetworkOverride(true);
        // The summary's "level 1" and the unlocking of "Level2" after a win both follow from this
        // value.
        world.store().setString("Level", "1");
        world.store().setString("DifficultyLevel", "Low");
    }

    // Takes one or more complete JSON objects, already joined by commas but without the brackets,
    // and makes them children of the lookAtMesh node. The turret passes two guns, the drone one.
    static std::string head(const std::string& gun) {
        return R"({"name": "lookAtMesh", "components": [{"type": "MeshRenderer", "mesh": "box"},
                    {"type": "AudioSource", "clip": {"synth": "laser", "length": 0.2}}],
                  "children": [)" +
               gun + "]}";
    }
    // std::to_string writes six decimals, so at(2, 1, -24) gives [2.000000, 1.000000, -24.000000],
    // which JSON reads as plain numbers.
    static std::string at(float x, float y, float z) {
        return "[" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + "]";
    }
    // Returns one object without a trailing comma, so callers join several with ", ". The tag is
    // what the win test searches for, and the name is what the pilot's "destroyed SentryGun" lines
    // carry, so changing either breaks those checks. The height is fixed at 1.
    static std::string turret(float x, float z) {
        return R"({"name": "SentryGun", "tag": "turret", "transform": {"position": )" + at(x, 1, z) +
               R"(}, "components": [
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
    // Joined by the caller like a turret, but placed at height 3. Its bulletSpawn is a sibling of
    // lookAtMesh, whereas a turret's two spawn points sit inside the gun barrels below that node.
    static std::string drone(float x, float z) {
        return R"({"name": "eyeBot", "tag": "eyeBot", "transform": {"position": )" + at(x, 3, z) +
               R"(}, "components": [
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
    // A button of the "UI" canvas: `w` x `h` pixels with its middle at (x, y), calling the level
    // manager's `operations` in turn.
    static std::string button(const std::string& name, float x, float y, std::vector<std::string> operations,
                              float w = 160, float h = 60) {
        // The order of the operations is the order of the calls. {"WatchAdforHealth", "Resume"}
        // becomes two entries with a comma only between them, so accepting an offer also closes
        // the panel and lets the game run on.
        std::string calls;
        for (const std::string& op : operations)
            calls += std::string(calls.empty() ? "" : ", ") +
                     R"({"target": "/GameLogic", "type": "GamePlay", "operation": ")" + op + R"("})";
        // Both anchors sit at the same corner, so the position is a plain pixel offset from it and
        // does not stretch with the canvas.
        return R"({"name": ")" + name + R"(", "components": [
            {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "position": [)" +
               std::to_string(x) + ", " + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + ", " +
               std::to_string(h) + R"(]},
            {"type": "Image"},
            {"type": "Button", "onClick": [)" +
               calls + "]}]}";
    }
    // The level: `enemies` are level-data objects, `total` of them count toward completion.
    void level(const std::string& enemies, int total, const std::string& extra = "") {
        // Splices the pieces into one JSON array. The comma before `enemies` is added here and
        // only when there are some, while `extra` has to bring its own leading comma, as the
        // health kit below does. `total` is not derived from `enemies`, so the caller keeps the
        // two in step: five enemy objects go with a total of 5. The success panel, the failed
        // panel and the shared offer panel start inactive, which lets the tests take finding one
        // by name as a sign that it is shown.
        load(R"([
        {"name": "Ground", "tag": "ground", "transform": {"position": [0, -0.5, 0]},
         "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
        {"name": "GameLogic", "components": [{"type": "GamePlay", "AdsResult": ["/UI/NoNet", "/UI/NoNet", "/UI/Granted"]},
            {"type": "level", "totalEnmey": )" +
             std::to_string(total) + R"(, "successpanel": "/UI/Success", "controls": "/UI/Controls"}]},
        {"name": "UI", "tag": "UI", "components": [{"type": "Canvas"}], "children": [
            {"name": "Controls"},
            {"name": "TimeOver", "active": false},
            {"name": "Success", "active": false, "children": [)" +
             button("Menu", 640, 300, {"MainMenu"}) + R"(]},
            {"name": "Pause", "active": false, "children": [)" +
             // One panel for every offer, as the pause panel: an accept button per stock, and resume.
             button("HealthAccept", 400, 360, {"WatchAdforHealth", "Resume"}) + ", " +
             button("AmmoAccept", 640, 360, {"WatchAdForBullets", "Resume"}) + ", " +
             button("MissileAccept", 880, 360, {"WatchAdForMissiles", "Resume"}) + ", " +
             button("Resume", 640, 200, {"Resume"}) + R"(]},
            )" +
             button("PauseButton", 640, 446, {"Pause"}, 200, 120) + R"(,
            {"name": "NoNet", "active": false}, {"name": "Granted", "active": false},
            {"name": "Failed", "active": false},
            {"name": "Health", "components": [
                {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                 "size": [300, 30]},
                {"type": "Image", "filled": true}]}]},
        {"name": "J3", "tag": "J3", "transform": {"position": [0, 1, 0]}, "components": [
            {"type": "J3", "bullet": "templates/shot", "missle": "templates/rocket", "explosion": "templates/boom",
             "failedpanel": "/UI/Failed", "adPannel": "/UI/Pause", "ammoadpanel": "/UI/Pause",
             "missileadpanel": "/UI/Pause", "controls": "/UI/Controls",
             "healthimage": "/UI/Health:Image"},
            {"type": "RigidBody"}, {"type": "CapsuleCollider", "radius": 0.5, "height": 2},
            {"type": "RobotMotor"}],
         "children": [{"name": "J3.Mesh"},
                      {"name": "Bullettarget", "layer": "Ignore Raycast", "components": [{"type": "bulletTarget"},
                          {"type": "BoxCollider", "size": [1, 2, 1], "isTrigger": true}]},
                      {"name": "j3BulletSpawn", "transform": {"position": [0, 0.5, 1]}},
                      {"name": "missleSpawnL", "transform": {"position": [-1, 1, 0]}},
                      {"name": "missleSpawnR", "transform": {"position": [1, 1, 0]}},
                      {"name": "Main Camera", "tag": "MainCamera",
                       "transform": {"position": [0, 3, -7], "euler": [10, 0, 0]},
                       "components": [{"type": "Camera"}]}]})" +
             (enemies.empty() ? "" : ",\n") + enemies + extra + "]");
    }

    // Steps with the pilot as the only source of input until it is done.
    void fly(int maxFrames) {
        // The input layer takes over the pilot in the move below, so the plain pointer has to be
        // taken first; it is the only way to ask for the outcome later.
        auto pilot = std::make_unique<app::Pilot>(world, out);
        pilot_ = pilot.get();
        world.input().addSource(std::move(pilot));
        // Running out of frames is not reported here, so a caller has to check finished() before
        // it trusts the outcome.
        for (int i = 0; i < maxFrames && !pilot_->finished(); ++i) {
            step();
            // The pause button hides the controls; only the level's completion may do that.
            if (!world.find("Controls") && !world.find("Success")) paused = true;
            // The three stocks share one panel, so its being open does not tell which ran low.
            // J3::m being down at that moment marks the missiles' offer.
            if (world.find("Pause") && !J3::m) missileOffer = true;
        }
    }
    // The search goes on one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    test::ContentDir content;
    std::ostringstream out;
    // Not owned: the pilot belongs to the world's input layer. It is null until fly() runs, and
    // the tests that install their own pilot leave it so.
    app::Pilot* pilot_ = nullptr;
    // Set once the controls vanish while the success panel is not up, and never cleared, so a
    // single stray pause anywhere in the run is enough to show.
    bool paused = false;
    bool missileOffer = false;
};

TEST_F(PilotTest, WinsASmallLevelThroughTheInputLayerAlone) {
    // Two turrets and two drones ahead, one turret behind: the pilot has to turn and drive to it.
    level(turret(-3, 12) + ", " + turret(4, 14) + ", " + drone(-6, 18) + ", " + drone(6, 17) + ", " +
              turret(2, -24),
          5);
    // The score is checked as a gain over this value: five enemies at 10 points each make 50.
    const int scoreBefore = world.store().getInt("Score");
    // An upper limit of 10800 frames; the loop ends as soon as the pilot is finished.
    fly(60 * 180);

    ASSERT_TRUE(pilot_->finished()) << out.str();
    EXPECT_EQ(pilot_->outcome(), app::Pilot::Outcome::Won) << out.str();
    EXPECT_TRUE(world.findAllWithTag("turret").empty());
    EXPECT_TRUE(world.findAllWithTag("eyeBot").empty());
    EXPECT_EQ(world.store().getInt("Score"), scoreBefore + 50);
    EXPECT_EQ(world.store().getString("Level2"), "unlocked");
    EXPECT_TRUE(world.find("Success"));
    EXPECT_GT(J3::health, 0);

    // The missiles ran low on the way; the offer was taken by pressing its button.
    EXPECT_TRUE(missileOffer);
    EXPECT_TRUE(J3::m) << "the offer is armed again once accepted";
    // The button is 200 by 120 pixels around (640, 446), so a press with x from 540 to 740 and y
    // from 386 to 506 would have hit it.
    EXPECT_FALSE(paused) << "holding the trigger never pressed the pause button";

    const std::string lines = out.str();
    EXPECT_THAT(lines, HasSubstr("scene "));
    // Matching up to the opening bracket ties the count to the kill lines of that one name: three
    // turrets here, two drones below.
    EXPECT_EQ(count(lines, "destroyed SentryGun (score "), 3) << lines;
    EXPECT_EQ(count(lines, "destroyed eyeBot (score "), 2) << lines;
    EXPECT_THAT(lines, HasSubstr("(score " + std::to_string(scoreBefore + 50) + ")"));
    // regex_match has to cover the whole summary, so extra text fails as well. Only the frame
    // count is left open, since the test does not fix how long a win takes.
    EXPECT_TRUE(
        std::regex_match(pilot_->summary(), std::regex("pilot: outcome won, level 1, score " +
                                                       std::to_string(scoreBefore + 50) + ", frames [0-9]+")))
        << pilot_->summary();
}

TEST_F(PilotTest, FetchesAHealthPowerUpWhenHealthRunsLow) {
    // One far turret; a health power-up off to the side.
    level(turret(0, 40), 1,
          R"(, {"name": "Kit", "tag": "powerUpHealth", "transform": {"position": [12, 1, 6]}, "components": [
                {"type": "PowerUp"}, {"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true}]})");
    // One step lets the robot start up first, so that its own start does not overwrite the values
    // set next.
    step();
    J3::health = 90;
    // With this flag down the low health opens no offer panel, which leaves the kit as the way to
    // recover.
    J3::h = false; // its offer already used
    // Installed by hand because fly() would play on to the end, while this test stops as soon as
    // the kit is gone.
    auto pilot = std::make_unique<app::Pilot>(world, out);
    app::Pilot* p = pilot.get();
    world.input().addSource(std::move(pilot));
    ASSERT_TRUE(stepUntil([&] { return !world.find("Kit"); }, 60 * 20)) << "the power-up is still there";
    // Starting from 90, the kit has to be worth at least 40, less whatever damage was taken on the
    // way.
    EXPECT_GE(J3::health, 130);
    EXPECT_EQ(level::enemycount, 0) << "the errand came first";
    EXPECT_FALSE(p->finished());
}

TEST_F(PilotTest, ALostLevelEndsTheRunWithTheReason) {
    level(turret(0, 12), 1);
    step();
    auto pilot = std::make_unique<app::Pilot>(world, out);
    app::Pilot* p = pilot.get();
    world.input().addSource(std::move(pilot));
    // The pilot first sees a living robot, so the loss falls within its run and is not the state
    // it starts from.
    step(5);
    J3::health = 0; // the next robot frame ends it
    ASSERT_TRUE(stepUntil([&] { return p->finished(); }, 120));
    EXPECT_EQ(p->outcome(), app::Pilot::Outcome::Lost);
    EXPECT_THAT(out.str(), HasSubstr("pilot: the robot was destroyed"));
    EXPECT_THAT(p->summary(), HasSubstr("pilot: outcome lost, level 1"));
}

TEST_F(PilotTest, AScreenThatLeadsNowhereTimesOut) {
    load(R"([{"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}])");
    // The scene is a lone camera with nothing to press or to fight. The tight limits bring the
    // timeout within the 200 steps allowed below, where the default ones might not.
    auto pilot = std::make_unique<app::Pilot>(world, out, app::Pilot::Limits{2, 10});
    app::Pilot* p = pilot.get();
    world.input().addSource(std::move(pilot));
    ASSERT_TRUE(stepUntil([&] { return p->finished(); }, 200));
    EXPECT_EQ(p->outcome(), app::Pilot::Outcome::Timeout);
    EXPECT_THAT(out.str(), HasSubstr("led nowhere"));
    EXPECT_THAT(p->summary(), HasSubstr("pilot: outcome timeout"));
}

// The game's own content, from the splash on: the pilot gets through the title, the cut-scenes and
// the menu (hold, robot 0, the highest open level) and wins level 1 on the default difficulty.
TEST_F(PilotTest, PlaysTheRealGameFromTheSplashAndWinsLevelOne) {
    std::string error;
    // The settings are applied and the build is loaded before the first scene, each with its own
    // error text, so a content problem stops the test here and not somewhere in the flight.
    ASSERT_TRUE(app::applySettings(world, IRONPULSE_CONTENT_DIR, error)) << error;
    ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
    // Rewarded videos pay score of their own; without them every point is an enemy's.
    world.ensureService<AdsService>().simulated()->setPolicy(AdPolicy::None);
    world.store().setString("Level", "");
    world.store().setString("DifficultyLevel", "");
    ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;

    // At most 28800 frames, since this run includes the splash, the cut-scenes and the menu as
    // well as the fight.
    fly(60 * 60 * 8);
    // Checked before finished(), so that an error in the world is reported by its own message and
    // not as a pilot that never got done.
    ASSERT_FALSE(world.fatalError()) << *world.fatalError();
    ASSERT_TRUE(pilot_->finished()) << out.str();
    EXPECT_EQ(pilot_->outcome(), app::Pilot::Outcome::Won) << out.str() << pilot_->reason();

    const std::string lines = out.str();
    // Each scene from 0 to 6 needs a line of its own, so a skipped cut-scene or menu fails even if
    // the level is won.
    for (int scene = 0; scene <= 6; ++scene)
        EXPECT_THAT(lines, HasSubstr("scene " + std::to_string(scene) + ": ")) << lines;
    EXPECT_EQ(world.store().getString("Level"), "1");
    EXPECT_EQ(world.store().getInt("SelectedVehicle"), 0);
    EXPECT_EQ(world.store().getString("Level2"), "unlocked");
    // The name is left out on purpose, so kills of every enemy type count. The level's own counter
    // is a float, hence the cast below.
    const int kills = count(lines, "destroyed ");
    EXPECT_GT(kills, 0);
    EXPECT_EQ(static_cast<float>(kills), level::enemycount);
    // Ten points a kill and nothing else: three kills must give exactly 30. A single video reward
    // would break this, which is why the ads are switched off above.
    EXPECT_EQ(world.store().getInt("Score"), 10 * kills);
    EXPECT_THAT(pilot_->summary(),
                HasSubstr("pilot: outcome won, level 1, score " + std::to_string(10 * kills)));
}

} // namespace
