// One fixed physics step of a busy level: N dynamic boxes raining onto a floor through 200 trigger
// volumes, then 200 ray casts, through our engine (frame driver, scene sync, write-back to
// transforms, enter/stay/exit events, query filtering) against the same scene built straight in the
// simulation library, which only steps, reads its contact pairs and casts the rays.
//
// Each run simulates the same 60 steps from the same start, so both sides see the same piles and
// pairs. The lines at the end give the overhead factor at 1,000 bodies and how our step grows.
//
// Shots: 300 enemy bullets in flight over solid blocks and through trigger volumes, against the
// same triggers moved straight in the simulation.
//
// Rag dolls: 20 copies of the rag-doll template settle on a floor, then get a push and are stepped
// for 60 steps; the raw side is a copy of the same settled bodies, shapes and constraints made
// straight in a second simulation, pushed the same way.
#include "engine/core/TemplateRef.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Internal.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RagDoll.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"

#include "Ratios.h"
#include "engine/math/Math.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Runs three scenes, each once through an ip::World and once in a Bullet world built by hand:
// falling crates, flying shots and pushed rag dolls. Layout, shotStart(), block(), shotStep() and
// push() give both sides of a pair the same numbers, so a changed scene has to change on both.
// Each timed iteration is kSteps steps, and setup and teardown within the loop are paused out. The
// raw rag dolls are copied from the bodies and joints of an engine world that has already settled.
// main() runs the repetitions interleaved and pairs the results by the runs' full names.
constexpr int kTriggers = 200;
constexpr int kRays = 200;
constexpr int kSteps = 60;
constexpr float kStep = 0.02f;

// Where things start: bodies on a grid above the floor, triggers on a lower grid, rays from above.
struct Layout {
    int bodies;
    // Edge of the smallest cube of grid places that holds all bodies: 5 for 100 bodies, 10 for
    // 1,000 and 18 for 5,000.
    int side;
    explicit Layout(int n) : bodies(n) {
        side = 1;
        while (side * side * side < n)
            ++side;
    }
    ip::Vec3 body(int i) const {
        // Fills rows in x, then z, then layers upward. With side 10, body 123 is x 3, z 2, layer
        // 1, so it starts at (-3, 4.5, -4.5). Places are 1.5 apart and crates 0.8 wide, so none
        // touch at the start.
        int x = i % side, z = (i / side) % side, y = i / (side * side);
        return {(x - side / 2) * 1.5f, 3.0f + y * 1.5f, (z - side / 2) * 1.5f};
    }
    // Width of the body grid, over which triggers and rays are spread, so they stay under the rain
    // at any count: 15 units for 1,000 bodies.
    float extent() const { return side * 1.5f; }
    ip::Vec3 trigger(int i) const {
        int n = 15;
        // 15 in a row, so the 200 triggers fill 13 rows and 5 places of the next. At 1,000 bodies
        // they stand 1 apart and are 1.2 wide, so neighbours overlap and a crate can be in several
        // at once.
        return {(i % n - n / 2) * extent() / n, 1.5f, (i / n - n / 2) * extent() / n};
    }
    ip::Vec3 rayFrom(int i) const {
        int n = 15;
        // The triggers' grid moved by 0.3 and 0.2, so rays do not run down the middle of the
        // volumes. At 60 they start above the highest crate, which is at 25.5 with 5,000 bodies,
        // and a length of 100 takes them past the floor.
        return {(i % n - n / 2) * extent() / n + 0.3f, 60.0f, (i / n - n / 2) * extent() / n + 0.2f};
    }
};

// Counts what the events deliver, so nothing is optimised away.
class Counter : public ip::Behaviour {
    IP_COMPONENT(Counter)
public:
    // One count for all Counters, never set back between runs; only that it is used matters, not
    // its value.
    static inline long events = 0;
    void onTriggerEnter(ip::Collider&) override { ++events; }
    void onTriggerStay(ip::Collider&) override { ++events; }
    void onTriggerExit(ip::Collider&) override { ++events; }
};
void Counter::describe(ip::Fields<Counter>&) {}

