/*
 * Keeps a Mersenne twister inside the object's raw byte buffer: the constructors build it there
 * with placement new, engineIn reads it back, and the destructor ends its life by hand. Each
 * conversion draws its 32-bit numbers through next(), directly or by way of unit() and value(), so
 * any call moves the one shared sequence on. The shapes use rejection, so how many draws they take
 * varies.
 */
#include "engine/core/Random.h"

#include <cmath>
#include <new>
#include <random>

#include "engine/math/Math.h"

namespace ip {

namespace {
using Engine = std::mt19937;
Engine& engineIn(unsigned char* bytes) {
    return *std::launder(reinterpret_cast<Engine*>(bytes));
}
const Engine& engineIn(const unsigned char* bytes) {
    return *std::launder(reinterpret_cast<const Engine*>(bytes));
}
} // namespace

Random::Random(std::uint32_t seed) {
    // The header knows only a byte count and an alignment, so the fit is checked here, where the
    // engine type is complete.
    static_assert(sizeof(Engine) <= kEngineBytes && alignof(Engine) <= kEngineAlign);
    new (engine_) Engine(seed);
}

Random::Random(const Random& other) {
    new (engine_) Engine(engineIn(other.engine_));
}

// Both buffers already hold a live engine, so this is plain assignment, not a second placement
// new.
Random& Random::operator=(const Random& other) {
    engineIn(engine_) = engineIn(other.engine_);
    return *this;
}

Random::~Random() {
    engineIn(engine_).~Engine();
}

void Random::seed(std::uint32_t s) {
    engineIn(engine_).seed(s);
}

std::uint32_t Random::next() {
    return static_cast<std::uint32_t>(engineIn(engine_)());
}

double Random::unit() {
    // Dividing by 2^32 keeps the largest draw, 4294967295, just below 1.
    return static_cast<double>(next()) / 4294967296.0;
}

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened before subtracting, since the span of two ints can exceed an int. For range(-3, 3)
    // the span is 6, and a draw of 2147483648 gives r = 3 and the result 0.
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Multiply-shift keeps the result in range without modulo bias worth noticing.
    std::uint64_t r = (static_cast<std::uint64_t>(next()) * span) >> 32;
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(r));
}

float Random::value() {
    // The divisor is 2^32 - 1, so the largest draw gives exactly 1.
    return static_cast<float>(static_cast<double>(next()) / 4294967295.0);
}

float Random::range(float min, float max) {
    return min + (max - min) * value();
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        // Points in the cube's corners are thrown away; scaling them inwards would crowd the
        // result.
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vec3 Random::onUnitSphere() {
    for (;;) {
        Vec3 p = insideUnitSphere();
        float len = glm::length(p);
        // A point too near the centre has no dependable direction, and a zero length would divide
        // by zero.
        if (len > 1e-4f) return p / len;
    }
}

Vec2 Random::insideUnitCircle() {
    for (;;) {
        Vec2 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Quat Random::rotation() {
    // Shoemake's method: uniform over the unit quaternions.
    double u1 = unit(), u2 = unit() * 2 * M_PI, u3 = unit() * 2 * M_PI;
    // The squares of a and b add up to 1, so normalize only removes rounding.
    double a = std::sqrt(1 - u1), b = std::sqrt(u1);
    return glm::normalize(Quat(static_cast<float>(b * std::cos(u3)), static_cast<float>(a * std::sin(u2)),
                               static_cast<float>(a * std::cos(u2)), static_cast<float>(b * std::sin(u3))));
}

} // namespace ip
