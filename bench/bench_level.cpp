// The level played headless, as the program plays it: the level scene with the saved level chosen,
// stepped at 1/60 s, alone and with the built-in pilot giving the input. The robot's refill offers
// are switched off (an offer pauses the game), so every frame measured is a frame of play. Each
// run prints its simulated seconds per wall second ("sim_rate"); the ratios at the end compare the
// pilot's runs with the plain ones.
#include "app/Pilot.h"
#include "app/Settings.h"
#include "app/Types.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "robot/Robot.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kLevelScene = 6;

void PlayLevel(benchmark::State& state) {
    ip::app::registerAllTypes();
    const int level = static_cast<int>(state.range(0));
    const bool piloted = state.range(1) != 0;
    ip::World world;
    std::string error;
    if (!ip::app::applySettings(world, IRONPULSE_CONTENT_DIR, error) ||
        !world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error))
        std::fprintf(stderr, "bench_level: %s\n", error.c_str());
    world.store().setString("Level", std::to_string(level));
    world.random().seed(7);
    if (!world.scenes().loadSceneNow(kLevelScene, error))
        std::fprintf(stderr, "bench_level: %s\n", error.c_str());
    std::ostringstream pilotLines;
    if (piloted) world.input().addSource(std::make_unique<ip::app::Pilot>(world, pilotLines));
    world.step(kStep);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        ip::J3::h = ip::J3::b = ip::J3::m = false; // a refill offer would pause the game
        world.step(kStep);
        ++frames;
    }
    state.counters["sim_rate"] = benchmark::Counter(double(frames) * kStep, benchmark::Counter::kIsRate);
}
BENCHMARK(PlayLevel)
    ->ArgNames({"level", "pilot"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Iterations(6000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"level 1, with the pilot / without", "PlayLevel/level:1/pilot:1/iterations:6000",
         "PlayLevel/level:1/pilot:0/iterations:6000"},
        {"level 5, with the pilot / without", "PlayLevel/level:5/pilot:1/iterations:6000",
         "PlayLevel/level:5/pilot:0/iterations:6000"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
