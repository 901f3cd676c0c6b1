// A horde: 50 shipped zombies walking over one navigation mesh with their 90-ray eyes casting (none
// has noticed the soldier yet, so every pair of eyes is open) and their vision cones rebuilt every
// frame, headless at 1/60 s. The baseline does the raw part of that work in the same level: 50 bare
// navigation agents walking the same routes and the same 50 x 90 ray tests each frame, with
// nothing else on the objects. The ratio printed at the end is the horde's frame over the
// baseline's; each run also prints its simulated seconds per wall second ("sim_rate").
#include "app/Types.h"
#include "engine/anim/Animator.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/scene/SceneManager.h"
#include "soldier/AI_Ears.h"
#include "soldier/zombie/AI_Eyes.h"
#include "soldier/zombie/AI_FootstepsSounds.h"
#include "soldier/zombie/AI_VisionCone.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include "Ratios.h"
#include "engine/math/Math.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kZombies = 50;
constexpr int kRays = 90;
constexpr float kReach = 15;

// The ground and a few walls; the soldier stands out of sight and hearing behind the far wall.
const char* kLevel = R"([
  {"name": "Floor", "components": [{"type": "BoxCollider", "size": [70, 1, 70], "center": [0, -0.5, 0]}]},
  {"name": "WallA", "transform": {"position": [-10, 1.25, 5]}, "components": [{"type": "BoxCollider", "size": [12, 2.5, 0.4]}]},
  {"name": "WallB", "transform": {"position": [12, 1.25, -6]}, "components": [{"type": "BoxCollider", "size": [10, 2.5, 0.4]}]},
  {"name": "WallC", "transform": {"position": [0, 1.25, 26]}, "components": [{"type": "BoxCollider", "size": [60, 2.5, 0.4]}]},
  {"name": "Pillar", "transform": {"position": [4, 1.25, 10]}, "components": [{"type": "BoxCollider", "size": [1, 2.5, 1]}]},
  {"name": "Soldier", "tag": "Player", "layer": 11, "transform": {"position": [0, 0, 32]},
   "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]}]}
])";

ip::Vec3 startOf(int i) {
    return {-18.0f + 4.0f * static_cast<float>(i % 10), 0, -20.0f + 4.0f * static_cast<float>(i / 10)};
}
// Each walker goes back and forth between its start and a point across the level.
ip::Vec3 goalOf(int i) {
    return {18.0f - 4.0f * static_cast<float>(i % 10), 0, 20.0f - 3.0f * static_cast<float>(i / 10)};
}

std::unique_ptr<ip::World> openLevel() {
    auto world = std::make_unique<ip::World>();
    world->scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
    std::string scene = kLevel;
    scene.pop_back(); // the closing bracket
    for (int i = 0; i < kZombies; ++i) {
        const ip::Vec3 p = startOf(i);
        const std::string at = "[" + std::to_string(p.x) + ", 0, " + std::to_string(p.z) + "]";
        scene += R"(, {"template": "templates/enemies/zombie", "overrides": {"transform": {"position": )" +
                 at + R"(}, "components": {"VESK_AI_ZombieBehaviour": {"AttackTarget": "/Soldier"}}}})";
    }
    scene += "]";
    std::string error;
    if (!world->scenes().loadText(scene, "horde.json", error))
        std::fprintf(stderr, "bench_horde: %s\n", error.c_str());
    world->step(kStep);
    return world;
}

template <class T> void switchOff(ip::World& world) {
    for (T* c : world.findObjectsOfType<T>())
        c->setEnabled(false);
}

std::vector<ip::NavAgent*> agentsOf(ip::World& world) {
    return world.findObjectsOfType<ip::NavAgent>();
}

// Sends every walker toward its goal, or back to its start once there.
void keepWalking(const std::vector<ip::NavAgent*>& agents) {
    for (std::size_t i = 0; i < agents.size(); ++i) {
        ip::NavAgent* a = agents[i];
        a->movesPosition = true;
        if (a->destination() && (a->pathPending() || a->remainingDistance() > 0.5f)) continue;
        const int n = static_cast<int>(i);
        const ip::Vec3 here = a->transform().position();
        a->setDestination(glm::length(here - goalOf(n)) < 1 ? startOf(n) : goalOf(n));
    }
}

template <class Frame> void timeFrames(benchmark::State& state, Frame frame) {
    std::uint64_t frames = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        frame();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        wall += took.count();
        ++frames;
    }
    state.counters["sim_rate"] = double(frames) * kStep / wall;
}

void Horde(benchmark::State& state) {
    ip::app::registerAllTypes();
    auto world = openLevel();
    auto agents = agentsOf(*world);
    auto zombies = world->findObjectsOfType<ip::VESK_AI_ZombieBehaviour>();
    if (agents.size() != kZombies || zombies.size() != kZombies)
        state.SkipWithError("the horde did not load");
    timeFrames(state, [&] {
        keepWalking(agents);
        world->step(kStep);
    });
    int open = 0;
    for (auto* eyes : world->findObjectsOfType<ip::VESK_AI_Eyes>())
        open += eyes->Active && eyes->frontHits.size() == kRays;
    for (auto* z : zombies)
        if (z->SawOrHeardTarget) state.SkipWithError("a zombie noticed the soldier: its eyes closed");
    state.counters["eyes_open"] = open;
}

void RawRaysAndAgents(benchmark::State& state) {
    ip::app::registerAllTypes();
    auto world = openLevel();
    auto eyes = world->findObjectsOfType<ip::VESK_AI_Eyes>();
    switchOff<ip::VESK_AI_ZombieBehaviour>(*world);
    switchOff<ip::VESK_AI_Eyes>(*world);
    switchOff<ip::VESK_AI_VisionCone>(*world);
    switchOff<ip::VESK_AI_FootstepsSounds>(*world);
    switchOff<ip::VESK_AI_Ears>(*world);
    switchOff<ip::Animator>(*world);
    auto agents = agentsOf(*world);
    if (agents.size() != kZombies || eyes.size() != kZombies) state.SkipWithError("the horde did not load");
    std::vector<ip::RaycastHit> hits(kRays);
    timeFrames(state, [&] {
        keepWalking(agents);
        world->step(kStep);
        for (ip::VESK_AI_Eyes* e : eyes) {
            // The shipped eyes' own mask: past the triggers and the other zombies.
            const unsigned mask = ~e->exceptLayer;
            const ip::Transform& t = e->transform();
            const ip::Vec3 eye = t.position();
            for (int r = 0; r < kRays; ++r) {
                const ip::Vec3 dir =
                    ip::math::angleAxis(static_cast<float>(r - kRays / 2), t.up()) * t.forward();
                if (!ip::physics::raycast(*world, ip::Ray{eye, dir}, &hits[static_cast<std::size_t>(r)],
                                          kReach, mask))
                    hits[static_cast<std::size_t>(r)].point = eye + dir * kReach;
            }
        }
        benchmark::DoNotOptimize(hits.data());
    });
}

BENCHMARK(Horde)->Iterations(1200)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(RawRaysAndAgents)->Iterations(1200)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"50 zombies / their agents and raw ray tests alone", "Horde/iterations:1200/repeats:3/manual_time",
         "RawRaysAndAgents/iterations:1200/repeats:3/manual_time"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
