// What other services read of the solid static colliders (the navigation mesh is built from them):
// the colliders themselves and a count that changes whenever they do.
#pragma once

#include <cstdint>
#include <vector>

namespace ip {

class Collider;
class World;

namespace physics {

// Changes whenever a solid static collider comes, goes, changes shape or is moved by code, as seen
// by the simulation's next sync (which this call runs first).
std::uint64_t staticRevision(World& w);
// The live solid static colliders (no triggers, no colliders of bodies), in the order they came.
std::vector<Collider*> staticColliders(World& w);

} // namespace physics
} // namespace ip
