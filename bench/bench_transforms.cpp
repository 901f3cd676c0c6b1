// Reading world matrices: 10,000 objects in chains of depth 1 to 8; each round moves 1 % of them
// and then reads every world matrix. The baseline is the least a program could do: a plain array
// of local and world matrices, where exactly the moved objects' subtrees are worked out again.
#include "engine/core/World.h"

#include "Ratios.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

namespace {

constexpr int kObjects = 10000;
constexpr int kMoved = kObjects / 100;

// Object i sits at depth i % 8 under object i - 1 (depth 0 starts a new chain).
int depthOf(int i) {
    return i % 8;
}

// The same moved objects in both runs, spread over every depth.
std::vector<int> movedSet() {
    std::vector<int> out;
    std::uint32_t x = 12345;
    for (int k = 0; k < kMoved; ++k) {
        x = x * 1664525u + 1013904223u;
        out.push_back(static_cast<int>(x % kObjects));
    }
    return out;
}

// The reading of both runs: every world matrix copied out, as a renderer gathers them for drawing.
// (A running sum of one element per matrix would time something else: its accumulator has to live
// in memory across the call a stale transform makes, one store and reload per element.)
template <class Read> void gather(std::vector<ip::Mat4>& out, Read read) {
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = read(i);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

ip::Vec3 localOf(int i) {
    return ip::Vec3(float(i % 13), float(i % 7), float(i % 5)) * 0.1f;
}

void ReadWorldMatrices(benchmark::State& state) {
    ip::World world;
    std::vector<ip::Transform*> ts;
    for (int i = 0; i < kObjects; ++i) {
        ip::Transform* parent = depthOf(i) == 0 ? nullptr : ts.back();
        ip::Transform& t = world.createObject("t", parent).transform();
        t.setLocalPosition(localOf(i));
        t.setLocalEulerAngles(ip::Vec3(float(i % 30), float(i % 45), 0));
        ts.push_back(&t);
    }
    const auto moved = movedSet();
    std::vector<ip::Mat4> out(ts.size());
    float phase = 0;
    for (auto _ : state) {
        phase += 0.01f;
        for (int i : moved)
            ts[std::size_t(i)]->setLocalPosition(localOf(i) + ip::Vec3(phase));
        gather(out, [&](std::size_t i) { return ts[i]->localToWorld(); });
    }
}
BENCHMARK(ReadWorldMatrices)->Unit(benchmark::kMicrosecond);

void PlainMatrixArray(benchmark::State& state) {
    std::vector<ip::Mat4> local(kObjects), worldM(kObjects);
    std::vector<int> parent(kObjects);
    auto compose = [&](int i) {
        worldM[std::size_t(i)] = parent[std::size_t(i)] < 0
                                     ? local[std::size_t(i)]
                                     : worldM[std::size_t(parent[std::size_t(i)])] * local[std::size_t(i)];
    };
    auto localMatrix = [](ip::Vec3 p, int i) {
        return glm::translate(ip::Mat4(1), p) *
               glm::mat4_cast(ip::math::fromEuler(ip::Vec3(float(i % 30), float(i % 45), 0)));
    };
    for (int i = 0; i < kObjects; ++i) {
        parent[std::size_t(i)] = depthOf(i) == 0 ? -1 : i - 1;
        local[std::size_t(i)] = localMatrix(localOf(i), i);
        compose(i);
    }
    const auto moved = movedSet();
    std::vector<ip::Mat4> out(worldM.size());
    float phase = 0;
    for (auto _ : state) {
        phase += 0.01f;
        for (int i : moved) {
            local[std::size_t(i)] = localMatrix(localOf(i) + ip::Vec3(phase), i);
            // Exactly the subtree: the rest of this chain.
            for (int k = i; k < kObjects && (k == i || depthOf(k) > depthOf(i)); ++k)
                compose(k);
        }
        gather(out, [&](std::size_t i) { return worldM[i]; });
    }
}
BENCHMARK(PlainMatrixArray)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter(
        {{"world matrices after 1 % moved / plain array", "ReadWorldMatrices", "PlainMatrixArray"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
