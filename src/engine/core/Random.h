// Random: seeded numbers for the game. The engine is a standard Mersenne twister and the
// conversions are our own, so a seed gives the same sequence on every compiler.
#pragma once

#include "engine/math/MathFwd.h"

#include <cstddef>
#include <cstdint>

namespace ip {

class Random {
public:
    explicit Random(std::uint32_t seed = 1);
    Random(const Random& other);
    Random& operator=(const Random& other);
    ~Random();
    void seed(std::uint32_t s);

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
    std::uint32_t next();
    // The twister lives in these bytes (Random.cpp), so the many files that reach a Random through
    // the world do not compile <random>.
    static constexpr std::size_t kEngineBytes = 5000, kEngineAlign = 8;
    alignas(kEngineAlign) unsigned char engine_[kEngineBytes];
};

} // namespace ip
