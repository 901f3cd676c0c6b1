// Ik: the solvers of the animator's IK pass, on plain positions and rotations (the character's own
// frame), so the animator and anything else with a pose in arrays share them.
#pragma once

#include "engine/math/Math.h"

namespace ip::ik {

// Bends a two-bone limb (upper at `a`, middle joint at `b`, end at `c`, with rotations ra, rb, rc
// in the same frame) so the end reaches `target`, or stretches straight toward it when it is out of
// reach. The middle joint bends toward `hint` (a direction, need not be unit); when the hint lies
// along the limb, the limb keeps the side it bends to now, so a sweep never flips the elbow.
// The rotations are updated in place; positions follow from them.
void solveTwoBone(Vec3 a, Vec3 b, Vec3 c, Vec3 target, Vec3 hint, Quat& ra, Quat& rb, Quat& rc);

// The turn that brings `forward` (seen from `eye`) toward `target`, limited to `maxDegrees` away from
// `rest` (the forward the pose had before any look), and taken `share` of the way (0 … 1).
Quat lookTurn(Vec3 eye, Vec3 forward, Vec3 rest, Vec3 target, float maxDegrees, float share);

} // namespace ip::ik
