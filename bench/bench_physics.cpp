// One fixed physics step of a busy level: N dynamic boxes raining onto a floor through 200 trigger
// volumes, then 200 ray casts, through our engine (frame driver, scene sync, write-back to
// transforms, enter/stay/exit events, query filtering) against the same scene built straight in the
// simulation library, which only steps, reads its contact pairs and casts the rays.
//
// Each run simulates the same 60 steps from the same start, so both sides see the same piles and
// pairs. The lines at the end give the overhead factor at 1,000 bodies and how our step grows.
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

constexpr int kTriggers = 200;
constexpr int kRays = 200;
constexpr int kSteps = 60;
constexpr float kStep = 0.02f;

// Where things start: bodies on a grid above the floor, triggers on a lower grid, rays from above.
struct Layout {
    int bodies;
    int side;
    explicit Layout(int n) : bodies(n) {
        side = 1;
        while (side * side * side < n)
            ++side;
    }
    ip::Vec3 body(int i) const {
        int x = i % side, z = (i / side) % side, y = i / (side * side);
        return {(x - side / 2) * 1.5f, 3.0f + y * 1.5f, (z - side / 2) * 1.5f};
    }
    float extent() const { return side * 1.5f; }
    ip::Vec3 trigger(int i) const {
        int n = 15;
        return {(i % n - n / 2) * extent() / n, 1.5f, (i / n - n / 2) * extent() / n};
    }
    ip::Vec3 rayFrom(int i) const {
        int n = 15;
        return {(i % n - n / 2) * extent() / n + 0.3f, 60.0f, (i / n - n / 2) * extent() / n + 0.2f};
    }
};

// Counts what the events deliver, so nothing is optimised away.
class Counter : public ip::Behaviour {
    IP_COMPONENT(Counter)
public:
    static inline long events = 0;
    void onTriggerEnter(ip::Collider&) override { ++events; }
    void onTriggerStay(ip::Collider&) override { ++events; }
    void onTriggerExit(ip::Collider&) override { ++events; }
};
void Counter::describe(ip::Fields<Counter>&) {}

void OurPhysics(benchmark::State& state) {
    Layout layout(static_cast<int>(state.range(0)));
    float hits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<ip::World>();
        {
            auto& floor = world->createObject("Floor");
            floor.transform().setPosition({0, -0.5f, 0});
            floor.addComponent<ip::BoxCollider>().setSize({1000, 1, 1000});
            for (int i = 0; i < layout.bodies; ++i) {
                auto& o = world->createObject("Crate");
                o.transform().setPosition(layout.body(i));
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
                if (ip::physics::raycast(*world, {layout.rayFrom(r), {0, -1, 0}}, &hit, 100))
                    hits += hit.distance;
            }
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kSteps);
}

void RawPhysics(benchmark::State& state) {
    Layout layout(static_cast<int>(state.range(0)));
    float hits = 0;
    long pairs = 0;
    for (auto _ : state) {
        state.PauseTiming();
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
        floor.setCollisionShape(&floorShape);
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
        sim->addCollisionObject(&floor);
        btVector3 inertia;
        crateShape.calculateLocalInertia(1, inertia);
        std::vector<std::unique_ptr<btRigidBody>> crates;
        std::vector<btTransform> poses(static_cast<std::size_t>(layout.bodies));
        for (int i = 0; i < layout.bodies; ++i) {
            ip::Vec3 p = layout.body(i);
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
            zones.back()->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
            zones.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), {p.x, p.y, p.z}));
            sim->addCollisionObject(zones.back().get());
        }
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) {
            sim->stepSimulation(kStep, 0, kStep);
            // What a game needs at the least: the bodies' poses and which pairs touch.
            for (std::size_t i = 0; i < crates.size(); ++i)
                poses[i] = crates[i]->getWorldTransform();
            for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
                pairs += dispatcher->getManifoldByIndexInternal(m)->getNumContacts() > 0;
            for (int r = 0; r < kRays; ++r) {
                ip::Vec3 from = layout.rayFrom(r);
                btVector3 a(from.x, from.y, from.z), b(from.x, from.y - 100, from.z);
                btCollisionWorld::ClosestRayResultCallback cb(a, b);
                sim->rayTest(a, b, cb);
                if (cb.hasHit()) hits += cb.m_closestHitFraction * 100;
            }
        }
        state.PauseTiming();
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

BENCHMARK(OurPhysics)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(RawPhysics)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    ip::registerEngineTypes();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"ours / raw, 1,000 bodies", "OurPhysics/1000/iterations:3", "RawPhysics/1000/iterations:3"},
        {"ours / raw, 100 bodies", "OurPhysics/100/iterations:3", "RawPhysics/100/iterations:3"},
        {"ours / raw, 5,000 bodies", "OurPhysics/5000/iterations:3", "RawPhysics/5000/iterations:3"},
        {"ours, 1,000 / 100 bodies", "OurPhysics/1000/iterations:3", "OurPhysics/100/iterations:3"},
        {"ours, 5,000 / 1,000 bodies", "OurPhysics/5000/iterations:3", "OurPhysics/1000/iterations:3"},
        {"raw, 1,000 / 100 bodies", "RawPhysics/1000/iterations:3", "RawPhysics/100/iterations:3"},
        {"raw, 5,000 / 1,000 bodies", "RawPhysics/5000/iterations:3", "RawPhysics/1000/iterations:3"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
