/*
 * Connects the physics components to the engine's type system: each type() here answers with the
 * typeInfoOf record of its own class, and registerPhysicsTypes adds the component classes, joints
 * and ragdoll included, to the Registry.
 */
#include "engine/physics/PhysicsTypes.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/RagDoll.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"

namespace ip {

const TypeInfo& RigidBody::type() const {
    return typeInfoOf<RigidBody>();
}
const TypeInfo& BoxCollider::type() const {
    return typeInfoOf<BoxCollider>();
}
const TypeInfo& SphereCollider::type() const {
    return typeInfoOf<SphereCollider>();
}
const TypeInfo& CapsuleCollider::type() const {
    return typeInfoOf<CapsuleCollider>();
}
const TypeInfo& MeshCollider::type() const {
    return typeInfoOf<MeshCollider>();
}

void registerPhysicsTypes() {
    // Held by reference, so the additions below land in the registry itself and not in a copy.
    auto& r = Registry::instance();
    r.add<RigidBody>();
    r.add<BoxCollider>();
    r.add<SphereCollider>();
    r.add<CapsuleCollider>();
    r.add<MeshCollider>();
    r.add<FixedJoint>();
    r.add<HingeJoint>();
    r.add<ConeJoint>();
    r.add<RagDoll>();
    r.add<MotionHistory>();
}

} // namespace ip
