// Transform for the .cpp files that use one: the class (engine/core/TransformDecl.h, which headers
// include) with glm's types complete and the bodies of its inline accessors. The ones every frame
// reads are always inlined: a file that defines a describe() spends its inlining budget on the
// JSON library, and left to the budget a world position read a dozen times in one function
// became a dozen calls.
#pragma once

#include "engine/core/TransformDecl.h"
#include "engine/math/Math.h"

namespace ip {

[[gnu::always_inline]] inline Vec3 Transform::localPosition() const {
    return localPosition_;
}
[[gnu::always_inline]] inline Quat Transform::localRotation() const {
    return localRotation_;
}
inline Vec3 Transform::localEulerAngles() const {
    return math::toEuler(localRotation_);
}
inline void Transform::setLocalEulerAngles(Vec3 degrees) {
    setLocalRotation(math::fromEuler(degrees));
}
[[gnu::always_inline]] inline Vec3 Transform::localScale() const {
    return localScale_;
}

[[gnu::always_inline]] inline Vec3 Transform::position() const {
    return cachedMatrix().origin;
}
[[gnu::always_inline]] inline Quat Transform::rotation() const {
    cachedMatrix();
    return rotation_;
}
inline Vec3 Transform::eulerAngles() const {
    return math::toEuler(rotation());
}
inline void Transform::setEulerAngles(Vec3 degrees) {
    setRotation(math::fromEuler(degrees));
}

[[gnu::always_inline]] inline Vec3 Transform::forward() const {
    return rotation() * math::kForward;
}
[[gnu::always_inline]] inline Vec3 Transform::right() const {
    return rotation() * math::kRight;
}
[[gnu::always_inline]] inline Vec3 Transform::up() const {
    return rotation() * math::kUp;
}
inline void Transform::setForward(Vec3 f) {
    setRotation(math::lookRotation(f));
}

inline void Transform::lookAt(Vec3 target) {
    lookAt(target, math::kUp);
}
inline void Transform::lookAt(const Transform& target) {
    lookAt(target.position(), math::kUp);
}
inline void Transform::lookAt(const Transform& target, Vec3 worldUp) {
    lookAt(target.position(), worldUp);
}

[[gnu::always_inline]] inline Vec3 Transform::transformDirection(Vec3 d) const {
    return rotation() * d;
}
inline Vec3 Transform::inverseTransformDirection(Vec3 d) const {
    return glm::inverse(rotation()) * d;
}
[[gnu::always_inline]] inline Mat4 Transform::localToWorld() const {
    const WorldMatrix& m = cachedMatrix();
    return Mat4(Vec4(Vec3(m.axes[0]), 0), Vec4(Vec3(m.axes[1]), 0), Vec4(Vec3(m.axes[2]), 0),
                Vec4(Vec3(m.origin), 1));
}
inline Mat4 Transform::worldToLocal() const {
    return glm::inverse(localToWorld());
}

} // namespace ip
