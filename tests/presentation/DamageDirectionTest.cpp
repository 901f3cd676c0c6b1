// Which edge of the screen an enemy round is shown coming from, seen from the camera.
#include "presentation/DamageDirection.h"
#include "engine/math/Math.h"

#include <gtest/gtest.h>

namespace ip {
namespace {

TEST(DamageDirectionTest, TheSideIsTheNearestOfFourSeenFromTheEye) {
    struct Case {
        Vec3 forward, point;
        const char* side;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 10}, "Front"},
        {{0, 0, 1}, {0, 0, -10}, "Back"},
        {{0, 0, 1}, {10, 0, 1}, "Right"}, // +x is right in a left-handed, y-up view along +z
        {{0, 0, 1}, {-10, 0, 1}, "Left"},
        {{1, 0, 0}, {0, 0, 10}, "Left"},      // looking along +x, +z is on the left
        {{0, -0.5f, 1}, {0, 30, 5}, "Front"}, // height does not count; a camera looking down still has a
                                              // forward
        {{0, 0, 1}, {0, 5, 0}, "Front"},      // straight above the eye: nothing to point at
    };
    for (const Case& c : cases)
        EXPECT_EQ(DamageDirection::sideOf({0, 0, 0}, c.forward, c.point), c.side)
            << c.point.x << "," << c.point.y << "," << c.point.z;
}

} // namespace
} // namespace ip