void OurPhysics(benchmark::State& state) {
    Layout layout(static_cast<int>(state.range(0)));
    float hits = 0;
    // Every iteration builds its world anew, so each one measures the fall and the piling up, not
    // a pile already at rest.
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<ip::World>();
        {
            auto& floor = world->createObject("Floor");
            floor.transform().setPosition({0, -0.5f, 0});
            // The floor is far wider than the widest grid, so that crates pushed outward still
            // land on it.
            floor.addComponent<ip::BoxCollider>().setSize({1000, 1, 1000});
            for (int i = 0; i < layout.bodies; ++i) {
                auto& o = world->createObject("Crate");
                o.transform().setPosition(layout.body(i));
                // Full edge lengths here, where the raw side's btBoxShape takes half: 0.8 against
                // 0.4.
                o.addComponent<ip::BoxCollider>().setSize(ip::Vec3(0.8f));
                o.addComponent<ip::RigidBody>();
            }
            for (int i = 0; i < kTriggers; ++i) {
                auto& o = world->createObject("Zone");
                o.transform().setPosition(layout.trigger(i));
                auto& c = o.addComponent<ip::BoxCollider>();
                c.setSize(ip::Vec3(1.2f));
                c.setTrigger(true);
                o.addComponent<Counter>();
            }
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            world->step(kStep);
            for (int r = 0; r < kRays; ++r) {
                ip::RaycastHit hit;
                // The distances are summed so that the casts have a result that is used after the
                // loop.
                if (ip::physics::raycast(*world, {layout.rayFrom(r), {0, -1, 0}}, &hit, 100))
                    hits += hit.distance;
            }
        }
        state.PauseTiming();
        // Taking the world down is kept out of the time, as is removing the objects on the raw
        // side.
        world.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(hits);
    // One item is one physics step, so items per second are steps per second.
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void RawPhysics(benchmark::State& state) {
    Layout layout(static_cast<int>(state.range(0)));
    float hits = 0;
    long pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each part holds plain pointers to those made before it. Locals go in reverse order, so
        // the simulation is destroyed before the parts it uses; keep this order.
        auto config = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        auto broadphase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto sim = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                             config.get());
        sim->setGravity({0, -9.81f, 0});
        btBoxShape floorShape({500, 0.5f, 500});
        btBoxShape crateShape(btVector3(0.4f, 0.4f, 0.4f));
        btBoxShape zoneShape(btVector3(0.6f, 0.6f, 0.6f));
        btCollisionObject floor;
        // Bullet stores only the pointer to a shape. One crate shape and one zone shape serve all
        // objects of their kind and have to live as long as those do.
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
        sim->addCollisionObject(&floor);
        btVector3 inertia;
        // A box of mass 1 needs its inertia worked out; left at zero, Bullet would not let the
        // crates turn.
        crateShape.calculateLocalInertia(1, inertia);
        std::vector<std::unique_ptr<btRigidBody>> crates;
        std::vector<btTransform> poses(static_cast<std::size_t>(layout.bodies));
        for (int i = 0; i < layout.bodies; ++i) {
            ip::Vec3 p = layout.body(i);
            // No motion state is given, so the pose is read straight from the body after each
            // step.
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &crateShape, inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z});
            crates.push_back(std::make_unique<btRigidBody>(info));
            sim->addRigidBody(crates.back().get());
        }
        std::vector<std::unique_ptr<btCollisionObject>> zones;
        for (int i = 0; i < kTriggers; ++i) {
            ip::Vec3 p = layout.trigger(i);
            zones.push_back(std::make_unique<btCollisionObject>());
            zones.back()->setCollisionShape(&zoneShape);
            // Without contact response the volume still gets contact pairs, but crates fall
            // through it, which makes it the like of a trigger.
            zones.back()->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
            zones.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
            sim->addCollisionObject(zones.back().get());
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            // With 0 substeps Bullet takes exactly one step of the time given, with no splitting
            // or interpolation, matching one fixed step of the engine.
            sim->stepSimulation(kStep, 0, kStep);
            // What a game needs at the least: the bodies' poses and which pairs touch.
            for (std::size_t i = 0; i < crates.size(); ++i)
                poses[i] = crates[i]->getWorldTransform();
            // A manifold can exist while only the bounding boxes overlap, so just those with
            // contact points count as touching.
            for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
                pairs += dispatcher->getManifoldByIndexInternal(m)->getNumContacts() > 0;
            for (int r = 0; r < kRays; ++r) {
                ip::Vec3 from = layout.rayFrom(r);
                btVector3 a(from.x, from.y, from.z), b(from.x, from.y - 100, from.z);
                btCollisionWorld::ClosestRayResultCallback cb(a, b);
                sim->rayTest(a, b, cb);
                // The hit is a fraction of the ray, which is 100 long: 0.6 of it is 60 units, the
                // floor's top.
                if (cb.hasHit()) hits += cb.m_closestHitFraction * 100;
            }
        }
        state.PauseTiming();
        // The objects were declared after the simulation and so are destroyed before it. They are
        // taken out first, or it would be left with pointers to dead objects.
        for (auto& z : zones)
            sim->removeCollisionObject(z.get());
        for (auto& c : crates)
            sim->removeRigidBody(c.get());
        sim->removeCollisionObject(&floor);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(hits);
    benchmark::DoNotOptimize(pairs);
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// Enemy fire: 300 shots, each a kinematic body with a sphere trigger moved by its transform every
// step (as the enemies' bullets fly), through the 200 trigger volumes and over a field of 200 solid
// blocks, with events heard. The raw side moves 300 trigger objects straight in the simulation.
constexpr int kShots = 300;
// Also the number of trigger volumes, since each of those is placed relative to the block of the
// same index.
constexpr int kBlocks = 200;

