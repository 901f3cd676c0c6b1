// The named-clip player: play, is playing and the current clip; loops; motion of bones from level
// data; game time (a paused game holds the clips); unknown clips; bad clip data.
#include "support/WorldFixture.h"

#include "app/Report.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <gmock/gmock.h>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// A power of two, so sums of ticks are exact in floating point and whole tick counts land exactly
// on key times: 16 ticks are 0.25 s, 32 are 0.5 s. The end-of-clip checks that turn on a single
// tick depend on this.
constexpr float kTick = 1.0f / 64;

// A turret: the head spins while idle, the gun recoils when firing, the base nods.
constexpr const char* kTurret =
    R"([{"name": "Turret", "components": [{"type": "ClipPlayer", "current": "idle",
    "clips": [
        {"name": "idle", "length": 1, "loop": true, "tracks": [{"bone": "Head", "spin": [0, 90, 0]}]},
        {"name": "fire", "length": 0.5, "tracks": [{"bone": "Head/Gun", "position": [
            {"time": 0, "value": [0, 0, 0]}, {"time": 0.25, "value": [0, 0, -1]}, {"time": 0.5, "value": [0, 0, 0]}]}]},
        {"name": "nod", "length": 1, "loop": true, "tracks": [{"euler": [
            {"time": 0, "value": [0, 0, 0]}, {"time": 0.5, "value": [20, 0, 0]}, {"time": 1, "value": [0, 0, 0]}]}]},
        {"name": "broken", "length": 1, "tracks": [{"bone": "Head/Antenna", "spin": [0, 0, 10]}]}]}],
    "children": [{"name": "Head", "children": [{"name": "Gun", "transform": {"position": [0, 0, 2]}}]}]}])";

// Loads the turret afresh for each test, with "idle" already the current clip. A test that wants
// another clip has to call play first.
class ClipPlayerTest : public test::WorldFixture {
protected:
    // The load must come first, since the lookups below search the objects it makes. Head and Gun
    // are found by the same paths that the tracks in the level data use.
    ClipPlayerTest() {
        load(kTurret);
        turret = &world.find("Turret")->transform();
        head = turret->find("Head");
        gun = turret->find("Head/Gun");
        player = turret->object().getComponent<ClipPlayer>();
    }
    void tick(int n = 1) { step(n, kTick); }
    // Local yaw, so it shows only the turn of the head itself and not that of the turret above it.
    float headYaw() const { return head->localEulerAngles().y; }

    // Plain pointers to objects that live in the world. A test that destroys one of them must not
    // use its pointer afterwards.
    Transform* turret = nullptr;
    Transform* head = nullptr;
    Transform* gun = nullptr;
    ClipPlayer* player = nullptr;
};

TEST_F(ClipPlayerTest, TheCurrentClipOfLevelDataStartsAndALoopKeepsTurning) {
    EXPECT_EQ(player->current(), "idle");
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->isPlaying("idle"));
    EXPECT_FALSE(player->isPlaying("fire"));
    // Half a second at 90 degrees per second gives 45.
    tick(32);
    EXPECT_NEAR(headYaw(), 45, 1e-3);
    EXPECT_FLOAT_EQ(player->time(), 0.5f);
    // 96 ticks in all are 1.5 s. The clip time wraps to 0.5, but the angle must reach 1.5 * 90 =
    // 135; a spin worked out from the wrapped time alone would fall back to 45.
    tick(64);
    EXPECT_NEAR(headYaw(), 135, 1e-3) << "the spin goes on through the loop";
    EXPECT_FLOAT_EQ(player->time(), 0.5f);
    EXPECT_TRUE(player->isPlaying("idle"));
}

// The player keeps the bones it found; a change below it (a bone renamed, moved under another
// parent, destroyed, or a new child of the same name put before it) makes it look again, frame by
// frame as finding by path would.
TEST_F(ClipPlayerTest, BonesAreFoundAgainAfterTheHierarchyChanges) {
    tick(8);
    // Each call runs the world on by four ticks, so the order of the checks matters. A bone driven
    // by "idle" turns 4 / 64 * 90 = 5.625 degrees in that time, well over the threshold of 1.
    auto spins = [&](Transform* t) {
        const float before = t->localEulerAngles().y;
        tick(4);
        return std::fabs(t->localEulerAngles().y - before) > 1;
    };
    ASSERT_TRUE(spins(head));

    head->object().setName("Dome");
    EXPECT_FALSE(spins(head)) << "renamed: no bone named Head";
    head->object().setName("Head");
    EXPECT_TRUE(spins(head)) << "named back";

    // A second Head put first among the children is the one a path finds.
    SceneObject& other = make("Head");
    other.transform().setParent(turret, false);
    other.transform().setSiblingIndex(0);
    EXPECT_TRUE(spins(&other.transform()));
    EXPECT_FALSE(spins(head));

    // Moved elsewhere, then destroyed: the old Head is found again, then nothing.
    SceneObject& elsewhere = make("Elsewhere");
    // With the second Head out of the turret, the path leads to the first one again.
    other.transform().setParent(&elsewhere.transform());
    EXPECT_TRUE(spins(head));
    EXPECT_FALSE(spins(&other.transform()));
    world.destroy(head->object());
    // One frame runs between the destroy and the lookup. From here on head must not be read.
    tick();
    EXPECT_EQ(turret->find("Head"), nullptr);
    tick(4); // nothing left to pose, and nothing touched that is gone
    // A clip whose only track has lost its bone still counts as playing.
    EXPECT_TRUE(player->isPlaying("idle"));
}

