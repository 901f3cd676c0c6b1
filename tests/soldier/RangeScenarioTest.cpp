// The soldier range as the player gets it: `ironpulse --headless --scene 7` on the real content,
// driven by input timelines (walk, look left, run, slide, walk, roll, crouch, stop; taking cover
// at a wall; jumping a hurdle; crossing the obstacle lane; climbing a wall; picking up two bandages and
// a key and healing), or with a zombie added, read back from the dump; and its first picture.
#include "support/RunProgram.h"
#include "support/WorldFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stb_image.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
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
    // A seed of its own, so each course repeats frame for frame (shots scatter, hits jitter).
    EXPECT_EQ(test::runIronpulse({"--headless", "--seed", "7", "--scene", "7", "--frames",
                                  std::to_string(frames), "--input",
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

// Through the obstacle lane behind the start, E at each: the hurdle, the fence behind it, up onto
// the ledge (and off its far end), and over the second fence.
TEST(RangeScenarioTest, TheSoldierCrossesTheObstacleLaneFenceLedgeAndFence) {
    struct Beyond {
        int frame;
        float beyondZ; // the far face of the obstacle just crossed
        float y;       // the ground there
        const char* kind;
    };
    Json last;
    for (const Beyond& b : {Beyond{850, -11.2f, 0, "JumpOver"}, Beyond{1150, -14.0f, 0.6f, "StepUp"},
                            Beyond{1800, -22.2f, 0, "JumpOver"}}) {
        SCOPED_TRACE(b.frame);
        last = runCourse(b.frame, "range-obstacles");
        const Json* soldier = last.is_object() ? objectAt(last, "/Soldier") : nullptr;
        ASSERT_NE(soldier, nullptr);
        const Json& f = (*componentOf(*soldier, "VESK_PlayerController"))["fields"];
        EXPECT_LT((*soldier)["position"][2].get<float>(), b.beyondZ);
        EXPECT_NEAR((*soldier)["position"][1].get<float>(), b.y, 0.05f);
        EXPECT_NEAR((*soldier)["position"][0].get<float>(), 0.56f, 0.2f) << "straight down the lane";
        EXPECT_EQ(f["jumpType"], b.kind);
        EXPECT_TRUE(f["IsGrounded"].get<bool>());
    }
    EXPECT_EQ(baseState(last), "Locomotion") << "down on the far side and walking on";
}

// The obstacle lane's course lets go of W at frame 1560 with the soldier against the second fence
// (z -22.2 … -21.8). E pressed at once, while the walk still winds down, or once the soldier stands
// still: the vault ends on the far side with the feet on the floor (a vault that sank into the
// floor in front of the fence ended back at z -21.5).
TEST(RangeScenarioTest, TheSecondFenceIsVaultedWhateverTheMomentOfThePressAfterStopping) {
    constexpr int kStopped = 1560;
    std::ifstream in(IRONPULSE_TEST_DATA "/soldier/range-obstacles.jsonl");
    std::string upToTheStop, line;
    while (std::getline(in, line)) {
        const Json e = Json::parse(line, nullptr, false);
        if (e.is_object() && e["frame"].get<int>() <= kStopped) upToTheStop += line + "\n";
    }
    ASSERT_FALSE(upToTheStop.empty());
    // 20 and 60 frames after stopping were the presses that sank.
    for (const int delay : {0, 20, 60, 160}) {
        SCOPED_TRACE(delay);
        const int press = kStopped + delay;
        test::ContentDir dir;
        dir.write("course.jsonl", upToTheStop + R"({"frame": )" + std::to_string(press) +
                                      R"(, "key": "E", "down": true})" + "\n" + R"({"frame": )" +
                                      std::to_string(press + 1) + R"(, "key": "E", "down": false})" + "\n");
        const std::string dumpFile = dir.path() + "/dump.json";
        ASSERT_EQ(test::runIronpulse({"--headless", "--seed", "7", "--scene", "7", "--frames",
                                      std::to_string(press + 200), "--input", dir.path() + "/course.jsonl",
                                      "--dump", dumpFile}),
                  0);
        std::ifstream dumped(dumpFile);
        const Json dump = Json::parse(dumped, nullptr, false);
        const Json* soldier = dump.is_object() ? objectAt(dump, "/Soldier") : nullptr;
        ASSERT_NE(soldier, nullptr);
        const Json& p = (*soldier)["position"];
        EXPECT_LT(p[2].get<float>(), -22.5f) << "beyond the fence";
        EXPECT_NEAR(p[1].get<float>(), 0, 0.05f);
        EXPECT_EQ(baseState(dump), "Locomotion");
    }
}

// The range's first picture from the game camera: the soldier stands in the middle of it, over the
// floor and in front of the yard's walls, not a frame of sky or of the clear colour.
TEST(RangeScenarioTest, TheRangesFirstPictureHasTheSoldierInView) {
    test::ContentDir out;
    const std::string png = out.path() + "/range.png";
    ASSERT_EQ(test::runIronpulse({"--headless", "--seed", "7", "--scene", "7", "--frames", "30", "--size",
                                  "320x180", "--screenshot", png}),
              0);
    int w = 0, h = 0, channels = 0;
    unsigned char* px = stbi_load(png.c_str(), &w, &h, &channels, 3);
    ASSERT_TRUE(px) << "no picture written";
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 180);
    int box = 0, scenery = 0, shirt = 0;
    // The middle of the frame, where the camera over the shoulder puts the soldier.
    for (int y = h / 4; y < h * 17 / 20; ++y)
        for (int x = w / 4; x < w * 3 / 4; ++x) {
            const unsigned char* p = px + (y * w + x) * 3;
            const int r = p[0], g = p[1], b = p[2];
            ++box;
            const bool sky = std::abs(r - 0x9c) + std::abs(g - 0xb8) + std::abs(b - 0xd0) < 30;
            const bool clear = r + g + b < 12;
            scenery += !sky && !clear ? 1 : 0;
            // The soldier's blue shirt: far bluer than the sky and the start mark.
            shirt += b >= r + 70 && b >= g + 30 && r < 100 ? 1 : 0;
        }
    stbi_image_free(px);
    EXPECT_GT(scenery, box * 3 / 5) << "floor, walls and soldier fill the middle";
    EXPECT_GT(shirt, 40) << "the soldier's shirt is in the middle of the frame";
}

// The inventory through the program: three pistol shots, then I opens it and a box of pistol rounds
// reloads the pistol in hand and closes it.
TEST(RangeScenarioTest, TheInventoryOpensWithIAndABoxReloadsThePistol) {
    const auto fieldsOf = [](const Json& dump, const std::string& path, const std::string& type) -> Json {
        const Json* o = objectAt(dump, path);
        const Json* c = o ? componentOf(*o, type) : nullptr;
        return c ? (*c)["fields"] : Json();
    };
    const auto pistol = [&](const Json& dump) {
        for (const Json& o : dump["objects"])
            for (const Json& c : o["components"])
                if (c["type"] == "VESK_WeaponController") return c["fields"]["Weapons"][1];
        return Json();
    };
    const std::string box = "/SoldierUI/LeftUpPanel/ItemsList/Slot[1]";

    const Json shot = runCourse(125, "inventory-course");
    ASSERT_TRUE(shot.is_object());
    EXPECT_EQ(pistol(shot)["BulletsLeft"], 9);
    EXPECT_EQ(fieldsOf(shot, "/SoldierUI", "VESK_PlayerInventory")["Visible"], true);
    EXPECT_EQ(fieldsOf(shot, "/Soldier", "VESK_PlayerController")["CanControll"], false);
    EXPECT_EQ(fieldsOf(shot, "/HUD/BulletCounter", "Text")["text"], "9 / 24");

    const Json used = runCourse(146, "inventory-course");
    EXPECT_EQ(fieldsOf(used, "/SoldierUI", "VESK_PlayerInventory")["Visible"], false);
    EXPECT_EQ(fieldsOf(used, "/Soldier", "VESK_PlayerController")["IsReloading"], true);

    const Json done = runCourse(500, "inventory-course");
    ASSERT_TRUE(done.is_object());
    EXPECT_EQ(fieldsOf(done, "/Soldier", "VESK_PlayerController")["CanControll"], true);
    EXPECT_EQ(fieldsOf(done, "/Soldier", "VESK_PlayerController")["IsReloading"], false);
    EXPECT_EQ(pistol(done)["BulletsLeft"], 12);
    EXPECT_EQ(fieldsOf(done, box, "VESK_InventoryItem")["Qtd"], 1);
    EXPECT_EQ(fieldsOf(done, "/HUD/BulletCounter", "Text")["text"], "12 / 12");
}

// Walking forward and left for ten seconds takes the soldier into the listening post's hearing.
TEST(RangeScenarioTest, TheListeningPostHearsTheSoldierWalkIn) {
    const auto ears = [](const Json& dump) {
        const Json* post = dump.is_object() ? objectAt(dump, "/ListeningPost") : nullptr;
        const Json* c = post ? componentOf(*post, "VESK_AI_Ears") : nullptr;
        return c ? (*c)["fields"] : Json();
    };
    EXPECT_EQ(ears(runCourse(300, "range-listen"))["HearSteps"], false);
    const Json in = ears(runCourse(600, "range-listen"));
    EXPECT_EQ(in["HearSteps"], true);
    EXPECT_EQ(in["SoundSource"], "/Soldier");
    EXPECT_LT(in["SoundSourcePosition"][0].get<float>(), -5.0f);
}

// A quarter turn right, a walk, another quarter turn to face the climbing wall behind the start,
// E: up, over and down the far side.
TEST(RangeScenarioTest, TheSoldierClimbsTheWall) {
    const Json during = runCourse(700, "range-climb");
    EXPECT_EQ(baseState(during), "ClimbWall");
    const Json* climbing = during.is_object() ? objectAt(during, "/Soldier") : nullptr;
    ASSERT_NE(climbing, nullptr);
    EXPECT_GT((*climbing)["position"][1].get<float>(), 2.0f) << "up at the top of the 2.5 wall";

    const Json after = runCourse(900, "range-climb");
    const Json* over = after.is_object() ? objectAt(after, "/Soldier") : nullptr;
    ASSERT_NE(over, nullptr);
    EXPECT_LT((*over)["position"][2].get<float>(), -6.2f) << "beyond the wall (z -6.2 … -5.8)";
    EXPECT_NEAR((*over)["position"][1].get<float>(), 0, 0.05f);
    EXPECT_EQ(baseState(after), "Locomotion");
}

// What the inventory holds, by item name, from the dump's slots.
std::map<std::string, int> inventoryOf(const Json& dump) {
    std::map<std::string, int> held;
    for (const Json& o : dump["objects"])
        if (const Json* slot = componentOf(o, "VESK_InventoryItem"))
            if (!(*slot)["fields"]["Empty"].get<bool>())
                held[(*slot)["fields"]["Name"].get<std::string>()] += (*slot)["fields"]["Qtd"].get<int>();
    return held;
}

float healthOf(const Json& dump) {
    const Json* soldier = objectAt(dump, "/Soldier");
    const Json* pc = soldier ? componentOf(*soldier, "VESK_PlayerController") : nullptr;
    return pc ? (*pc)["fields"]["Health"].get<float>() : -1;
}

// A quarter turn left, then along the row: the bandage on the ground, the key on the table, the
// bandage on the shelf, each taken with E; then G uses one of the bandages on the wounded soldier.
TEST(RangeScenarioTest, TheSoldierPicksUpAtThreeHeightsAndHeals) {
    const Json first = runCourse(330, "range-items");
    ASSERT_TRUE(first.is_object());
    EXPECT_EQ(baseState(first), "PickDown");
    EXPECT_EQ(objectAt(first, "/GroundBandage"), nullptr) << "taken at 42 % of the reach";
    // The soldier starts with three bandages of its own.
    EXPECT_EQ(inventoryOf(first)["Bandage"], 3 + 1);
    EXPECT_EQ(inventoryOf(first).count("Master Key"), 0u);

    const Json all = runCourse(1040, "range-items");
    ASSERT_TRUE(all.is_object());
    for (const char* taken : {"/GroundBandage", "/Key", "/ShelfBandage"})
        EXPECT_EQ(objectAt(all, taken), nullptr) << taken;
    EXPECT_EQ(inventoryOf(all)["Bandage"], 3 + 2);
    EXPECT_EQ(inventoryOf(all)["Master Key"], 1);
    EXPECT_FLOAT_EQ(healthOf(all), 60);

    const Json healed = runCourse(1300, "range-items");
    ASSERT_TRUE(healed.is_object());
    EXPECT_FLOAT_EQ(healthOf(healed), 100) << "60 + half of 100, capped";
    EXPECT_EQ(inventoryOf(healed)["Bandage"], 3 + 1);
    EXPECT_EQ(inventoryOf(healed)["Master Key"], 1);
    EXPECT_EQ(baseState(healed), "Locomotion");
}

// The weapons course: into the rack ahead of the start for its five things (E each), the pistol
// aimed level at the metal plate until the magazine runs dry and the trigger reloads it from a box,
// then a grenade thrown at the red mark, then a rocket into the crates.
const Json* weaponsOf(const Json& dump) {
    for (const Json& o : dump["objects"])
        if (const Json* wc = componentOf(o, "VESK_WeaponController")) return &(*wc)["fields"]["Weapons"];
    return nullptr;
}

const Json* weaponRecord(const Json& dump, int id) {
    if (const Json* list = weaponsOf(dump))
        for (const Json& w : *list)
            if (w["WeaponId"] == id) return &w;
    return nullptr;
}

int countChildrenNamed(const Json& dump, const std::string& prefix) {
    int n = 0;
    for (const Json& o : dump["objects"])
        n += o["path"].get<std::string>().rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(RangeScenarioTest, TheSoldierTakesTheRackEmptiesThePistolThrowsAGrenadeAndFiresARocket) {
    const Json armed = runCourse(600, "range-weapons");
    ASSERT_TRUE(armed.is_object());
    for (int id : {2, 3, 7, 8}) {
        const Json* w = weaponRecord(armed, id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE((*w)["HasWeapon"].get<bool>()) << id;
    }
    EXPECT_TRUE((*weaponRecord(armed, 2))["IsSelected"].get<bool>()) << "the last one taken is in hand";
    // The starting kit's two boxes of pistol rounds and the rack's two.
    EXPECT_EQ((*weaponRecord(armed, 2))["BulletBoxCount"], 4) << "the rounds are the pistol's";

    // Firing: impacts on the plate, and the magazine gone down.
    const Json firing = runCourse(780, "range-weapons");
    EXPECT_GE(countChildrenNamed(firing, "/Targets/MetalPlate/MetalImpact"), 1);
    EXPECT_LT((*weaponRecord(firing, 2))["BulletsLeft"].get<int>(), 12);

    // Reloaded from one of the two boxes.
    const Json reloaded = runCourse(960, "range-weapons");
    EXPECT_EQ((*weaponRecord(reloaded, 2))["BulletsLeft"], 12);
    EXPECT_EQ((*weaponRecord(reloaded, 2))["BulletBoxCount"], 3);

    // The grenade in hand shows its flight line; it lands near the line's end, on the mark.
    const Json holding = runCourse(1055, "range-weapons");
    const Json* line = objectAt(holding, "/GrenadeLine");
    ASSERT_NE(line, nullptr);
    const Json& points = (*componentOf(*line, "LineRenderer"))["fields"]["points"];
    ASSERT_GT(points.size(), 2u);
    ASSERT_LT(points.size(), 180u) << "cut where it meets the floor";
    const float endX = points.back()[0].get<float>(), endZ = points.back()[2].get<float>();
    EXPECT_NEAR(points.back()[1].get<float>(), 0, 0.05f);
    const Json thrown = runCourse(1140, "range-weapons");
    const Json* blast = objectAt(thrown, "/Explosion");
    ASSERT_NE(blast, nullptr);
    const Json& at = (*blast)["position"];
    EXPECT_LT(std::hypot(at[0].get<float>() - endX, at[2].get<float>() - endZ), 1.0f)
        << "the grenade leaves from the hand, a little off the line's start";
    const Json& mark = (*objectAt(thrown, "/Targets/GrenadeSpot"))["position"];
    EXPECT_LT(
        std::hypot(at[0].get<float>() - mark[0].get<float>(), at[2].get<float>() - mark[2].get<float>()),
        1.2f);
    EXPECT_EQ((*weaponRecord(thrown, 8))["BulletsLeft"], 2);

    // The rocket's blast throws the crates back toward the backstop.
    const Json after = runCourse(1400, "range-weapons");
    EXPECT_EQ((*weaponRecord(after, 7))["BulletsLeft"], 3);
    for (const char* crate : {"/Targets/Crate", "/Targets/Crate[1]", "/Targets/Crate[2]"}) {
        const Json* c = objectAt(after, crate);
        ASSERT_NE(c, nullptr);
        EXPECT_GT((*c)["position"][2].get<float>(), 24.0f) << crate << " pushed from z = 23";
    }
}

// The range with a default zombie added 9 units in front of the soldier, played headless for the
// given frames (with an input timeline of tests/data/soldier when one is named); the dump.
Json runWithZombie(int frames, const std::string& course = "") {
    test::ContentDir content;
    content.copyFrom(IRONPULSE_CONTENT_DIR);
    std::ifstream in(std::string(IRONPULSE_CONTENT_DIR) + "/scenes/range.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string range = text.str();
    const auto end = range.rfind(']');
    EXPECT_NE(end, std::string::npos);
    range.insert(end, R"(,
  {"template": "templates/enemies/zombie", "overrides": {"transform": {"position": [0, 0, 9], "euler": [0, 180, 0]},
   "components": {"VESK_AI_ZombieBehaviour": {"AttackTarget": "/Soldier"}}}}
)");
    content.write("scenes/range.json", range);
    const std::string dumpFile = content.path() + "/dump.json";
    std::vector<std::string> args{
        "--headless", "--seed",       "7",      "--scene", "7", "--frames", std::to_string(frames),
        "--content",  content.path(), "--dump", dumpFile};
    if (!course.empty()) {
        args.push_back("--input");
        args.push_back(IRONPULSE_TEST_DATA "/soldier/" + course + ".jsonl");
    }
    EXPECT_EQ(test::runIronpulse(args), 0);
    std::ifstream dumpIn(dumpFile);
    return dumpIn ? Json::parse(dumpIn, nullptr, false) : Json();
}

// A zombie added 9 units in front of the soldier, who stands still: the dump tells whether it
// noticed, came and struck.
TEST(RangeScenarioTest, AZombieNoticesComesToAndStrikesASoldierStandingStill) {
    const Json dump = runWithZombie(420);
    ASSERT_TRUE(dump.is_object());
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
    // The strike reached the soldier's health: the range starts it at 60.
    const Json* controller = componentOf(*soldier, "VESK_PlayerController");
    ASSERT_TRUE(controller);
    EXPECT_LT((*controller)["fields"]["Health"].get<double>(), 60.0) << "the soldier was hurt";
}

// Hurt by the zombie, the soldier opens the inventory with I and uses a bandage: health comes back
// only once the bandaging passes half way; left standing, the zombie's strikes kill it, and the
// rag doll lies where it fell.
TEST(RangeScenarioTest, HurtHealedThroughTheInventoryThenKilledTheSoldierLeavesARagDoll) {
    const auto controller = [](const Json& dump) -> Json {
        const Json* soldier = dump.is_object() ? objectAt(dump, "/Soldier") : nullptr;
        const Json* c = soldier ? componentOf(*soldier, "VESK_PlayerController") : nullptr;
        return c ? (*c)["fields"] : Json();
    };
    const auto bandages = [](const Json& dump) -> Json {
        const Json* slot = objectAt(dump, "/SoldierUI/LeftUpPanel/ItemsList/Slot");
        const Json* c = slot ? componentOf(*slot, "VESK_InventoryItem") : nullptr;
        return c ? (*c)["fields"]["Qtd"] : Json();
    };

    const Json hurt = runWithZombie(250, "zombie-heal");
    const double hurtHealth = controller(hurt)["Health"].get<double>();
    EXPECT_EQ(hurtHealth, 40) << "struck once (one swing, both hands) before the inventory opens";
    EXPECT_EQ(bandages(hurt), 3);

    const Json bandaging = runWithZombie(360, "zombie-heal");
    EXPECT_EQ(controller(bandaging)["Health"].get<double>(), hurtHealth) << "not yet half way";
    EXPECT_EQ(bandages(bandaging), 3);

    const Json healed = runWithZombie(400, "zombie-heal");
    EXPECT_EQ(controller(healed)["Health"].get<double>(), hurtHealth + 50);
    EXPECT_EQ(bandages(healed), 2);

    const Json dead = runWithZombie(3600, "zombie-heal");
    ASSERT_TRUE(dead.is_object());
    EXPECT_TRUE(controller(dead)["IsDead"].get<bool>());
    const Json* soldier = objectAt(dead, "/Soldier");
    const Json* doll = objectAt(dead, "/RagDoll/root/Hips");
    ASSERT_TRUE(soldier && doll);
    EXPECT_FALSE((*soldier)["active"].get<bool>()) << "the body gives way to the rag doll";
    const auto& sp = (*soldier)["position"];
    const auto& dp = (*doll)["position"];
    EXPECT_LT(
        std::hypot(sp[0].get<double>() - dp[0].get<double>(), sp[2].get<double>() - dp[2].get<double>()), 1.5)
        << "it lies where the soldier fell";
}

} // namespace
} // namespace ip
