// MathFwd: the engine's vector, rotation and colour types as a header names them, without glm's
// definitions. glm's own forward declarations give Vec3, Quat, Mat4 ... as incomplete types, which
// is all a declaration (a parameter, a return type) needs; a member that holds one is stored as
// Vec3Data or QuatData, plain floats of the same layout. engine/math/Math.h completes the types,
// converts to and from the data types and adds the math:: helpers: the .cpp files that compute
// include it, and headers that compute inline bodies.
#pragma once

#include <glm/fwd.hpp>

namespace ip {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec2 = glm::ivec2;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(const Color&, const Color&) = default;
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
    inline bool contains(Vec2 p) const; // in Math.h
};

// A Vec3 kept where glm's type is incomplete; converts both ways in files that include Math.h.
struct Vec3Data {
    float x = 0, y = 0, z = 0;
    Vec3Data() = default;
    constexpr Vec3Data(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    inline Vec3Data(const Vec3& v);
    inline operator Vec3() const;
};

// A Quat kept the same way, in glm's order (x, y, z, w); the identity when made empty.
struct QuatData {
    float x = 0, y = 0, z = 0, w = 1;
    QuatData() = default;
    inline QuatData(const Quat& q);
    inline operator Quat() const;
};

} // namespace ip
