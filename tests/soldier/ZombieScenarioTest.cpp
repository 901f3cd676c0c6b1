// Zombies against the soldier as the program plays them: `ironpulse --headless` on a yard of the
// zombie tests' own (tests/data/soldier/zombie-arena.json, added to a copy of the content's build
// list) with the scenario's zombies and walls added, read back from the dump.
#include "support/RunProgram.h"
#include "support/WorldFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ip {
namespace {

using Json = nlohmann::json;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Json readJson(const std::string& path) {
    return Json::parse(readFile(path), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
}

const Json* objectAt(const Json& dump, const std::string& path) {
    for (const Json& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

// The fields of a component of the object at `path`; null when either is missing.
Json fieldsOf(const Json& dump, const std::string& path, const std::string& type) {
    const Json* o = dump.is_object() ? objectAt(dump, path) : nullptr;
    if (o)
        for (const Json& c : (*o)["components"])
            if (c["type"] == type) return c["fields"];
    return Json();
}

double apartOnTheGround(const Json& dump, const std::string& a, const std::string& b) {
    const Json* p = objectAt(dump, a);
    const Json* q = objectAt(dump, b);
    if (!p || !q) return -1;
    const Json &u = (*p)["position"], &v = (*q)["position"];
    return std::hypot(u[0].get<double>() - v[0].get<double>(), u[2].get<double>() - v[2].get<double>());
}

// The arena with `extra` scene objects added, played headless with seed 7 for `frames` (with an
// input timeline of tests/data/soldier when one is named); the dump.
Json runArena(const std::string& extra, int frames, const std::string& course = "") {
    test::ContentDir content;
    content.copyFrom(IRONPULSE_CONTENT_DIR);
    Json build = readJson(content.path() + "/build.json");
    EXPECT_TRUE(build.is_object());
    build["scenes"].push_back("scenes/zombie-arena.json");
    content.write("build.json", build.dump());
    std::string arena = readFile(IRONPULSE_TEST_DATA "/soldier/zombie-arena.json");
    const auto end = arena.rfind(']');
    EXPECT_NE(end, std::string::npos);
    arena.insert(end, ",\n" + extra + "\n");
    content.write("scenes/zombie-arena.json", arena);

    const std::string dumpFile = content.path() + "/dump.json";
    std::vector<std::string> args{"--headless",
                                  "--seed",
                                  "7",
                                  "--scene",
                                  std::to_string(build["scenes"].size() - 1),
                                  "--frames",
                                  std::to_string(frames),
                                  "--content",
                                  content.path(),
                                  "--dump",
                                  dumpFile};
    if (!course.empty()) {
        args.push_back("--input");
        args.push_back(IRONPULSE_TEST_DATA "/soldier/" + course + ".jsonl");
    }
    EXPECT_EQ(test::runIronpulse(args), 0);
    return readJson(dumpFile);
}

// The shipped default zombie's life and the shipped assault rifle's damage.
float zombieLife() {
    const Json t = readJson(IRONPULSE_CONTENT_DIR "/templates/enemies/zombie.json");
    for (const Json& c : t["overrides"]["addComponents"])
        if (c["type"] == "VESK_AI_ZombieBehaviour") return c["Life"].get<float>();
    ADD_FAILURE() << "no zombie brain in the template";
    return 0;
}

float rifleDamage() {
    const Json t = readJson(IRONPULSE_CONTENT_DIR "/templates/soldier/weapons.json");
    for (const Json& w : t["components"][0]["Weapons"])
        if (w["Name"] == "Assault rifle") return w["Damage"].get<float>();
    ADD_FAILURE() << "no assault rifle among the weapons";
    return 0;
}

// Every damage message a zombie takes while it is not wounded costs it the damage, however low it
// already is; the wound only makes it deaf to the shots of the next 15 seconds.
int hitsToKill(float life, float damage) {
    int hits = 0;
    for (; life > 0; life -= damage)
        ++hits;
    return hits;
}

const char* kZombie = "/Zombie";

// A default zombie standing with its back to the soldier, in the line of the aimed camera's
// centre. The course aims the rifle from the start and taps the trigger: once to wound it, once
// while it is wounded (the shot is lost on it), twice after it has recovered, and once at the body.
const char* kRifleTarget = R"(
  {"template": "templates/enemies/zombie", "overrides": {"transform": {"position": [0.84, 0, 6]},
   "components": {"VESK_AI_ZombieBehaviour": {"AttackTarget": "/Soldier"}}}})";

TEST(ZombieScenarioTest, ASoldierWithTheRifleKillsAZombieInTheExpectedNumberOfHits) {
    const float life = zombieLife(), damage = rifleDamage();
    ASSERT_GT(damage, 0);
    const int expected = hitsToKill(life, damage);
    EXPECT_EQ(expected, 3) << "60 life, 25 a shot";

    // Recovered, before the shots that finish it: only the first of the two shots so far counted.
    const Json recovered = runArena(kRifleTarget, 1000, "zombie-rifle");
    const Json brain = fieldsOf(recovered, kZombie, "VESK_AI_ZombieBehaviour");
    ASSERT_TRUE(brain.is_object());
    EXPECT_EQ(brain["howManyDamages"], 1);
    EXPECT_FLOAT_EQ(brain["Life"].get<float>(), life - damage);
    EXPECT_FALSE(brain["isWounded"].get<bool>());
    EXPECT_FALSE(brain["IsDead"].get<bool>());

    const Json dead = runArena(kRifleTarget, 1300, "zombie-rifle");
    const Json after = fieldsOf(dead, kZombie, "VESK_AI_ZombieBehaviour");
    ASSERT_TRUE(after.is_object()) << "still there: it goes 13 seconds after its death";
    EXPECT_TRUE(after["IsDead"].get<bool>());
    EXPECT_EQ(after["howManyDamages"], expected);
    EXPECT_FLOAT_EQ(after["Life"].get<float>(), life - static_cast<float>(expected) * damage);
    // Five shots left the rifle; the one while it was wounded and the one at the body did not count.
    const Json weapons =
        fieldsOf(dead, "/Soldier/Hips/Spine/Chest/RightShoulder/RightUpperArm/RightForearm/RightHand/Weapons",
                 "VESK_WeaponController");
    ASSERT_TRUE(weapons.is_object());
    bool sawRifle = false;
    for (const Json& w : weapons["Weapons"])
        if (w["Name"] == "Assault rifle") {
            sawRifle = true;
            EXPECT_EQ(w["BulletsLeft"], 25);
        }
    EXPECT_TRUE(sawRifle);
}

// A waist-high wall between a zombie and the soldier standing still 10 units ahead of it: the zombie
// sees the soldier over it, goes round an end of it and strikes.
const char* kWallBetween = R"(
  {"name": "LowWall", "transform": {"position": [0, 0.55, 5]},
   "components": [{"type": "BoxCollider", "size": [8, 1.1, 0.4]}],
   "children": [{"name": "LowWallShape", "transform": {"scale": [8, 1.1, 0.4]},
                 "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": "#8c8f94"}}]}]},
  {"template": "templates/enemies/zombie", "overrides": {"transform": {"position": [0, 0, 10], "euler": [0, 180, 0]},
   "components": {"VESK_AI_ZombieBehaviour": {"AttackTarget": "/Soldier"}}}})";

