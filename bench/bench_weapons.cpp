// The soldier's per-frame ray work with a grenade in hand and a shotgun going off: the grenade's
// predicted flight line (up to 180 short rays, cut where it first meets something) plus one
// shotgun shot (8 scattered rays from the camera, each hit pushed and told "ReceiveDamage"), through
// the weapon code and our physics queries, against the same segments cast straight into the
// simulation library over the same static scene. The line at the end is the overhead factor.
//
// The shot's effects (muzzle flash, spent case, impact particles, sounds) are left out of the
// weapon record: spawning them is the scene's cost, not the rays'.
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Registry.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/SoldierTypes.h"
#include "soldier/WeaponController.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

constexpr int kCrates = 60;
const ip::Vec3 kGravity{0, -9.8f, 0};

// A walled yard with crates about: where the static shapes stand, for both sides.
struct Yard {
    struct Box {
        ip::Vec3 center, size;
        bool tagged;
    };
    std::vector<Box> boxes;
    // Open: no floor and no wall, so nothing stops the flight line before its 180th point.
    explicit Yard(bool open) {
        if (!open) {
            boxes.push_back({{0, -0.5f, 0}, {200, 1, 200}, false});
            boxes.push_back({{0, 3, 30}, {40, 6, 1}, true});
        }
        for (int i = 0; i < kCrates; ++i)
            boxes.push_back({{static_cast<float>(i % 10) * 4 - 18, 0.5f, static_cast<float>(i / 10) * 4 - 22},
                             ip::Vec3(1),
                             true});
    }
};

struct OurYard {
    std::unique_ptr<ip::World> world = std::make_unique<ip::World>();
    ip::VESK_PlayerController* pc = nullptr;
    ip::VESK_WeaponController* wc = nullptr;
    ip::VESK_PlayerCamera* cam = nullptr;
    ip::LineRenderer* line = nullptr;

    explicit OurYard(bool open) {
        ip::World& w = *world;
        for (const Yard::Box& b : Yard(open).boxes) {
            auto& o = w.createObject("Box");
            o.transform().setPosition(b.center);
            o.addComponent<ip::BoxCollider>().setSize(b.size);
            if (b.tagged) o.setTag("Metal");
        }
        auto& look = w.createObject("LookAt");
        look.transform().setPosition({0, 1, 0});
        auto& aimTarget = w.createObject("AimTarget");
        aimTarget.transform().setPosition({0, 6, 12});
        auto& camObject = w.createObject("Camera");
        camObject.setTag("MainCamera");
        camObject.transform().setPosition({1, 1.8f, -3});
        camObject.addComponent<ip::Camera>();
        cam = &camObject.addComponent<ip::VESK_PlayerCamera>();
        cam->LookAt = &look.transform();
        cam->AimTarget = &aimTarget.transform();
        cam->CameraObject = camObject.getComponent<ip::Camera>();
        auto& lineObject = w.createObject("GrenadeLine");
        line = &lineObject.addComponent<ip::LineRenderer>();

        auto& soldier = w.createObject("Soldier");
        pc = &soldier.addComponent<ip::VESK_PlayerController>();
        pc->PCamera = cam;
        pc->PredictionLine = line;
        auto& weapons = w.createObject("Weapons", &soldier.transform());
        wc = &weapons.addComponent<ip::VESK_WeaponController>();
        wc->PController = pc;
        pc->PWController = wc;
        ip::VESK_WeaponConfig shotgun;
        shotgun.WeaponId = 5;
        shotgun.BulletType = ip::VESK_BulletType::Type::Shotgun;
        shotgun.FireType = ip::VESK_FireType::Type::Raycast;
        shotgun.Weapon = &weapons.transform();
        shotgun.MuzzleFlashPosition = &weapons.transform();
        shotgun.BulletPerShot = 8;
        shotgun.MaxBullets = shotgun.BulletsLeft = 8;
        shotgun.Accuracy = 0.05f;
        shotgun.ShootRange = 60;
        shotgun.Power = 400;
        shotgun.Damage = 12;
        wc->Weapons.push_back(shotgun);
        w.step(0.02f);
        wc->PickUpWeapon(5);
        // Hold the camera still: the orbit update would move it every frame.
        cam->CanControll = false;
        pc->startingVelocity = ip::VESK_PlayerController::GetTrajectoryVelocity(
            look.transform().position(), aimTarget.transform().position(), pc->lob, kGravity, 0.02f);
        w.step(0.02f);
    }
};

