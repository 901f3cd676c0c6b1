/*
 * Filters the limb's contacts by layer and by the "Player" tag and passes the rest to the zombie's
 * Attack, which judges the timing.
 */
#include "soldier/zombie/AI_ZombieWeaponAttack.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/scene/Fields.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

namespace ip {

void VESK_AI_ZombieWeaponAttack::describe(Fields<VESK_AI_ZombieWeaponAttack>& f) {
    f.field("TZmb", &VESK_AI_ZombieWeaponAttack::TZmb)
        .field("hitLayer", &VESK_AI_ZombieWeaponAttack::hitLayer);
}

void VESK_AI_ZombieWeaponAttack::onCollisionEnter(Collision& collision) {
    if (!collision.collider) return;
    SceneObject& other = collision.collider->object();
    const int layer = other.layer();
    // Layers outside 0 to 31 are refused first, because shifting a 32-bit value that far is
    // undefined.
    if (layer < 0 || layer > 31 || !(hitLayer & (1u << unsigned(layer)))) return;
    if (other.tag() != "Player") return;
    if (VESK_AI_ZombieBehaviour* z = TZmb.get()) z->Attack(other);
}

} // namespace ip
