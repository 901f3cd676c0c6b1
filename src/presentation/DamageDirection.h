// DamageDirection: on the robot's bullet target. When an enemy round strikes the robot, the edge of
// the screen it came from lights up for a moment (the object named "DamageHint" on the heads-up
// display has the children "Left", "Right", "Front" and "Back"), so a player hit from off screen
// knows where to turn.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/MathFwd.h"
#include "engine/scene/Describe.h"

#include <string_view>

namespace ip {

class DamageDirection : public Behaviour {
    IP_COMPONENT(DamageDirection)
public:
    float seconds = 0.6f; // how long a side stays lit

    void onTriggerEnter(Collider& other) override;

    // Which side of the view a point lies on, seen from `eye` facing the view's `forward` (the
    // view's up is world up): "Front", "Back", "Left" or "Right".
    static std::string_view sideOf(Vec3 eye, Vec3 forward, Vec3 point);

private:
    Routine show(SceneObject* side);
};

} // namespace ip