TEST_F(ClipPlayerTest, AClipThatDoesNotLoopEndsAtItsLengthOnItsLastPose) {
    player->play("fire");
    EXPECT_FALSE(player->isPlaying("idle")) << "one clip at a time";
    tick(8);
    // Position keys are offsets from the rest position, which is z = 2 for the gun. At 0.125 s the
    // curve is halfway to -1, so z is 2 - 0.5 = 1.5.
    EXPECT_NEAR(gun->localPosition().z, 1.5f, 1e-5);
    tick(8);
    EXPECT_NEAR(gun->localPosition().z, 1, 1e-5);
    // 31 ticks in all, or 0.484 s, just short of the 0.5 s length. The next tick reaches the end
    // exactly and stops the clip.
    tick(15);
    EXPECT_TRUE(player->isPlaying("fire"));
    tick();
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isPlaying("fire"));
    EXPECT_EQ(player->current(), "fire") << "the last clip played stays current";
    EXPECT_NEAR(gun->localPosition().z, 2, 1e-5);
    float yaw = headYaw();
    tick(10);
    EXPECT_FLOAT_EQ(headYaw(), yaw) << "the idle spin stopped with the switch";

    player->play("fire"); // a clip that has ended starts again
    EXPECT_TRUE(player->isPlaying("fire"));
    // The same pose as after the first eight ticks, which shows that the time went back to 0 and
    // did not carry on from the end.
    tick(8);
    EXPECT_NEAR(gun->localPosition().z, 1.5f, 1e-5);
}

TEST_F(ClipPlayerTest, AskingForThePlayingClipEveryFrameLetsItRun) {
    // An enemy's patrol asks for its clip every frame.
    for (int i = 0; i < 16; ++i) {
        // If play restarted a clip that is already running, the time would never get past one tick
        // and the gun would hardly move.
        player->play("fire");
        tick();
    }
    EXPECT_FLOAT_EQ(player->time(), 0.25f);
    EXPECT_NEAR(gun->localPosition().z, 1, 1e-5);
}

TEST_F(ClipPlayerTest, GameTimeDrivesClips) {
    // The track of "nod" names no bone, so it turns the turret itself.
    player->play("nod");
    tick(16);
    EXPECT_NEAR(turret->localEulerAngles().x, 10, 1e-3);
    world.time().setTimeScale(0);
    tick(20);
    EXPECT_NEAR(turret->localEulerAngles().x, 10, 1e-3) << "a paused game holds the clip";
    EXPECT_TRUE(player->isPlaying("nod"));
    // At half speed 32 ticks add 0.25 s, taking the clip from 0.25 to the key at 0.5 s, where the
    // angle peaks at 20.
    world.time().setTimeScale(0.5f);
    tick(32);
    EXPECT_NEAR(turret->localEulerAngles().x, 20, 1e-3);

    player->setEnabled(false); // the walker switched off
    tick(16);
    EXPECT_FLOAT_EQ(player->time(), 0.5f);
    player->setEnabled(true);
    // The time scale is still 0.5, so 16 ticks add 0.125 s to the 0.5 s held while the player was
    // disabled.
    tick(16);
    EXPECT_FLOAT_EQ(player->time(), 0.625f) << "it goes on where it was";
    player->stop();
    tick(16);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FLOAT_EQ(player->time(), 0.625f);
    // 0.625 s is a quarter of the way from 20 at 0.5 s down to 0 at 1 s, hence 15.
    EXPECT_NEAR(turret->localEulerAngles().x, 15, 1e-3) << "stop keeps the pose";
}

TEST_F(ClipPlayerTest, AnUnknownClipChangesNothingAndIsLoggedOnce) {
    tick(16);
    for (int i = 0; i < 5; ++i) {
        player->play("dance");
        tick();
    }
    EXPECT_TRUE(player->isPlaying("idle"));
    EXPECT_EQ(player->current(), "idle");
    // 16 ticks before the loop and 5 within it: the failed calls neither restart "idle" nor hold
    // it up.
    EXPECT_FLOAT_EQ(player->time(), 21 * kTick);
    int lines = 0;
    for (const auto& l : Log::lines())
        lines += l.text.find("no clip named \"dance\"") != std::string::npos;
    EXPECT_EQ(lines, 1);
    // The message names the object by its path. This reads the newest log line, so it has to come
    // before "broken" is played, which logs a line of its own.
    EXPECT_THAT(Log::lines().back().text, HasSubstr("/Turret"));

    player->play("broken");
    EXPECT_TRUE(player->isPlaying("broken")) << "a missing bone only skips its track";
    tick(4);
    EXPECT_TRUE(Log::contains("clip \"broken\" moves \"Head/Antenna\", which is not there"));
}

