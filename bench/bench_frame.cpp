// The frame driver's own cost: one frame over 10,000 trivial behaviours, against a plain loop of
// virtual calls over the same behaviours. The ratio printed at the end is the driver's overhead
// factor (hook scheduling, start/routine/invoke phases, the GUI passes' skipped hooks).
#include "engine/core/World.h"
#include "engine/scene/Fields.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

class Ticker : public ip::Behaviour {
    IP_COMPONENT(Ticker)
public:
    std::uint64_t ticks = 0;
    void onFrame() override { ++ticks; }
};
void Ticker::describe(ip::Fields<Ticker>&) {}

constexpr int kBehaviours = 10000;

struct Scene {
    ip::World world;
    std::vector<ip::Behaviour*> behaviours;
    Scene() {
        for (int i = 0; i < kBehaviours; ++i)
            behaviours.push_back(&world.createObject("t").addComponent<Ticker>());
        world.step(1.0f / 60.0f); // starts run once, as in a running game
    }
};

void FrameDriver(benchmark::State& state) {
    Scene scene;
    for (auto _ : state)
        scene.world.step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(FrameDriver)->Unit(benchmark::kMicrosecond);

void PlainVirtualLoop(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        for (ip::Behaviour* b : scene.behaviours)
            b->onFrame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBehaviours);
}
BENCHMARK(PlainVirtualLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({{"frame driver / plain virtual loop", "FrameDriver", "PlainVirtualLoop"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
