/*
 * Sets off a projectile's explosion once, from an accepted collision or a direct call to Impact.
 * impactStarted is the latch both paths check. Impact gathers its targets first, then adds the
 * effect and sound, then deals damage and push, and removes the projectile last.
 */
#include "soldier/PhysicsFireObject.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collision.h"
#include "engine/scene/Fields.h"
#include "soldier/Utils.h"

namespace ip {

void VESK_PhysicsFireObject::describe(Fields<VESK_PhysicsFireObject>& f) {
    using T = VESK_PhysicsFireObject;
    f.field("SelfRigidBody", &T::SelfRigidBody)
        .field("DamageRange", &T::DamageRange)
        .field("ImpactAudio", &T::ImpactAudio)
        .field("ImpactPrefab", &T::ImpactPrefab)
        .field("CheckLayer", &T::CheckLayer)
        .field("impactStarted", &T::impactStarted);
}

void VESK_PhysicsFireObject::onStart() {
    selfTransform = &transform();
    if (!SelfRigidBody) SelfRigidBody = getComponent<RigidBody>();
}

void VESK_PhysicsFireObject::onCollisionEnter(Collision& collision) {
    if (impactStarted || !collision.collider) return;
    // Each layer is one bit of the mask: layer 3 tests 1 << 3 = 8. A refused collision leaves the
    // latch open, so a later one can still explode.
    if ((CheckLayer & (1u << collision.collider->object().layer())) == 0) return;
    Impact();
}

void VESK_PhysicsFireObject::Impact() {
    if (impactStarted) return;
    // Set before any message goes out, so a receiver that leads back here finds the explosion
    // already begun.
    impactStarted = true;
    World& w = world();
    const Vec3 at = transform().position();
    // Collected before anything new (the blast effect) joins the scene.
    const std::vector<Collider*> struck = physics::overlapSphere(w, at, DamageRange);
    if (!ImpactPrefab.empty()) w.spawn(ImpactPrefab, at, transform().rotation());
    VESK_Utils::PlaySoundAtPosition(w, ImpactAudio, at, 1, nullptr, DamageRange);
    std::vector<Handle<Collider>> handles(struck.begin(), struck.end());
    for (const Handle<Collider>& c : handles) {
        // A receiver may remove what it was hit on; the rest still get theirs.
        if (!c) continue;
        c->object().sendMessageUpwards("ReceiveDamage", DamageInformation);
        if (!c) continue;
        // The projectile's own body may be among the colliders found, and is left out of the push.
        if (RigidBody* body = c->attachedRigidBody(); body && body != SelfRigidBody.get())
            body->addExplosionForce(DamageInformation.Power, at, DamageRange, 0, ForceMode::VelocityChange);
    }
    w.destroy(object());
}

} // namespace ip
