// A zombie on the soldier range as the player gets it: `ironpulse --headless --scene 7` on the
// real content with one zombie added 9 units in front of the soldier, who stands still. The dump
// tells whether it noticed, came and struck.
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

const Json* fieldsOf(const Json& object, const std::string& type) {
    for (const Json& c : object["components"])
        if (c["type"] == type) return &c["fields"];
    return nullptr;
}

TEST(ZombieRangeTest, AZombieNoticesComesToAndStrikesASoldierStandingStill) {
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
    const Json* brain = fieldsOf(*zombie, "VESK_AI_ZombieBehaviour");
    ASSERT_TRUE(brain);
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
