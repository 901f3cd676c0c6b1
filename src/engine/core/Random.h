// Random: seeded numbers for the game. The engine is a standard Mersenne twister and the
// conversions are our own, so a seed gives the same sequence on every compiler.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <random>

namespace ip {

class Random {
public:
    explicit Random(std::uint32_t seed = 1) : engine_(seed) {}
    void seed(std::uint32_t s) { engine_.seed(s); }

    // Integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
    int range(int minInclusive, int maxExclusive);
    // Float in [min, max] (both ends reachable).
    float range(float min, float max);
    float value(); // [0, 1]
    Vec3 insideUnitSphere();
    Vec3 onUnitSphere();
    Vec2 insideUnitCircle();
    // Uniformly distributed rotation.
    Quat rotation();

private:
    double unit(); // [0, 1)
    std::mt19937 engine_;
};

} // namespace ip
