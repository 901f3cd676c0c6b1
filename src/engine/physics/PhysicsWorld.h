// PhysicsWorld: the service that owns the simulation. It keeps the simulation in step with the
// scene (colliders and bodies as they come and go, transforms moved by code), steps it at the fixed
// step, writes dynamic bodies back and turns this step's contact pairs into enter/stay/exit events.
#pragma once

#include "engine/core/World.h"

#include <memory>

namespace ip {

class Collider;
class RigidBody;

class PhysicsWorld final : public WorldService {
public:
    explicit PhysicsWorld(World& world);
    ~PhysicsWorld() override;

    static PhysicsWorld& of(World& w) { return w.ensureService<PhysicsWorld>(); }

    void physicsStep(World&, float fixedStep) override;
    // Brings the simulation up to date with the scene (queries call it too).
    void sync();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace ip
