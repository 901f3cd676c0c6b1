/*
 * Reads the solid static colliders and their revision count out of the physics world's own
 * records, syncing it first so that both answers include pending changes.
 */
#include "engine/physics/StaticGeometry.h"

#include "engine/physics/Internal.h"

namespace ip::physics {

std::uint64_t staticRevision(World& w) {
    PhysicsWorld& pw = PhysicsWorld::of(w);
    pw.sync();
    return pw.impl().staticRevision;
}

std::vector<Collider*> staticColliders(World& w) {
    PhysicsWorld& pw = PhysicsWorld::of(w);
    pw.sync();
    std::vector<Collider*> out;
    for (Collider* c : pw.impl().colliders)
        if (c->impl().inSim && c->impl().own && !c->impl().owner && !c->isTrigger()) out.push_back(c);
    return out;
}

} // namespace ip::physics
