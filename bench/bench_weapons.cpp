// The soldier's per-frame ray work with a grenade in hand and a shotgun going off: the grenade's
// predicted flight line (up to 180 short rays, cut where it first meets something) plus one
// shotgun shot (8 scattered rays from the camera, each hit pushed and told "ReceiveDamage"), through
// the weapon code and our physics queries, against the same segments cast straight into the
// simulation our world holds (the same boxes in the same broadphase trees), with the library's own
// ray test and closest-hit callback.
//
// Each iteration plays one frame of both sides, each timed on its own, taking turns at going
// first, so a change in the machine's load or clock falls on both alike; a repetition compares the
// two sides' median frames, and the line at the end is the median of the repetitions' factors.
//
// The shot's effects (muzzle flash, spent case, impact particles, sounds) are left out of the
// weapon record: spawning them is the scene's cost, not the rays'.
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Internal.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Registry.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/SoldierTypes.h"
#include "soldier/WeaponController.h"

#include "Ratios.h"
#include "engine/math/Math.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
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

// The flight line as the soldier draws it (one path cast), or with `bySegment` one line cast per
// segment, which shows what the single-ray walk costs against the library's.
void ourFrame(OurYard& yard, bool bySegment) {
    if (bySegment) {
        ip::LineRenderer& line = *yard.line;
        const ip::Vec3 start = yard.cam->LookAt->position();
        line.setPositionCount(ip::VESK_PlayerController::kPredictionPoints);
        ip::Vec3 previous = start;
        for (int t = 0; t < ip::VESK_PlayerController::kPredictionPoints; ++t) {
            const ip::Vec3 p = ip::VESK_PlayerController::GetTrajectoryPoint(start, yard.pc->startingVelocity,
                                                                             t, kGravity, 0.02f);
            ip::RaycastHit hit;
            if (ip::physics::linecast(*yard.world, previous, p, &hit)) {
                line.setPosition(t, hit.point);
                line.setPositionCount(t + 1);
                break;
            }
            line.setPosition(t, p);
            previous = p;
        }
    } else {
        yard.pc->UpdatePredictionLine();
    }
    yard.wc->CurrentSelectedWeapon->BulletsLeft = 8;
    yard.wc->WhileShooting();
}

// The same segments into the simulation our yard's physics holds: the flight line up to its first
// hit, and 8 shots a frame, scattered as the shotgun scatters them (a fresh pattern for each of 16
// frames in turn).
struct RawRays {
    static constexpr int kPatterns = 16;
    btCollisionWorld& sim;
    btVector3 start;
    std::vector<btVector3> flight;
    std::vector<std::array<btVector3, 2>> shots;
    std::size_t next = 0;
    long points = 0;
    float hits = 0;

    explicit RawRays(OurYard& ours) : sim(*ip::PhysicsWorld::of(*ours.world).impl().sim) {
        const ip::Vec3 from = ours.cam->LookAt->position();
        start = btVector3(from.x, from.y, from.z);
        for (int t = 0; t < ip::VESK_PlayerController::kPredictionPoints; ++t) {
            const ip::Vec3 p = ip::VESK_PlayerController::GetTrajectoryPoint(from, ours.pc->startingVelocity,
                                                                             t, kGravity, 0.02f);
            flight.emplace_back(p.x, p.y, p.z);
        }
        const ip::VESK_WeaponConfig& gun = *ours.wc->CurrentSelectedWeapon;
        ip::Random random(7);
        for (int i = 0; i < kPatterns * gun.BulletPerShot; ++i) {
            const ip::Ray r = ours.cam->CameraObject->viewportPointToRay(
                {0.5f + random.range(-gun.Accuracy, gun.Accuracy),
                 0.5f + random.range(-gun.Accuracy, gun.Accuracy), 0});
            const ip::Vec3 end = r.pointAt(gun.ShootRange);
            shots.push_back({btVector3(r.origin.x, r.origin.y, r.origin.z), btVector3(end.x, end.y, end.z)});
        }
    }

    void frame() {
        btVector3 previous = start;
        for (const btVector3& to : flight) {
            ++points;
            if ((to - previous).length2() > 0) {
                btCollisionWorld::ClosestRayResultCallback cb(previous, to);
                sim.rayTest(previous, to, cb);
                if (cb.hasHit()) break;
            }
            previous = to;
        }
        const std::size_t perShot = shots.size() / kPatterns;
        for (std::size_t i = 0; i < perShot; ++i) {
            const auto& [a, b] = shots[next + i];
            btCollisionWorld::ClosestRayResultCallback cb(a, b);
            sim.rayTest(a, b, cb);
            if (cb.hasHit()) hits += cb.m_closestHitFraction;
        }
        next = (next + perShot) % shots.size();
    }
};

// Each repetition's factor, by yard and way of casting the line.
std::map<std::pair<long, long>, std::vector<double>>& factors() {
    static std::map<std::pair<long, long>, std::vector<double>> all;
    return all;
}

void PredictionAndShot(benchmark::State& state) {
    OurYard ours(state.range(0) != 0);
    const bool bySegment = state.range(1) == 0;
    RawRays raw(ours);
    using Clock = std::chrono::steady_clock;
    std::vector<double> ourFrames, rawFrames;
    bool oursFirst = true;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        if (oursFirst)
            ourFrame(ours, bySegment);
        else
            raw.frame();
        const Clock::time_point t1 = Clock::now();
        if (oursFirst)
            raw.frame();
        else
            ourFrame(ours, bySegment);
        const Clock::time_point t2 = Clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        ourFrames.push_back(oursFirst ? first : second);
        rawFrames.push_back(oursFirst ? second : first);
        state.SetIterationTime(first + second);
        oursFirst = !oursFirst;
    }
    benchmark::DoNotOptimize(raw.hits);
    const double ourMedian = bench::median(ourFrames), rawMedian = bench::median(rawFrames);
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ourMedian * 1e6;
    state.counters["raw_us"] = rawMedian * 1e6;
    state.counters["ours/raw"] = rawMedian > 0 ? ourMedian / rawMedian : 0;
    state.counters["our_points"] = static_cast<double>(ours.line->positionCount());
    state.counters["raw_points"] = static_cast<double>(raw.points) / n;
    if (rawMedian > 0) factors()[{state.range(0), state.range(1)}].push_back(ourMedian / rawMedian);
}

// open 0: the line lands in the yard (51 points); 1: open sky, all 180 points. path 1: the line as
// the soldier casts it; 0: segment by segment.
BENCHMARK(PredictionAndShot)
    ->ArgNames({"open", "path"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->UseManualTime()
    ->Iterations(8000)
    ->Repetitions(9)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    ip::registerEngineTypes();
    ip::registerSoldierTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [run, values] : factors())
        std::printf(
            "prediction line (%s)%s and shotgun shot / raw ray tests: %.2fx (median of %zu repetitions)\n",
            run.first ? "180 points" : "landing", run.second ? "" : ", segment by segment",
            bench::median(values), values.size());
    benchmark::Shutdown();
}
