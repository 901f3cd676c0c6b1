#include "range/RangeBreakable.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "soldier/WeaponConfig.h"

#include <string>

namespace ip {

void RangeBreakable::describe(Fields<RangeBreakable>& f) {
    f.field("Health", &RangeBreakable::Health).field("Broken", &RangeBreakable::Broken);
    f.message("ReceiveDamage", &RangeBreakable::ReceiveDamage);
}

void RangeBreakable::ReceiveDamage(const VESK_Damage& dmg) {
    if (Broken || !(dmg.Damage > 0)) return;
    Health -= dmg.Damage;
    if (Health <= 0) Break();
}

void RangeBreakable::Break() {
    if (Broken) return;
    Broken = true;
    Health = 0;
    object().sendMessage("Explode");
    // The pieces take over at once: nothing may stop a shot or a path at the prop's old place.
    for (Collider* c : object().getComponentsInChildren<Collider>())
        c->setEnabled(false);
    Log::info("range: " + object().name() + " broken");
    world().destroy(object());
}

} // namespace ip
