// The soldier range as the player gets it: `ironpulse --headless --scene 7` on the real content,
// driven by input timelines (walk, look left, run, slide, walk, roll, crouch, stop; taking cover
// at a wall; jumping a hurdle), or with a zombie added, read back from the dump.
#include "support/RunProgram.h"
#include "support/WorldFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>

namespace ip {
namespace {

using Json = nlohmann::json;

const Json* objectAt(const Json& dump, const std::string& path) {
    for (const Json& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

const Json* componentOf(const Json& object, const std::string& type) {
    for (const Json& c : object["components"])
        if (c["type"] == type) return &c;
    return nullptr;
}

// The dump of a course (a timeline in tests/data/soldier) run for this many frames.
Json runCourse(int frames, const std::string& course = "range-course") {
    test::ContentDir out;
    const std::string dumpFile = out.path() + "/dump.json";
    EXPECT_EQ(test::runIronpulse({"--headless", "--scene", "7", "--frames", std::to_string(frames), "--input",
                                  IRONPULSE_TEST_DATA "/soldier/" + course + ".jsonl", "--dump", dumpFile}),
              0);
    std::ifstream in(dumpFile);
    return in ? Json::parse(in, nullptr, false) : Json();
}

std::string baseState(const Json& dump) {
    const Json* soldier = dump.is_object() ? objectAt(dump, "/Soldier") : nullptr;
    const Json* animator = soldier ? componentOf(*soldier, "Animator") : nullptr;
    return animator ? (*animator)["fields"]["layers"][0]["state"].get<std::string>() : "";
}

// On the way: the slide under the run, the roll after it.
TEST(RangeScenarioTest, TheCourseSlidesAtFullRunAndRollsAtAWalk) {
    EXPECT_EQ(baseState(runCourse(262)), "Slide");
    EXPECT_EQ(baseState(runCourse(440)), "Roll");
}

TEST(RangeScenarioTest, TheSoldierWalksRunsSlidesRollsAndCrouchesOnTheRange) {
    const Json dump = runCourse(700);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["scene"], 7);

    const Json* soldier = objectAt(dump, "/Soldier");
    ASSERT_NE(soldier, nullptr);
    const Json* pc = componentOf(*soldier, "VESK_PlayerController");
    const Json* animator = componentOf(*soldier, "Animator");
    ASSERT_TRUE(pc && animator);
    const Json& f = (*pc)["fields"];

    // Twelve seconds of walking, running and rolling carry the soldier well away from the start,
    // turned left after the camera, and it is still standing on the floor.
    const Json& p = (*soldier)["position"];
    const float x = p[0].get<float>(), y = p[1].get<float>(), z = p[2].get<float>();
    EXPECT_GT(std::hypot(x, z), 12.0f);
    EXPECT_LT(x, -2.0f) << "the look to the left turned the way";
    EXPECT_NEAR(y, 0, 0.1f);
    EXPECT_TRUE(f["IsGrounded"].get<bool>());
    EXPECT_FALSE(f["isRolling"].get<bool>()) << "the roll reached its state and ended";
    EXPECT_FALSE(f["isSliding"].get<bool>()) << "the slide reached its state and ended";
    EXPECT_FLOAT_EQ(f["oldColliderHeight"].get<float>(), 1.8f);
    EXPECT_TRUE(f["IsCrouched"].get<bool>());
    EXPECT_EQ(f["CurrentSpeed"].get<float>(), 0) << "at rest after letting go";

    const Json& base = (*animator)["fields"]["layers"][0];
    EXPECT_EQ(base["tag"], "Crouch");
    EXPECT_FALSE(base["inTransition"].get<bool>());
    const Json& params = (*animator)["fields"]["parameters"];
    EXPECT_FALSE(params["Roll"].get<bool>());
    EXPECT_FALSE(params["Slide"].get<bool>());
    EXPECT_TRUE(params["Crouch"].get<bool>());

    // The camera follows behind and above.
    const Json* camera = objectAt(dump, "/SoldierCamera");
    ASSERT_NE(camera, nullptr);
    const Json& c = (*camera)["position"];
    EXPECT_GT(c[1].get<float>(), y + 0.8f);
    EXPECT_LT(std::hypot(c[0].get<float>() - x, c[2].get<float>() - z), 6.0f);
}

// A quarter turn right, a walk up to the tall wall, X, then along it to the left until its open
// edge holds the soldier there; Space evades to the left and rolls out.
TEST(RangeScenarioTest, TheSoldierTakesCoverAtTheTallWallStopsAtItsEdgeAndEvades) {
    const Json atEdge = runCourse(900, "range-cover");
    ASSERT_TRUE(atEdge.is_object());
    const Json* soldier = objectAt(atEdge, "/Soldier");
    ASSERT_NE(soldier, nullptr);
    const Json& f = (*componentOf(*soldier, "VESK_PlayerController"))["fields"];
    const Json& a = (*componentOf(*soldier, "Animator"))["fields"];
    EXPECT_TRUE(f["IsInCover"].get<bool>());
    EXPECT_FALSE(f["IsCrouched"].get<bool>()) << "a tall wall";
    EXPECT_TRUE(f["reachCoverLimit"].get<bool>());
    EXPECT_EQ(a["parameters"]["CoverSide"], -1);
    EXPECT_EQ(a["layers"][0]["state"], "Cover");
    const Json& p = (*soldier)["position"];
    EXPECT_NEAR(p[0].get<float>(), 11.5f, 0.1f) << "against the wall's face at x = 11.8";
    EXPECT_GT(p[2].get<float>(), 1.0f) << "moved along the wall";
    EXPECT_LT(p[2].get<float>(), 3.0f) << "held at the edge (the wall ends at z = 2)";
    EXPECT_NEAR((*soldier)["euler"][1].get<float>(), 90, 1) << "facing the wall";

    const Json evaded = runCourse(930, "range-cover");
    const Json* after = objectAt(evaded, "/Soldier");
    ASSERT_NE(after, nullptr);
    const Json& f2 = (*componentOf(*after, "VESK_PlayerController"))["fields"];
    const Json& a2 = (*componentOf(*after, "Animator"))["fields"];
    EXPECT_FALSE(f2["IsInCover"].get<bool>());
    EXPECT_EQ(a2["parameters"]["EvadeSide"], -1);
    EXPECT_EQ(a2["parameters"]["RollSide"], -1);
    const Json& base = a2["layers"][0];
    EXPECT_TRUE(base["state"] == "RollLeft" || base["nextState"] == "RollLeft") << base.dump();
}

// A half turn, a walk up to the hurdle behind the start, E: over it and down on the far side.
TEST(RangeScenarioTest, TheSoldierJumpsTheHurdleBehindTheStart) {
    const Json before = runCourse(419, "range-hurdle");
    const Json* soldier = before.is_object() ? objectAt(before, "/Soldier") : nullptr;
    ASSERT_NE(soldier, nullptr);
    EXPECT_GT((*soldier)["position"][2].get<float>(), -5.8f) << "stopped in front of the hurdle";

    const Json during = runCourse(430, "range-hurdle");
    EXPECT_EQ(baseState(during), "Jump");

    const Json after = runCourse(520, "range-hurdle");
    const Json* over = after.is_object() ? objectAt(after, "/Soldier") : nullptr;
    ASSERT_NE(over, nullptr);
    const Json& f = (*componentOf(*over, "VESK_PlayerController"))["fields"];
    EXPECT_LT((*over)["position"][2].get<float>(), -6.2f) << "beyond the hurdle (z -6.2 … -5.8)";
    EXPECT_NEAR((*over)["position"][1].get<float>(), 0, 0.05f);
    EXPECT_FALSE(f["isPassingOver"].get<bool>());
    EXPECT_EQ(f["jumpType"], "JumpOver");
    EXPECT_EQ(baseState(after), "Locomotion");
}

// A zombie added 9 units in front of the soldier, who stands still: the dump tells whether it
// noticed, came and struck.
TEST(RangeScenarioTest, AZombieNoticesComesToAndStrikesASoldierStandingStill) {
    test::ContentDir content;
    content.copyFrom(IRONPULSE_CONTENT_DIR);
    std::ifstream in(std::string(IRONPULSE_CONTENT_DIR) + "/scenes/range.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string range = text.str();
    const auto end = range.rfind(']');
    ASSERT_NE(end, std::string::npos);
    range.insert(end, R"(, {"template": "templates/enemies/zombie-sounds"},
  {"template": "templates/enemies/zombie", "overrides": {"transform": {"position": [0, 0, 9], "euler": [0, 180, 0]},
   "components": {"VESK_AI_ZombieBehaviour": {"AttackTarget": "/Soldier"}}}}
)");
    content.write("scenes/range.json", range);
    const std::string dumpFile = content.path() + "/dump.json";
    ASSERT_EQ(test::runIronpulse({"--headless", "--scene", "7", "--frames", "420", "--content",
                                  content.path(), "--dump", dumpFile}),
              0);
    std::ifstream dumpIn(dumpFile);
    const Json dump = Json::parse(dumpIn, nullptr, false);
    ASSERT_FALSE(dump.is_discarded());
    const Json* zombie = objectAt(dump, "/Zombie");
    const Json* soldier = objectAt(dump, "/Soldier");
    ASSERT_TRUE(zombie && soldier);
    const Json* brainComponent = componentOf(*zombie, "VESK_AI_ZombieBehaviour");
    ASSERT_TRUE(brainComponent);
    const Json* brain = &(*brainComponent)["fields"];
    EXPECT_TRUE((*brain)["SawOrHeardTarget"].get<bool>());
    EXPECT_TRUE((*brain)["goFindPlayer"].get<bool>());
    const auto& zp = (*zombie)["position"];
    const auto& sp = (*soldier)["position"];
    const double apart =
        std::hypot(zp[0].get<double>() - sp[0].get<double>(), zp[2].get<double>() - sp[2].get<double>());
    EXPECT_LT(apart, 2.2) << "it came to the soldier (the strike shoves the two apart a little)";
    // 7 s in: it reached the soldier after about 2.5 s and struck, so its rest after the strike runs.
    EXPECT_GT((*brain)["idleAfterAttackTimeCounter"].get<double>(), 4.0);
}

} // namespace
} // namespace ip
