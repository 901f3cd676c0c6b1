// VESK_Damage: what a hit carries to whatever it strikes, as the message "ReceiveDamage" sent to the
// struck object and up through its parents. Records without a ray (explosions, melee, projectiles)
// leave its direction at zero; records without a hit leave the hit empty.
#pragma once

#include "engine/core/Handle.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace ip {

struct VESK_Damage {
    Handle<Collider> collider;
    float Damage = 0;
    float Power = 0;
    Ray ray{Vec3(0), Vec3(0)};
    RaycastHit hit;
};

} // namespace ip
