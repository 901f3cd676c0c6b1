// Drawing one frame at 1280x720 in the hidden offscreen window: a level of 500 lit objects (boxes,
// spheres and cylinders under a sun and four point lights), 200 particles and a full interface
// canvas (panels, bars with fills, labels, buttons), against the cheapest frame the window can
// show: a clear and a read-back of the same size. Each side ends with the read-back so both wait
// for the GPU to finish. Besides the time, each side reports its draw calls per frame and the
// processor time of the whole process per frame (`cpu_ms_all_threads`): a software GL driver draws
// on threads of its own, and on a busy machine that total says more about the work than the time.
#include "app/Types.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/sdl/Window.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderService.h"
#include "engine/render/gl/GlCommon.h"
#include "engine/render/gl/GlRenderBackend.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/UiService.h"
#include "engine/ui/gl/GlUiBackend.h"

#include "Ratios.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

void reportCpu(benchmark::State& state, double cpuBefore) {
    state.counters["cpu_ms_all_threads"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}

constexpr int kWidth = 1280, kHeight = 720;

ip::Window& window() {
    static std::unique_ptr<ip::Window> w = [] {
        std::string error;
        auto opened =
            ip::Window::open({.title = "bench", .size = {kWidth, kHeight}, .offscreen = true}, error);
        if (!opened) std::fprintf(stderr, "bench_draw: %s\n", error.c_str());
        return opened;
    }();
    return *w;
}

std::string levelText() {
    std::string s = R"([{"name": "Main Camera", "tag": "MainCamera",
        "transform": {"position": [0, 14, -30], "euler": [22, 0, 0]},
        "components": [{"type": "Camera", "fieldOfView": 60, "far": 200}]},
      {"name": "Sky", "components": [{"type": "RenderSettings", "skyMaterial": {"color": [0.4, 0.55, 0.8, 1]}}]},
      {"name": "Sun", "transform": {"euler": [50, 30, 0]}, "components": [{"type": "Light"}]})";
    for (int i = 0; i < 4; ++i)
        s +=
            R"(,{"name": "Lamp", "transform": {"position": [)" + std::to_string(-15 + i * 10) +
            R"(, 3, 5]}, "components": [{"type": "Light", "kind": "point", "range": 12, "color": [1, 0.8, 0.5, 1]}]})";
    const char* meshes[] = {"box", "sphere", "cylinder"};
    for (int i = 0; i < 500; ++i) {
        const int x = i % 25, z = i / 25;
        s += R"(,{"name": "Crate", "transform": {"position": [)" + std::to_string(-24 + x * 2) + ", 0.5, " +
             std::to_string(z * 2) + R"(]}, "components": [{"type": "MeshRenderer", "mesh": ")" +
             meshes[i % 3] + R"(", "material": {"color": [)" + std::to_string(0.3 + (i % 7) * 0.1) +
             ", 0.5, " + std::to_string(0.9 - (i % 5) * 0.15) + ", 1]}}]}";
    }
    s += R"(,{"name": "Sparks", "transform": {"position": [0, 2, 10]}, "components": [{"type": "Particles",
        "emissionRate": 0, "maxParticles": 200, "lifetime": 1000, "startSpeed": 3, "spread": 180,
        "startSize": 0.3, "playOnCreate": false, "material": {"color": [1, 0.7, 0.2, 0.8]}}]})";
    // The interface: a heads-up bar across the top, a panel of buttons and labels, health bars.
    s += R"(,{"name": "UI", "components": [{"type": "Canvas"}], "children": [)";
    for (int i = 0; i < 40; ++i) {
        const int col = i % 8, row = i / 8;
        if (i) s += ",";
        s +=
            R"({"name": "Cell", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
            "pivot": [0, 0], "position": [)" +
            std::to_string(20 + col * 155) + ", " + std::to_string(20 + row * 130) +
            R"(], "size": [145, 120]}, {"type": "Image", "color": [0.1, 0.1, 0.15, 0.6]}], "children": [
              {"name": "Bar", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
               "pivot": [0, 0], "position": [8, 8], "size": [129, 16]},
               {"type": "Image", "filled": true, "fillMethod": ")" +
            std::string(i % 2 ? "horizontal" : "radial360") +
            R"(", "fillAmount": 0.6, "color": [0.2, 0.9, 0.3, 1]}]},
              {"name": "Label", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
               "pivot": [0, 0], "position": [8, 30], "size": [129, 80]},
               {"type": "Text", "text": "Missiles 12\nBullets 300", "fontSize": 18}]},
              {"name": "Press", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
               "pivot": [0, 0], "position": [90, 90], "size": [45, 24]}, {"type": "Image"}, {"type": "Button"}]}]})";
    }
    s += "]}]";
    return s;
}

struct DrawnLevel {
    ip::World world;
    DrawnLevel() {
        world.device().setScreenSize({kWidth, kHeight});
        world.ensureService<ip::RenderService>().setBackend(
            std::make_unique<ip::GlRenderBackend>(IRONPULSE_CONTENT_DIR));
        world.ensureService<ip::UiService>().setBackend(
            std::make_unique<ip::GlUiBackend>(world, IRONPULSE_CONTENT_DIR));
        std::string error;
        if (!world.scenes().loadText(levelText(), "bench.json", error))
            std::fprintf(stderr, "bench_draw: %s\n", error.c_str());
        world.step(1.0f / 60);
        world.find("Sparks")->getComponent<ip::Particles>()->emit(200);
    }
};

void DrawLevel(benchmark::State& state) {
    window().makeCurrent();
    DrawnLevel level;
    ip::PixelImage pixels;
    const std::uint64_t drawsBefore = ip::gl::drawCalls();
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        level.world.step(1.0f / 60);
        window().readPixels(pixels);
        benchmark::DoNotOptimize(pixels.rgba.data());
    }
    reportCpu(state, cpuBefore);
    state.counters["draw_calls"] = double(ip::gl::drawCalls() - drawsBefore) / double(state.iterations());
    state.counters["particles"] =
        double(level.world.find("Sparks")->getComponent<ip::Particles>()->particleCount());
}

void ClearAndReadBack(benchmark::State& state) {
    window().makeCurrent();
    ip::PixelImage pixels;
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(0.4f, 0.55f, 0.8f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        window().readPixels(pixels);
        benchmark::DoNotOptimize(pixels.rgba.data());
    }
    reportCpu(state, cpuBefore);
}

BENCHMARK(DrawLevel)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ClearAndReadBack)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    ip::app::registerAllTypes();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({{"full level frame / clear and read-back", "DrawLevel/min_time:2.000",
                                    "ClearAndReadBack/min_time:2.000"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
