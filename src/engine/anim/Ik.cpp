/*
 * Computes limb and look rotations from plain positions, keeping no state between calls.
 * solveTwoBone places the middle joint by the law of cosines, then turns both bones onto their new
 * directions; lookTurn limits the wanted direction before measuring the turn to it. Both rely on
 * turnBetween.
 */
#include "engine/anim/Ik.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

#include "engine/math/Math.h"

namespace ip::ik {

namespace {
constexpr float kTiny = 1e-6f;

// Shortest rotation from `from` to `to` (neither need be unit).
Quat turnBetween(Vec3 from, Vec3 to) {
    const float lf = glm::length(from), lt = glm::length(to);
    if (lf < kTiny || lt < kTiny) return Quat(1, 0, 0, 0);
    from /= lf;
    to /= lt;
    const float d = glm::dot(from, to);
    if (d > 1 - 1e-7f) return Quat(1, 0, 0, 0);
    // Opposite directions have no usable cross product, so any perpendicular axis serves for the
    // half turn; Y steps in when `from` lies along X.
    if (d < -1 + 1e-6f) {
        Vec3 axis = glm::cross(from, Vec3(1, 0, 0));
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(from, Vec3(0, 1, 0));
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const Vec3 axis = glm::cross(from, to);
    const float s = std::sqrt((1 + d) * 2);
    return glm::normalize(Quat(s * 0.5f, axis.x / s, axis.y / s, axis.z / s));
}

Vec3 perpendicularPart(Vec3 v, Vec3 unitAxis) {
    return v - unitAxis * glm::dot(v, unitAxis);
}
} // namespace

void solveTwoBone(Vec3 a, Vec3 b, Vec3 c, Vec3 target, Vec3 hint, Quat& ra, Quat& rb, Quat& rc) {
    const float l1 = glm::length(b - a), l2 = glm::length(c - b);
    const Vec3 toTarget = target - a;
    const float d = glm::length(toTarget);
    if (l1 < kTiny || l2 < kTiny || d < kTiny) return;
    const Vec3 dir = toTarget / d;
    // Short of full stretch by a hair, so the bend side stays defined.
    const float reach = std::clamp(d, std::fabs(l1 - l2) + 1e-5f, l1 + l2 - 1e-5f);
    // If hint and present bend both lie along dir, the side falls back to down, then to Z for a
    // vertical reach.
    Vec3 side = perpendicularPart(hint, dir);
    if (glm::dot(side, side) < 1e-8f) side = perpendicularPart(b - a, dir);
    if (glm::dot(side, side) < 1e-8f) side = perpendicularPart(Vec3(0, -1, 0), dir);
    if (glm::dot(side, side) < 1e-8f) side = perpendicularPart(Vec3(0, 0, 1), dir);
    side = glm::normalize(side);
    // Bones of 3 and 4 with reach 5 give cosA = 18 / 30 = 0.6 and sinA = 0.8: the joint sits 1.8
    // along dir and 2.4 to the side.
    const float cosA = std::clamp((l1 * l1 + reach * reach - l2 * l2) / (2 * l1 * reach), -1.0f, 1.0f);
    const float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    const Vec3 joint = a + (dir * cosA + side * sinA) * l1;
    const Vec3 end = a + dir * reach;

    const Quat q1 = turnBetween(b - a, joint - a);
    // q1 already carries the lower bone along, so q2 adds only the turn that is left.
    const Vec3 lower = q1 * (c - b);
    const Quat q2 = turnBetween(lower, end - joint);
    ra = glm::normalize(q1 * ra);
    rb = glm::normalize(q2 * q1 * rb);
    rc = glm::normalize(q2 * q1 * rc);
}

Quat lookTurn(Vec3 eye, Vec3 forward, Vec3 rest, Vec3 target, float maxDegrees, float share) {
    Vec3 want = target - eye;
    if (glm::dot(want, want) < kTiny || share <= 0) return Quat(1, 0, 0, 0);
    want = glm::normalize(want);
    rest = glm::normalize(rest);
    // Limit how far from the rest forward the look may go.
    const float angle = std::acos(std::clamp(glm::dot(rest, want), -1.0f, 1.0f)) * math::kRadToDeg;
    if (angle > maxDegrees) {
        const Quat full = turnBetween(rest, want);
        want = glm::slerp(Quat(1, 0, 0, 0), full, maxDegrees / angle) * rest;
    }
    // Measured from the current forward, not from rest, so a turn the pose already has is not
    // added twice.
    const Quat turn = turnBetween(forward, want);
    return share >= 1 ? turn : glm::slerp(Quat(1, 0, 0, 0), turn, share);
}

} // namespace ip::ik
