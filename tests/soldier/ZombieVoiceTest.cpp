// The zombie's voice: the idle mutterings and which clip its mouth plays for a hit, a strike, a
// scream and its death, heard on the null audio device.
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "soldier/ZombieFixture.h"

#include <map>

namespace ip::test {
namespace {

class ZombieVoiceTest : public ZombieFixture {
protected:
    std::vector<double> mutterings() const {
        std::vector<double> at;
        for (const Voice& v : heard)
            if (v.clip.rfind("zombie-mutter", 0) == 0) at.push_back(v.at);
        return at;
    }
};

TEST_F(ZombieVoiceTest, AnIdleZombieMuttersEveryTwoAndAHalfSecondsPickingAnyClip) {
    open({0, 0, -30});
    stepListening(60 * 60);
    const std::vector<double> at = mutterings();
    ASSERT_GE(at.size(), 23u);
    EXPECT_LT(at.front(), 0.05) << "the first comes at once";
    for (std::size_t k = 1; k < at.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(at[k] - at[k - 1], 2.5);
        EXPECT_LT(at[k] - at[k - 1], 2.5 + 1.5 / 60) << "the first frame past the gap";
    }
    std::map<std::string, int> byClip;
    for (const Voice& v : heard)
        ++byClip[v.clip];
    EXPECT_EQ(byClip.size(), 2u) << "standing still it says nothing but its two mutterings";
    for (const auto& [clip, n] : byClip)
        EXPECT_GE(n, 5) << clip << ": chosen at random among the clips";
}

TEST_F(ZombieVoiceTest, MutteringWantsRestAndIdleClipsButNotTheHitClip) {
    struct Case {
        const char* name;
        Vec3 soldierAt;
        bool withHitAudio, withIdleAudio;
        std::size_t mutterings; // in 6 seconds
    };
    const Case cases[] = {{"at rest", {0, 0, -30}, true, true, 3},
                          {"at rest without a hit clip", {0, 0, -30}, false, true, 3},
                          {"at rest without idle clips", {0, 0, -30}, true, false, 0},
                          {"chasing from its first frames", {0, 0, 8}, true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.soldierAt);
        if (!c.withHitAudio) z->HitAudio = {};
        if (!c.withIdleAudio) z->IdleAudio.clear();
        stepListening(6 * 60);
        EXPECT_EQ(mutterings().size(), c.mutterings);
    }
}

// Hit, scream, strike and death, each heard once as it happens, over whatever else is sounding;
// all four only when the zombie has a hit clip.
TEST_F(ZombieVoiceTest, HitScreamStrikeAndDeathEachHaveTheirVoice) {
    for (const bool withHitAudio : {true, false}) {
        SCOPED_TRACE(withHitAudio ? "with a hit clip" : "without a hit clip");
        open({0, 0, -30});
        if (!withHitAudio) z->HitAudio = {};
        const std::size_t times = withHitAudio ? 1 : 0;
        stepListening(2);
        ASSERT_EQ(mutterings().size(), 1u);
        const Voice mutter = heard.back();

        hit(20); // wounds it; the reaction sets it screaming and chasing
        ASSERT_TRUE(stepUntil([&] { return anim->currentStateTag(2) == Animator::hashOf("Hit"); }, 60));
        stepListening(1); // the brain sees the reaction playing on its next frame
        EXPECT_EQ(heardOf("zombie-hit").size(), times) << "as the hit reaction starts";
        if (withHitAudio && !heardOf("zombie-hit").empty()) {
            EXPECT_TRUE(sounding(heardOf("zombie-hit")[0].id));
            EXPECT_TRUE(sounding(mutter.id)) << "voices overlap: the muttering goes on under it";
        }
        EXPECT_TRUE(heardOf("zombie-scream").empty()) << "wounded, it screams only once back up";

        ASSERT_TRUE(stepListeningUntil([&] { return tag0("Scream"); }, 60 * 17));
        stepListening(2);
        EXPECT_EQ(heardOf("zombie-scream").size(), times);
        EXPECT_EQ(heardOf("zombie-attack").size(), 0u);

        const Transform& body = zombieObject->transform();
        moveSoldier(body.position() + body.forward() * 1.1f); // within reach, straight ahead
        ASSERT_TRUE(stepListeningUntil([&] { return tag0("Attack"); }, 60 * 3));
        stepListening(2);
        EXPECT_EQ(heardOf("zombie-attack").size(), times);

        hit(20);
        stepListening(30);
        EXPECT_EQ(heardOf("zombie-hit").size(), 2 * times) << "every hit reaction";
        EXPECT_TRUE(heardOf("zombie-die").empty());
        hit(20); // the last of its life: no hit reaction, the collapse
        stepListening(2);
        ASSERT_TRUE(z->IsDead);
        EXPECT_EQ(heardOf("zombie-hit").size(), 2 * times);
        EXPECT_EQ(heardOf("zombie-die").size(), times);
        EXPECT_EQ(heardOf("zombie-scream").size(), times) << "and no second scream";
        EXPECT_EQ(heardOf("zombie-attack").size(), times);
    }
}

} // namespace
} // namespace ip::test
