// RangeBreakable: a prop that shots, blades and blasts wear down. Each "ReceiveDamage" takes its
// damage off `Health`; at 0 the prop sends itself "Explode" (a `Shatter` beside it throws the
// pieces), its colliders stop counting and the object goes at the end of the frame, so the way
// through and the zombies' paths open.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip {

struct VESK_Damage;

class RangeBreakable final : public Behaviour {
    IP_COMPONENT(RangeBreakable)
public:
    float Health = 60;
    bool Broken = false;

    void ReceiveDamage(const VESK_Damage& dmg);
    void Break();
};

} // namespace ip