ip::Vec3 shotStart(int i) {
    // 15 rows of 20, 1.5 apart, at a height of 1.5. With a radius of 0.15 a shot's underside is at
    // 1.35, just over the blocks' tops at 1.2.
    return {static_cast<float>(i % 20) * 1.5f - 15, 1.5f, static_cast<float>(i / 20) * 1.5f - 11};
}
ip::Vec3 block(int i) {
    // 10 rows of 20. A block is 1.2 high and centred at 0.6, so it stands on the floor.
    return {static_cast<float>(i % 20) * 1.5f - 14.5f, 0.6f, static_cast<float>(i / 20) * 2.2f - 11};
}
// Each shot flies its own way at 16 units a second.
ip::Vec3 shotStep(int i) {
    // The heading turns by 0.7 radians from one shot to the next, which spreads them in all
    // directions on the level plane.
    float a = static_cast<float>(i) * 0.7f;
    // 16 units a second for 0.02 s is 0.32 a step, or 19.2 units over the 60 steps.
    return ip::Vec3(std::cos(a), 0, std::sin(a)) * (16 * kStep);
}

void OurShots(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<ip::World>();
        std::vector<ip::Transform*> shots;
        {
            auto& floor = world->createObject("Floor");
            floor.transform().setPosition({0, -0.5f, 0});
            floor.addComponent<ip::BoxCollider>().setSize({1000, 1, 1000});
            for (int i = 0; i < kBlocks; ++i) {
                auto& o = world->createObject("Block");
                o.transform().setPosition(block(i));
                o.addComponent<ip::BoxCollider>().setSize(ip::Vec3(1.2f));
            }
            for (int i = 0; i < kTriggers; ++i) {
                auto& o = world->createObject("Zone");
                // Raised by 1 from the block's centre to 1.6, the volume spans heights 1.0 to 2.2,
                // so the shots' height of 1.5 lies inside it. The sideways shift puts it between
                // blocks.
                o.transform().setPosition(block(i) + ip::Vec3(0.75f, 1, 1.1f));
                auto& c = o.addComponent<ip::BoxCollider>();
                c.setSize(ip::Vec3(1.2f));
                c.setTrigger(true);
                o.addComponent<Counter>();
            }
            for (int i = 0; i < kShots; ++i) {
                auto& o = world->createObject("Shot");
                o.transform().setPosition(shotStart(i));
                // The scale of 0.3 times the collider's radius of 0.5 gives 0.15, the radius the
                // raw side uses directly.
                o.transform().setLocalScale(ip::Vec3(0.3f));
                auto& c = o.addComponent<ip::SphereCollider>();
                c.setRadius(0.5f);
                c.setTrigger(true);
                auto& b = o.addComponent<ip::RigidBody>();
                // A kinematic body goes where its transform is put, so the flight is the translate
                // calls alone, the same path the raw side writes.
                b.setKinematic(true);
                b.setUseGravity(false);
                o.addComponent<Counter>();
                shots.push_back(&o.transform());
            }
            // An untimed first step, so that work done once when the new objects first meet the
            // simulation is not counted in the 60.
            world->step(kStep);
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            // World space, so that each shot takes the step as shotStep() gives it, whatever its
            // own rotation and scale.
            for (int i = 0; i < kShots; ++i)
                shots[static_cast<std::size_t>(i)]->translate(shotStep(i), ip::Space::World);
            world->step(kStep);
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    // The count only grows when events arrive, so using it keeps their handling from being
    // dropped.
    benchmark::DoNotOptimize(Counter::events);
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void RawShots(benchmark::State& state) {
    long pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        btDefaultCollisionConfiguration config;
        btCollisionDispatcher dispatcher(&config);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        // Declared after the four parts it points to, so that it is destroyed before them. Gravity
        // is not set, as nothing here is dynamic.
        btDiscreteDynamicsWorld sim(&dispatcher, &broadphase, &solver, &config);
        btBoxShape floorShape({500, 0.5f, 500});
        btBoxShape blockShape(btVector3(0.6f, 0.6f, 0.6f));
        btSphereShape shotShape(0.15f);
        std::vector<std::unique_ptr<btCollisionObject>> objects;
        // The returned pointer stays good while `objects` grows: the vector moves its unique_ptrs,
        // not the objects they hold.
        auto add = [&](btCollisionShape& shape, ip::Vec3 p, int flags) {
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(&shape);
            objects.back()->setCollisionFlags(flags);
            objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
            sim.addCollisionObject(objects.back().get());
            return objects.back().get();
        };
        add(floorShape, {0, -0.5f, 0}, btCollisionObject::CF_STATIC_OBJECT);
        for (int i = 0; i < kBlocks; ++i)
            add(blockShape, block(i), btCollisionObject::CF_STATIC_OBJECT);
        // Volumes share the blocks' shape, both being cubes of 1.2, and differ only by the flag
        // that takes away the contact response.
        for (int i = 0; i < kTriggers; ++i)
            add(blockShape, block(i) + ip::Vec3(0.75f, 1, 1.1f),
                btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        std::vector<btCollisionObject*> shots;
        for (int i = 0; i < kShots; ++i) {
            shots.push_back(
                add(shotShape, shotStart(i),
                    btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE));
            // Bullet skips a pair when neither object is active. This state keeps the shots from
            // falling asleep in flight.
            shots.back()->setActivationState(DISABLE_DEACTIVATION);
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            for (int i = 0; i < kShots; ++i) {
                // A reference into the object, so setOrigin moves the shot in place before the
                // step.
                btTransform& t = shots[static_cast<std::size_t>(i)]->getWorldTransform();
                ip::Vec3 d = shotStep(i);
                t.setOrigin(t.getOrigin() + btVector3(d.x, d.y, d.z));
            }
            sim.stepSimulation(kStep, 0, kStep);
            for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
                pairs += dispatcher.getManifoldByIndexInternal(m)->getNumContacts() > 0;
        }
        state.PauseTiming();
        // As in RawPhysics, the objects die before the simulation, so they have to leave it first.
        for (auto& o : objects)
            sim.removeCollisionObject(o.get());
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(pairs);
    state.SetItemsProcessed(state.iterations() * kSteps);
}

constexpr int kRagDolls = 20;

// 20 rag dolls settled on a floor (3 s), in our world.
std::unique_ptr<ip::World> settledRagDolls() {
    auto world = std::make_unique<ip::World>();
    std::string error;
    // Comes before the spawns below, which name their template by its path in the content.
    world->scenes().loadBuild(IRONPULSE_CONTENT_DIR, error);
    auto& floor = world->createObject("Floor");
    floor.transform().setPosition({0, -0.5f, 0});
    floor.addComponent<ip::BoxCollider>().setSize({100, 1, 100});
    // Four rows of five, 2.5 apart, each doll turned 37 further than the one before, so that they
    // do not all fall alike.
    for (int i = 0; i < kRagDolls; ++i)
        world->spawn(ip::TemplateRef{"templates/characters/ragdoll"},
                     {static_cast<float>(i % 5) * 2.5f, 0.5f, static_cast<float>(i / 5) * 2.5f},
                     ip::math::fromEuler({0, i * 37.0f, 0}));
    // The physics step is what is measured: the dolls' visual shapes go, as the raw side has none.
    for (ip::MeshRenderer* r : world->findObjectsOfType<ip::MeshRenderer>(true))
        world->destroy(*r);
    // 150 steps of 0.02 s. Both sides start from this function's result, so they push the same
    // kind of settled pile.
    for (int s = 0; s < 150; ++s)
        world->step(kStep);
    return world;
}

// The same push for both sides: up and sideways, different for each body.
btVector3 push(std::size_t i) {
    // Sideways from -3 to 3 in x and -2 to 2 in z, always 4 upward. The pattern repeats only after
    // 35 bodies, as 7 and 5 share no factor. Body 10 gets (0, 4, -2).
    return btVector3(static_cast<float>(i % 7) - 3, 4, static_cast<float>(i % 5) - 2);
}

void OurRagDolls(benchmark::State& state) {
    auto world = settledRagDolls();
    // Collected once for all iterations; nothing in the loop destroys a body, so the pointers
    // hold.
    std::vector<ip::RigidBody*> bodies = world->findObjectsOfType<ip::RigidBody>();
    // The world is not rebuilt here: each iteration pushes the dolls from where the last one left
    // them, and the raw side does the same.
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->setVelocity(ip::fromBt(push(i)));
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s)
            world->step(kStep);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// Pairs within one rag doll never meet, as in ours.
struct SameDoll : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
        // The second user index carries the doll's collision group, set where the bodies are
        // copied below.
        int ga = static_cast<btCollisionObject*>(a->m_clientObject)->getUserIndex2();
        int gb = static_cast<btCollisionObject*>(b->m_clientObject)->getUserIndex2();
        // Group 0 stands for no group. Two bodies of group 3 do not meet, one of 3 and one of 4
        // do, and two of group 0 do as well.
        return ga == 0 || ga != gb;
    }
};

void RawRagDolls(benchmark::State& state) {
    // Has to outlive the simulation: the copied bodies use the shapes of this world's bodies and
    // do not own them. Being declared first, it is destroyed last.
    auto world = settledRagDolls();
    ip::PhysicsWorld::Impl& ours = ip::PhysicsWorld::of(*world).impl();
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld sim(&dispatcher, &broadphase, &solver, &config);
    sim.setGravity({0, -9.81f, 0});
    SameDoll filter;
    // Set before any object is added, since the broadphase begins to collect pairs on adding. The
    // callback replaces Bullet's own group and mask test.
    sim.getPairCache()->setOverlapFilterCallback(&filter);
    btBoxShape floorShape({50, 0.5f, 50});
    btCollisionObject floor;
    floor.setCollisionShape(&floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
    sim.addCollisionObject(&floor);
    // The settled bodies copied with their shapes, masses, damping and poses.
    std::unordered_map<const btRigidBody*, btRigidBody*> copyOf;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (ip::RigidBody* b : ours.bodies) {
        btRigidBody& src = *b->impl().body;
        // The inertia given here is only a start value; the next line works out the real one from
        // the shape and mass.
        btRigidBody::btRigidBodyConstructionInfo info(b->mass(), nullptr, src.getCollisionShape(),
                                                      btVector3(1, 1, 1));
        src.getCollisionShape()->calculateLocalInertia(b->mass(), info.m_localInertia);
        info.m_startWorldTransform = src.getWorldTransform();
        info.m_linearDamping = b->drag;
        info.m_angularDamping = b->angularDrag;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        // Has to be set before addRigidBody, where the pair filter may already read it.
        bodies.back()->setUserIndex2(static_cast<int>(b->impl().collisionGroup));
        sim.addRigidBody(bodies.back().get());
        copyOf[&src] = bodies.back().get();
    }
    // The same constraints between the copies.
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    for (ip::Joint* j : ours.joints) {
        btTypedConstraint* c = j->impl().constraint.get();
        // at() throws if a joint's body was not copied, so both ends of each joint must be in
        // ours.bodies.
        btRigidBody& a = *copyOf.at(&c->getRigidBodyA());
        btRigidBody& b = *copyOf.at(&c->getRigidBodyB());
        // The two kinds of joint handled here. Their frames are relative to the bodies, so they
        // fit the copies unchanged; limits are not part of the constructor and are set after it.
        if (auto* h = dynamic_cast<btHingeConstraint*>(c)) {
            auto made = std::make_unique<btHingeConstraint>(a, b, h->getAFrame(), h->getBFrame(), false);
            made->setLimit(h->getLowerLimit(), h->getUpperLimit());
            joints.push_back(std::move(made));
        } else if (auto* k = dynamic_cast<btConeTwistConstraint*>(c)) {
            auto made = std::make_unique<btConeTwistConstraint>(a, b, k->getAFrame(), k->getBFrame());
            made->setLimit(k->getSwingSpan1(), k->getSwingSpan2(), k->getTwistSpan());
            joints.push_back(std::move(made));
        }
        // True turns off collisions between the two linked bodies.
        sim.addConstraint(joints.back().get(), true);
    }
    std::vector<btTransform> poses(bodies.size());
    for (auto _ : state) {
        state.PauseTiming();
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // Sets the speed outright, so what was left of the last iteration's linear motion does
            // not add up.
            bodies[i]->setLinearVelocity(push(i));
            // A settled body may be asleep, and Bullet does not move a sleeping body, so the push
            // would have no effect without waking it.
            bodies[i]->activate(true);
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            sim.stepSimulation(kStep, 0, kStep);
            for (std::size_t i = 0; i < bodies.size(); ++i)
                poses[i] = bodies[i]->getWorldTransform();
        }
    }
    // Constraints leave before the bodies they link, and both before the simulation, which is
    // destroyed after them.
    for (auto& j : joints)
        sim.removeConstraint(j.get());
    for (auto& b : bodies)
        sim.removeRigidBody(b.get());
    sim.removeCollisionObject(&floor);
    // The poses are written each step only to charge for the copying; this keeps the writes from
    // being dropped.
    benchmark::DoNotOptimize(poses.data());
    state.SetItemsProcessed(state.iterations() * kSteps);
}

// Each pair's repetitions run interleaved with the other runs' (see main); the ratios compare medians.
BENCHMARK(OurShots)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(RawShots)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

BENCHMARK(OurRagDolls)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);
BENCHMARK(RawRagDolls)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

