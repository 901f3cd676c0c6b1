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

#include <chrono>
#include <cstdio>
#include <memory>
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

constexpr int kLevelScene = 6;

// The files a level load reads, as the load names them: the scene and every template it reached.
struct LevelFile {
    std::string path, shown;
};
std::vector<LevelFile> levelFiles() {
    ip::World world;
    std::string error;
    world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error);
    world.store().setString("Level", "5");
    world.scenes().loadSceneNow(kLevelScene, error);
    const std::string dir = IRONPULSE_CONTENT_DIR;
    const std::string& scene = world.scenes().scenes()[kLevelScene];
    std::vector<LevelFile> files{{dir + "/" + scene, scene}};
    for (const std::string& ref : world.scenes().templates().loaded()) {
        std::string rel = ref + (ref.ends_with(".json") ? "" : ".json");
        files.push_back({dir + "/" + rel, rel});
    }
    return files;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// The same files read and parsed by the same call the load makes, kept as the load keeps them (the
// world's template library holds the templates, its scene manager the scene it read last), and let
// go untimed. Seconds taken.
double parseLevelFiles(const std::vector<LevelFile>& files, std::vector<ip::JsonDoc>& kept) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string error;
        auto doc = ip::loadJsonDoc(files[i].path, files[i].shown, error);
        if (!doc) std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
        benchmark::DoNotOptimize(doc);
        if (doc) kept.push_back(std::move(*doc));
    }
    benchmark::ClobberMemory();
    return since(start);
}

// A level load into a fresh world, which is made and goes untimed. Seconds taken.
double loadLevelScene() {
    auto world = std::make_unique<ip::World>();
    std::string error;
    world->scenes().loadBuild(IRONPULSE_CONTENT_DIR, error);
    world->store().setString("Level", "5");
    const Clock::time_point start = Clock::now();
    if (!world->scenes().loadSceneNow(kLevelScene, error))
        std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
    const double seconds = since(start);
    world.reset();
    return seconds;
}

// Each iteration loads the level and parses its files back to back, taking turns at going first, so
// a slow spell of the shared machine falls on both sides of a pair alike; the ratio printed at the
// end is the median of the pairs' ratios. The time shown is the load's.
std::vector<double>& loadOverParse() {
    static std::vector<double> ratios;
    return ratios;
}

void LoadLevelScene(benchmark::State& state) {
    ip::app::registerAllTypes();
    const auto files = levelFiles();
    std::vector<ip::JsonDoc> kept;
    kept.reserve(files.size());
    std::vector<double> parses;
    bool loadFirst = true;
    for (auto _ : state) {
        double parse = 0, load = 0;
        if (!loadFirst) parse = parseLevelFiles(files, kept);
        load = loadLevelScene();
        if (loadFirst) parse = parseLevelFiles(files, kept);
        kept.clear();
        loadFirst = !loadFirst;
        state.SetIterationTime(load);
        parses.push_back(parse);
        if (parse > 0) loadOverParse().push_back(load / parse);
    }
    state.counters["parse_ms"] = bench::median(parses) * 1e3;
}
BENCHMARK(LoadLevelScene)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20)->Repetitions(5);

// The parse alone, for the table.
void ParseLevelFiles(benchmark::State& state) {
    ip::app::registerAllTypes();
    const auto files = levelFiles();
    std::vector<ip::JsonDoc> kept;
    kept.reserve(files.size());
    for (auto _ : state) {
        state.SetIterationTime(parseLevelFiles(files, kept));
        kept.clear();
    }
    state.counters["files"] = double(files.size());
}
BENCHMARK(ParseLevelFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"10,000 static objects / empty scene + plain loop", "StaticScene", "EmptySceneAndPlainLoop"},
        {"stress, 1,000 / 100 enemies", "Stress/1000/iterations:120/repeats:3",
         "Stress/100/iterations:120/repeats:3"},
        {"stress, 100 / 10 enemies", "Stress/100/iterations:120/repeats:3",
         "Stress/10/iterations:120/repeats:3"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!loadOverParse().empty())
        std::printf("level scene load / parsing its files: %.2fx (median of %zu pairs)\n",
                    bench::median(loadOverParse()), loadOverParse().size());
    benchmark::Shutdown();
}
