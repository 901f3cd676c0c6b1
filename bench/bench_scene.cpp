// What a frame and a load cost as scenes grow, each against a baseline run in the same program:
// - a scene of 10,000 static objects (renderer, collider, a behaviour with an empty onFrame) with
//   nothing moving, against a frame of an empty scene plus a plain loop of 10,000 virtual calls:
//   the fixed per-object cost of the frame driver and the services;
// - a stress arena of 1, 10 and 100 copies of the fifth mission's enemy group (10, 100 and 1,000
//   enemies) around the robot: how the frame cost grows with the number of enemies;
// - loading the level scene against reading and parsing the same files with the same JSON reader.
#include "app/Types.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Fields.h"
#include "engine/scene/JsonDoc.h"
#include "engine/scene/Loader.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "robot/Robot.h"

#include "Play.h"
#include "Ratios.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "support/MissionArena.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;

class Idle : public ip::Behaviour {
    IP_COMPONENT(Idle)
public:
    std::uint64_t ticks = 0;
    void onFrame() override { ++ticks; }
};
void Idle::describe(ip::Fields<Idle>&) {}

constexpr int kStatic = 10000;

std::string cameraText() {
    return R"({"name": "Eye", "tag": "MainCamera", "transform": {"position": [0, 20, -120]},
               "components": [{"type": "Camera", "far": 400}]})";
}

void StaticScene(benchmark::State& state) {
    ip::app::registerAllTypes();
    ip::World world;
    std::string error;
    world.scenes().loadText("[" + cameraText() + "]", "static.json", error);
    for (int i = 0; i < kStatic; ++i) {
        ip::SceneObject& o = world.createObject("Static");
        o.transform().setLocalPosition(ip::Vec3(float(i % 100) * 2 - 100, 0, float(i / 100) * 2));
        o.addComponent<ip::MeshRenderer>().mesh = ip::Mesh::box();
        o.addComponent<ip::BoxCollider>();
        o.addComponent<Idle>();
    }
    for (int i = 0; i < 3; ++i)
        world.step(kStep); // starts, the first sync and visibility pass
    for (auto _ : state)
        world.step(kStep);
}
BENCHMARK(StaticScene)->Unit(benchmark::kMicrosecond);

void EmptySceneAndPlainLoop(benchmark::State& state) {
    ip::app::registerAllTypes();
    ip::World world;
    std::string error;
    world.scenes().loadText("[" + cameraText() + "]", "empty.json", error);
    ip::World holder; // the behaviours live elsewhere, so the empty scene stays empty
    std::vector<ip::Behaviour*> behaviours;
    for (int i = 0; i < kStatic; ++i)
        behaviours.push_back(&holder.createObject("b").addComponent<Idle>());
    world.step(kStep);
    for (auto _ : state) {
        world.step(kStep);
        for (ip::Behaviour* b : behaviours)
            b->onFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EmptySceneAndPlainLoop)->Unit(benchmark::kMicrosecond);

// Every size plays the same stretch of the fight (frames 31 to 150 of a fresh game, the robot kept
// stocked), so the sizes differ by the number of enemies alone.
void Stress(benchmark::State& state) {
    ip::app::registerAllTypes();
    bench::freshGame();
    const int copies = static_cast<int>(state.range(0)) / 10;
    const std::size_t heapBefore = mallinfo2().uordblks;
    ip::World world;
    world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
    world.store().setString("Level", "5");
    std::string error;
    if (!world.scenes().loadText(ip::test::missionArena(5, copies), "stress.json", error))
        std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
    for (int i = 0; i < 31; ++i) {
        bench::keepRobotStocked();
        world.step(kStep);
    }
    for (auto _ : state) {
        bench::keepRobotStocked();
        world.step(kStep);
    }
    // What one enemy costs in memory and in objects, which should not grow with their number.
    const double enemies = double(state.range(0));
    state.counters["objects/enemy"] = double(world.allObjects().size()) / enemies;
    state.counters["heapKB/enemy"] = double(mallinfo2().uordblks - heapBefore) / 1024.0 / enemies;
}
BENCHMARK(Stress)->Arg(10)->Arg(100)->Arg(1000)->Iterations(120)->Repetitions(3)->Unit(
    benchmark::kMicrosecond);

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

constexpr int kLevelScene = 6;

void LoadLevelScene(benchmark::State& state) {
    ip::app::registerAllTypes();
    for (auto _ : state) {
        state.PauseTiming();
        auto world = std::make_unique<ip::World>();
        std::string error;
        world->scenes().loadBuild(IRONPULSE_CONTENT_DIR, error);
        world->store().setString("Level", "5");
        state.ResumeTiming();
        if (!world->scenes().loadSceneNow(kLevelScene, error))
            std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadLevelScene)->Unit(benchmark::kMillisecond);

// The files a level load reads: the scene and every template it reached.
std::vector<std::string> levelFiles() {
    ip::World world;
    std::string error;
    world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error);
    world.scenes().loadSceneNow(kLevelScene, error);
    const std::string dir = IRONPULSE_CONTENT_DIR;
    std::vector<std::string> files{dir + "/" + world.scenes().scenes()[kLevelScene]};
    for (const std::string& ref : world.scenes().templates().loaded())
        files.push_back(dir + "/" + ref + (ref.ends_with(".json") ? "" : ".json"));
    return files;
}

void ParseLevelFiles(benchmark::State& state) {
    ip::app::registerAllTypes();
    const auto files = levelFiles();
    for (auto _ : state)
        for (const std::string& f : files) {
            std::string error;
            auto doc = ip::parseJsonDoc(readFile(f), f, error);
            if (!doc) std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
            benchmark::DoNotOptimize(doc);
        }
    state.counters["files"] = double(files.size());
}
BENCHMARK(ParseLevelFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"10,000 static objects / empty scene + plain loop", "StaticScene", "EmptySceneAndPlainLoop"},
        {"stress, 1,000 / 100 enemies", "Stress/1000/iterations:120/repeats:3",
         "Stress/100/iterations:120/repeats:3"},
        {"stress, 100 / 10 enemies", "Stress/100/iterations:120/repeats:3",
         "Stress/10/iterations:120/repeats:3"},
        {"level scene load / parsing its files", "LoadLevelScene", "ParseLevelFiles"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