// Both sides of the rain at 100, 1,000 and 5,000 bodies.
void bodyCounts(benchmark::internal::Benchmark* b) {
    // The iteration and repetition counts become part of each run's name, and main() builds the
    // same text in `our` and `raw`. Change them together.
    b->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
}
BENCHMARK(OurPhysics)->Apply(bodyCounts);
BENCHMARK(RawPhysics)->Apply(bodyCounts);

} // namespace

int main(int argc, char** argv) {
    // Registration comes before the runs, whose worlds are made of these components and, for the
    // dolls, spawned from a template.
    ip::registerEngineTypes();
    // Kept in a named vector because benchmark::Initialize works on its storage and takes out the
    // arguments it knows, lowering count.
    std::vector<char*> args = bench::interleaved(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    // Gives, for "1000", the full name "OurPhysics/1000/iterations:3/repeats:5".
    auto our = [](const char* n) { return std::string("OurPhysics/") + n + "/iterations:3/repeats:5"; };
    auto raw = [](const char* n) { return std::string("RawPhysics/") + n + "/iterations:3/repeats:5"; };
    // Each entry is a label and two run names, the first measured against the second. In the
    // growth lines a cost in step with the number of bodies would show about 10 from 100 to 1,000
    // and about 5 from 1,000 to 5,000; more means it grows faster than the count.
    bench::RatioReporter reporter({
        {"ours / raw, 1,000 bodies", our("1000"), raw("1000")},
        {"ours / raw, 100 bodies", our("100"), raw("100")},
        {"ours / raw, 5,000 bodies", our("5000"), raw("5000")},
        {"ours, 1,000 / 100 bodies", our("1000"), our("100")},
        {"ours, 5,000 / 1,000 bodies", our("5000"), our("1000")},
        {"raw, 1,000 / 100 bodies", raw("1000"), raw("100")},
        {"raw, 5,000 / 1,000 bodies", raw("5000"), raw("1000")},
        {"20 rag dolls, ours / raw", "OurRagDolls/iterations:10/repeats:5",
         "RawRagDolls/iterations:10/repeats:5"},
        {"300 shots in flight, ours / raw", "OurShots/iterations:10/repeats:5",
         "RawShots/iterations:10/repeats:5"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