TEST(ZombieScenarioTest, AZombieWalksAroundAWallToReachAndStrikeTheSoldier) {
    // Half a second in, it has seen the soldier, and its way is no shorter than going by an end of
    // the wall (x = -4 or 4 at z = 5) and on to the soldier.
    const Json early = runArena(kWallBetween, 30);
    const Json brain = fieldsOf(early, kZombie, "VESK_AI_ZombieBehaviour");
    const Json agent = fieldsOf(early, kZombie, "NavAgent");
    const Json* body = objectAt(early, kZombie);
    ASSERT_TRUE(brain.is_object() && agent.is_object() && body);
    EXPECT_TRUE(brain["SawOrHeardTarget"].get<bool>());
    EXPECT_FALSE(agent["pathPending"].get<bool>());
    const double x = (*body)["position"][0].get<double>(), z = (*body)["position"][2].get<double>();
    const double byAnEnd =
        std::min(std::hypot(x + 4, z - 5), std::hypot(x - 4, z - 5)) + std::hypot(4.0, 5.0);
    EXPECT_GT(agent["remainingDistance"].get<double>(), byAnEnd - 0.3);
    EXPECT_GT(byAnEnd, apartOnTheGround(early, kZombie, "/Soldier") + 2) << "a real detour";

    // Level with the wall, it is past one of its ends.
    const Json passing = runArena(kWallBetween, 130);
    body = objectAt(passing, kZombie);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR((*body)["position"][2].get<double>(), 5, 0.5);
    EXPECT_GT(std::fabs((*body)["position"][0].get<double>()), 4.0);

    // Struck from within arm's reach, the soldier staggers about a metre back from it.
    const Json reached = runArena(kWallBetween, 420);
    EXPECT_LT(apartOnTheGround(reached, kZombie, "/Soldier"), 2.5);
    const Json after = fieldsOf(reached, kZombie, "VESK_AI_ZombieBehaviour");
    ASSERT_TRUE(after.is_object());
    EXPECT_GT(after["idleAfterAttackTimeCounter"].get<double>(), 0) << "it struck";
    const Json soldier = fieldsOf(reached, "/Soldier", "VESK_PlayerController");
    ASSERT_TRUE(soldier.is_object());
    EXPECT_LT(soldier["Health"].get<double>(), soldier["MaxHealth"].get<double>()) << "and hurt the soldier";
}

} // namespace
} // namespace ip
