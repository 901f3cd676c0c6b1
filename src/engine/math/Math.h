// Math: the vector, rotation and colour types of the engine, on glm, with their helpers. Headers
// that only name the types include engine/math/MathFwd.h instead.
// The frame is left-handed and y-up (+x right, +y up, +z forward); Euler angles are degrees,
// applied z, then x, then y. With that order the ordinary rotation matrices already turn +z
// toward +x for a positive yaw, so glm's quaternions serve unchanged.
#pragma once

#include "engine/math/MathFwd.h"

// Only the glm pieces the types below need: most .cpp files of the engine and the game include this.
// A .cpp file includes the glm extras it uses (<glm/gtc/quaternion.hpp>, <glm/gtc/type_ptr.hpp>, ...).
#include <glm/common.hpp>
#include <glm/ext/quaternion_common.hpp>
#include <glm/ext/quaternion_float.hpp>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cmath>

namespace ip {

inline bool Rect::contains(Vec2 p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
}

static_assert(sizeof(Vec3Data) == sizeof(Vec3) && alignof(Vec3Data) == alignof(Vec3));
static_assert(sizeof(QuatData) == sizeof(Quat) && alignof(QuatData) == alignof(Quat));
// Field by field: with GCC 12, converting through std::bit_cast made reading 10,000 world
// matrices (bench_transforms) a third slower.
[[gnu::always_inline]] inline Vec3Data::Vec3Data(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
[[gnu::always_inline]] inline Vec3Data::operator Vec3() const {
    return Vec3(x, y, z);
}
[[gnu::always_inline]] inline QuatData::QuatData(const Quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
[[gnu::always_inline]] inline QuatData::operator Quat() const {
    return Quat(w, x, y, z);
}

// A half-line; `direction` is unit length wherever the engine hands one out.
struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
    Vec3 pointAt(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box in world space, kept as centre and half-extents.
struct Bounds {
    Vec3 center{0};
    Vec3 extents{0};
    static Bounds fromMinMax(Vec3 lo, Vec3 hi) { return {(lo + hi) * 0.5f, (hi - lo) * 0.5f}; }
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.0f; }
    bool contains(Vec3 p) const {
        Vec3 d = glm::abs(p - center);
        return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
    }
    bool intersects(const Bounds& o) const {
        Vec3 d = glm::abs(o.center - center), r = extents + o.extents;
        return d.x <= r.x && d.y <= r.y && d.z <= r.z;
    }
    void encapsulate(Vec3 p) { *this = fromMinMax(glm::min(min(), p), glm::max(max(), p)); }
    void encapsulate(const Bounds& b) {
        *this = fromMinMax(glm::min(min(), b.min()), glm::max(max(), b.max()));
    }
    // The world box around this local box carried by `m` (rotation and scale included).
    Bounds transformed(const Mat4& m) const {
        Vec3 c = Vec3(m * Vec4(center, 1.0f));
        Vec3 e{0};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                e[i] += std::fabs(m[j][i]) * extents[j];
        return {c, e};
    }
};

namespace math {

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kRight{1, 0, 0};

inline Quat identity() {
    return Quat(1, 0, 0, 0);
}

// Rotation by Euler angles in degrees: z first, then x, then y.
Quat fromEuler(Vec3 degrees);
// Euler angles in degrees of a rotation, each in [0, 360).
Vec3 toEuler(Quat q);
Quat angleAxis(float degrees, Vec3 axis);
// Rotation whose forward is `forward` and whose up leans toward `up`.
Quat lookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0));
Quat slerp(Quat a, Quat b, float t);
// Rotation that turns `from` onto `to`.
Quat fromToRotation(Vec3 from, Vec3 to);
float angleBetween(Quat a, Quat b); // degrees
float angleBetween(Vec3 a, Vec3 b); // degrees, 0..180
Quat rotateTowards(Quat from, Quat to, float maxDegrees);

inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (1.0f < v ? 1.0f : v); // std::clamp's order, without <algorithm>
}
inline float lerp(float a, float b, float t) {
    return a + (b - a) * clamp01(t);
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * clamp01(t);
}
inline float distance(Vec3 a, Vec3 b) {
    return glm::length(a - b);
}
inline float magnitude(Vec3 v) {
    return glm::length(v);
}
// Normalised vector, or zero for a (near) zero vector instead of NaNs.
Vec3 normalized(Vec3 v);
float moveTowards(float current, float target, float maxDelta);
Vec3 moveTowards(Vec3 current, Vec3 target, float maxDelta);
// Angle difference wrapped into (-180, 180].
float deltaAngle(float current, float target);
float repeat(float t, float length);
float pingPong(float t, float length);
inline bool approximately(float a, float b) {
    return std::fabs(b - a) < glm::max(1e-6f * glm::max(std::fabs(a), std::fabs(b)), 1e-6f);
}

} // namespace math
} // namespace ip
