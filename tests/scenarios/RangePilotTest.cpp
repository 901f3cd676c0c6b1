// The range pilot on the real content: `ironpulse --headless --seed 7 --scene 7 --autopilot` plays
// the soldier range through the input layer to the end, and its lines tell what it did.
#include "support/RunProgram.h"
#include "support/WorldFixture.h"

#include <gmock/gmock.h>

#include <regex>

namespace ip {
namespace {

using ::testing::HasSubstr;

struct Played {
    int status = -1;
    std::string out;
};

// Runs the program with these arguments, its standard output kept.
Played play(const std::vector<std::string>& args) {
    test::ContentDir dir;
    const std::string outFile = dir.path() + "/out.txt";
    Played p;
    p.status = test::runIronpulse(args, outFile.c_str());
    p.out = dir.read("out.txt");
    return p;
}

int count(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<int>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// The whole range, and everything the course asks of the soldier, each seen in the game's own state
// when it was done.
TEST(RangePilotTest, ThePilotPlaysTheCourseAndClearsTheRange) {
    const Played p = play({"--headless", "--seed", "7", "--scene", "7", "--autopilot"});
    EXPECT_EQ(p.status, 0) << p.out;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(p.out, m, std::regex(R"(pilot: soldier Soldier, health \d+, (\d+) zombies)")))
        << p.out;
    const int zombies = std::stoi(m[1]);
    EXPECT_GE(zombies, 6) << "one, two, then a group";
    EXPECT_EQ(count(p.out, R"(pilot: zombie \w+ down)"), zombies) << p.out;
    EXPECT_THAT(p.out, HasSubstr("pilot: range cleared"));
    EXPECT_TRUE(std::regex_search(p.out, std::regex(R"(pilot: outcome won, zombies (\d+) of \1,)"))) << p.out;

    for (const char* line :
         {"pilot: picked up Assault rifle", "pilot: picked up Sniper rifle", "pilot: picked up Grenades",
          "pilot: picked up Master Key", "(JumpOver)\n", "(StepUp)\n", "(JumpWall)\n",
          "pilot: in cover behind ", "pilot: aimed out of cover", "pilot: pushed ", "pilot: rolled",
          "pilot: slid\n", "pilot: threw a grenade at ", "pilot: reloaded ", "pilot: healed to 100"})
        EXPECT_THAT(p.out, HasSubstr(line));
    // The soldier starts hurt (60 of 100): the first thing is a bandage from the inventory.
    EXPECT_LT(p.out.find("pilot: healed to 100"), p.out.find("pilot: picked up"));
    EXPECT_GE(count(p.out, "pilot: picked up "), 15);
}

// Seeded and headless, a run repeats frame for frame: two runs of the first 15 seconds tell the same
// story, word for word.
TEST(RangePilotTest, ASeededRunRepeatsFrameForFrame) {
    const std::vector<std::string> args{"--headless", "--seed",      "7",        "--scene",
                                        "7",          "--autopilot", "--frames", "900"};
    const Played a = play(args);
    const Played b = play(args);
    EXPECT_EQ(a.out, b.out);
    const std::string story = a.out.substr(0, a.out.find("pilot: outcome"));
    EXPECT_GT(count(story, "pilot: picked up "), 3);
    EXPECT_EQ(a.status, 1) << "900 frames do not clear the range";
}

// A soldier that comes in with no health left is dead from its first frame: the run ends there as
// lost, with exit 1.
TEST(RangePilotTest, TheSoldierDyingEndsTheRunAsLost) {
    test::ContentDir content;
    content.copyFrom(IRONPULSE_CONTENT_DIR);
    std::string range = content.read("scenes/range.json");
    const std::string health = R"("Health": 60)";
    const auto at = range.find(health);
    ASSERT_NE(at, std::string::npos);
    range.replace(at, health.size(), R"("Health": 0)");
    content.write("scenes/range.json", range);
    const Played p =
        play({"--headless", "--seed", "7", "--scene", "7", "--autopilot", "--content", content.path()});
    EXPECT_EQ(p.status, 1) << p.out;
    EXPECT_THAT(p.out, HasSubstr("pilot: the soldier died\n"));
    EXPECT_THAT(p.out, HasSubstr("pilot: outcome lost, zombies 0 of 6, health 0,"));
    EXPECT_EQ(count(p.out, "pilot: picked up "), 0);
}

} // namespace
} // namespace ip
