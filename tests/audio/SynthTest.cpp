// The clip synthesiser: every kind gives audible, bounded, repeatable samples of the asked length,
// one-shots end silent and loops join up with themselves.
#include "engine/audio/Synth.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ip;

// Gives the largest absolute sample in the half-open range [from, to). The range is cut off at the
// end of the buffer, and an empty one gives 0, so silence fails the audible check.
float peak(const std::vector<float>& s, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < to && i < s.size(); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST(SynthTest, EveryKindIsAudibleBoundedAndRepeatable) {
    struct Case {
        SynthKind kind;
        float length;
        bool loops;
    };
    const Case cases[] = {{SynthKind::Laser, 0.25f, false},   {SynthKind::Explosion, 1.2f, false},
                          {SynthKind::Footstep, 0.3f, false}, {SynthKind::Click, 0.05f, false},
                          {SynthKind::Pickup, 0.4f, false},   {SynthKind::Hum, 2.0f, true},
                          {SynthKind::Music, 8.0f, true},     {SynthKind::Thud, 0.2f, false},
                          {SynthKind::Crunch, 0.2f, false},   {SynthKind::Clang, 0.3f, false},
                          {SynthKind::Rustle, 0.3f, false},   {SynthKind::Groan, 1.2f, false}};
    const int rate = 22050;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SynthRecipe recipe{c.kind, c.length, ""};
        auto samples = synthesize(recipe, rate);
        // The count is rounded, not truncated: 0.25 s at 22050 Hz is 5512.5 samples, so 5513 are
        // expected. This has to be an ASSERT, because back() and front() below are undefined on an
        // empty vector.
        ASSERT_EQ(samples.size(), static_cast<std::size_t>(std::lround(c.length * rate)));
        EXPECT_GT(peak(samples, 0, samples.size()), 0.1f) << "audible";
        EXPECT_LE(peak(samples, 0, samples.size()), 1.0f);
        // Compares every float exactly, so noise that carried its random state from one call to
        // the next would fail here.
        EXPECT_EQ(samples, synthesize(recipe, rate)) << "the same recipe gives the same sound";
        if (c.loops) {
            // The last sample leads smoothly into the first.
            EXPECT_LT(std::fabs(samples.back() - samples.front()), 0.1f);
        } else {
            EXPECT_LT(std::fabs(samples.back()), 1e-3f) << "a one-shot ends silent";
        }
    }
    // Zero length or zero rate leaves no samples to make, and the result must then be an empty
    // buffer.
    EXPECT_TRUE(synthesize({SynthKind::Laser, 0, ""}, rate).empty());
    EXPECT_TRUE(synthesize({SynthKind::Laser, 1, ""}, 0).empty());
}

} // namespace