void OurPredictionAndShot(benchmark::State& state) {
    OurYard yard(state.range(0) != 0);
    long points = 0;
    for (auto _ : state) {
        yard.pc->UpdatePredictionLine();
        yard.wc->CurrentSelectedWeapon->BulletsLeft = 8;
        yard.wc->WhileShooting();
        points += yard.line->positionCount();
    }
    benchmark::DoNotOptimize(points);
    state.counters["line_points"] = double(points) / double(state.iterations());
}

void RawRays(benchmark::State& state) {
    auto config = std::make_unique<btDefaultCollisionConfiguration>();
    auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    auto sim = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), config.get());
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    const bool open = state.range(0) != 0;
    for (const Yard::Box& b : Yard(open).boxes) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.size.x, b.size.y, b.size.z) * 0.5f));
        objects.push_back(std::make_unique<btCollisionObject>());
        objects.back()->setCollisionShape(shapes.back().get());
        objects.back()->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(b.center.x, b.center.y, b.center.z)));
        sim->addCollisionObject(objects.back().get());
    }
    sim->updateAabbs();
    // The same flight and the same camera rays as our side.
    OurYard ours(open);
    const ip::Vec3 start = ours.cam->LookAt->position();
    const ip::Vec3 v = ours.pc->startingVelocity;
    std::vector<ip::Vec3> flight;
    for (int t = 0; t < ip::VESK_PlayerController::kPredictionPoints; ++t)
        flight.push_back(ip::VESK_PlayerController::GetTrajectoryPoint(start, v, t, kGravity, 0.02f));
    std::vector<ip::Ray> shots;
    ip::Random random(7);
    for (int i = 0; i < 8; ++i)
        shots.push_back(ours.cam->CameraObject->viewportPointToRay(
            {0.5f + random.range(-0.05f, 0.05f), 0.5f + random.range(-0.05f, 0.05f), 0}));

    long points = 0;
    float hits = 0;
    for (auto _ : state) {
        btVector3 previous(start.x, start.y, start.z);
        for (const ip::Vec3& p : flight) {
            const btVector3 to(p.x, p.y, p.z);
            ++points;
            if ((to - previous).length2() > 0) {
                btCollisionWorld::ClosestRayResultCallback cb(previous, to);
                sim->rayTest(previous, to, cb);
                if (cb.hasHit()) break;
            }
            previous = to;
        }
        for (const ip::Ray& r : shots) {
            const btVector3 a(r.origin.x, r.origin.y, r.origin.z);
            const ip::Vec3 end = r.pointAt(60);
            const btVector3 b(end.x, end.y, end.z);
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            sim->rayTest(a, b, cb);
            if (cb.hasHit()) hits += cb.m_closestHitFraction;
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["line_points"] = double(points) / double(state.iterations());
    for (auto& o : objects)
        sim->removeCollisionObject(o.get());
}

// 0: the line lands in the yard (51 points); 1: open sky, all 180 points.
BENCHMARK(OurPredictionAndShot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(RawRays)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    ip::registerEngineTypes();
    ip::registerSoldierTypes();
    bench::RatioReporter reporter({{"prediction line (landing) and shotgun shot / raw ray tests",
                                    "OurPredictionAndShot/0/repeats:5", "RawRays/0/repeats:5"},
                                   {"prediction line (180 points) and shotgun shot / raw ray tests",
                                    "OurPredictionAndShot/1/repeats:5", "RawRays/1/repeats:5"}});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