TEST_F(ClipPlayerTest, PlayersMadeInCodeAndTheirDump) {
    auto& wheel = make("Wheel");
    auto& p = wheel.addComponent<ClipPlayer>();
    // The empty bone path means the player's own object, and the two empty key lists leave the
    // spin as the only motion.
    p.clips.push_back({"roll", 2, false, {{"", {}, {}, Vec3(0, 0, -180)}}});
    EXPECT_FALSE(p.isPlaying()) << "nothing plays before it is asked";
    p.play("roll");
    // Half a second at -180 degrees per second is -90, which reads back as 270.
    tick(32);
    EXPECT_NEAR(wheel.transform().localEulerAngles().z, 270, 1e-3);
    // 132 ticks in all, four more than the 128 that the clip lasts, so a spin that ran past the
    // end would show.
    tick(100);
    // Compares rotations and not Euler angles, since a full turn could read as either 0 or nearly
    // 360.
    EXPECT_LT(math::angleBetween(wheel.transform().localRotation(), math::identity()), 0.01f)
        << "two seconds of spin is one full turn, and no more";
    EXPECT_FALSE(p.isPlaying());

    // The turret was loaded before the wheel was made, so it is object 0 in the dump.
    auto dump = app::worldDump(world);
    const auto& fields = dump["objects"][0]["components"][0]["fields"];
    EXPECT_EQ(fields["current"], "idle");
    EXPECT_EQ(fields["clips"][1]["name"], "fire");
    EXPECT_EQ(fields["clips"][1]["tracks"][0]["position"][1],
              nlohmann::json::parse(R"({"time": 0.25, "value": [0, 0, -1]})"));
    EXPECT_EQ(fields["clips"][0]["tracks"][0]["spin"], nlohmann::json::parse("[0, 90, 0]"));
}

TEST(ClipCurve, SamplesLinearlyAndHoldsTheEnds) {
    // The first key is at 0.5 and not at 0, so that a sample at time 0 falls before the curve
    // begins.
    std::vector<ClipKey> keys{{0.5f, {0, 0, 0}}, {1, {2, 4, -2}}, {2, {2, 0, 0}}};
    struct Case {
        float time;
        Vec3 value;
    };
    // 0.75 lies halfway between the first two keys and 1.5 halfway between the last two; 0 and 3
    // lie outside and take the value of the nearest end.
    const Case cases[] = {{0, {0, 0, 0}},  {0.5f, {0, 0, 0}},  {0.75f, {1, 2, -1}},
                          {1, {2, 4, -2}}, {1.5f, {2, 2, -1}}, {3, {2, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Vec3 v = sampleCurve(keys, c.time);
        EXPECT_NEAR(v.x, c.value.x, 1e-6);
        EXPECT_NEAR(v.y, c.value.y, 1e-6);
        EXPECT_NEAR(v.z, c.value.z, 1e-6);
    }
    // A curve with no keys gives zero.
    EXPECT_EQ(sampleCurve({}, 1), Vec3(0));
}

// Starts without the turret, as each case below makes its own load.
class ClipDataTest : public test::WorldFixture {};

TEST_F(ClipDataTest, BadClipDataStopsTheLoadWithOneLine) {
    struct Case {
        const char* clips;
        const char* error;
    };
    // Each text is put in as the value of "clips", so the last case gives an object where an array
    // belongs. The errors are only parts of the full message.
    const Case cases[] = {
        {R"([{"name": "idle"}])", "clip \"idle\" needs a \"length\" above 0"},
        {R"([{"name": "idle", "length": 0}])", "clip \"idle\" needs a \"length\" above 0"},
        {R"([{"length": 1}])", "a clip needs a \"name\""},
        {R"([{"name": "a", "length": 1}, {"name": "a", "length": 2}])", "two clips are named \"a\""},
        {R"([{"name": "a", "length": 1, "speed": 2}])", "unknown key \"speed\""},
        {R"([{"name": "a", "length": 1, "tracks": [{"spin": [0, 1, 0], "euler": [{"time": 0, "value": [0, 0, 0]}]}]}])",
         "by \"euler\" keys or by \"spin\", not both"},
        {R"([{"name": "a", "length": 1, "tracks": [{"position": [{"time": 1, "value": [0, 0, 0]},
                                                                 {"time": 0.5, "value": [0, 0, 0]}]}]}])",
         "rising time order"},
        {R"([{"name": "a", "length": 1, "tracks": [{"position": [{"time": 1}]}]}])",
         "needs \"time\" and \"value\""},
        {R"({"name": "a"})", "expected an array of clips"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clips);
        std::string error =
            loadError(std::string(R"([{"name": "P", "components": [{"type": "ClipPlayer", "clips": )") +
                      c.clips + "}]}]");
        EXPECT_THAT(error, HasSubstr(c.error));
        // The message must also say which file the bad data came from.
        EXPECT_THAT(error, HasSubstr("test.json:"));
    }
}

} // namespace
