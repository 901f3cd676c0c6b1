// The level played headless, as the program plays it: the level scene with the saved level chosen,
// stepped at 1/60 s, alone and with the built-in pilot giving the input. The robot is kept stocked
// (no refill offer pauses the game, and it is never destroyed), and only frames of play are timed:
// when a round ends (the pilot won, or the level's time ran out) the level is loaded again, untimed.
// A third run plays back the input the pilot gave in a game of its own (recorded untimed first, as
// --record writes it), so the pilot against its own input played back is what the pilot itself costs.
// Each run prints its simulated seconds per wall second ("sim_rate") and per second of the thread's
// processor time ("sim_rate_cpu"); the ratios at the end compare the pilot's runs with the plain
// ones, by wall time and by processor time. On a shared machine the wall time also counts the
// moments other work held the processor, so the processor-time ratio is the steadier one; the
// repetitions run interleaved in random order (unless asked otherwise), so a drift of the machine's
// load falls on both sides alike. SpawnCopy times making one shot's copy by its template's plan
// against building it from the level data.
#include "app/Pilot.h"
#include "app/Settings.h"
#include "app/Types.h"
#include "engine/core/World.h"
#include "engine/input/Timeline.h"
#include "engine/input/VirtualInput.h"
#include "engine/scene/Loader.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"
#include "robot/Robot.h"

#include "Play.h"
#include "Ratios.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr int kLevelScene = 6;
// Frames of pause (10 s) after which the round is taken as over.
constexpr int kLongestPause = 600;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds per frame of each repetition, by (level, pilot mode).
std::map<std::pair<int, int>, std::vector<double>>& cpuPerFrame() {
    static std::map<std::pair<int, int>, std::vector<double>> runs;
    return runs;
}

// Loads the level scene afresh with `level` chosen and the game running; a handle to one of its roots tells
// when it is gone again.
ip::Handle<ip::SceneObject> startLevel(ip::World& world, int level) {
    std::string error;
    world.store().setString("Level", std::to_string(level));
    world.time().setTimeScale(1); // as the menus leave it when a level starts
    if (!world.scenes().loadSceneNow(kLevelScene, error))
        std::fprintf(stderr, "bench_level: %s\n", error.c_str());
    for (ip::SceneObject* root : world.roots())
        if (!world.keptAcrossLoads(*root)) return root;
    return {};
}

// The game's settings and scene list in `world`, with class-wide state as a fresh run finds it.
void openGame(ip::World& world) {
    ip::app::registerAllTypes();
    bench::freshGame();
    std::string error;
    if (!ip::app::applySettings(world, IRONPULSE_CONTENT_DIR, error) ||
        !world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error))
        std::fprintf(stderr, "bench_level: %s\n", error.c_str());
}

// Where a round stands: what the frames played so far have come to.
struct Round {
    ip::Handle<ip::SceneObject> scene;
    std::uint64_t rounds = 1;
};

// Steps `world` until one frame of play has run (pauses and a new round stepped through untimed),
// and gives that frame's wall and processor seconds.
void playFrame(ip::World& world, int level, Round& round, double& took, double& tookCpu) {
    for (int idle = 0;; ++idle) {
        bench::keepRobotStocked();
        const bool inPlay = world.time().timeScale() > 0;
        const auto start = std::chrono::steady_clock::now();
        const double startCpu = threadSeconds();
        world.step(kStep);
        tookCpu = threadSeconds() - startCpu;
        took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool levelOn = round.scene && world.scenes().activeSceneIndex() == kLevelScene;
        // A frame that ended the round (a scene change at its end) was not all play; a pause
        // (the pilot on a panel) is stepped through untimed.
        if (inPlay && levelOn) return;
        if (!levelOn || idle > kLongestPause) {
            round.scene = startLevel(world, level);
            ++round.rounds;
            idle = 0;
        }
    }
}

// The game opened in `world` on `level`, seeded alike for every run so the pilot's game and its
// replay start from the same state.
Round openLevel(ip::World& world, int level) {
    openGame(world);
    world.random().seed(7);
    return Round{startLevel(world, level)};
}

// What a game came to, to tell that a replay played the same game as the pilot.
std::string fingerprint(ip::World& world, const Round& round) {
    std::ostringstream out;
    out << "frame " << world.time().frameCount() << ", round " << round.rounds << ", enemies "
        << ip::J3::enemys.size();
    for (ip::J3* robot : world.findObjectsOfType<ip::J3>()) {
        const ip::Vec3 p = robot->transform().position();
        out << ", robot at " << p.x << " " << p.y << " " << p.z;
    }
    return out.str();
}

// The pilot's input over `frames` frames of play, recorded as the program's --record writes it,
// and what that game came to.
std::string recordPilot(int level, std::uint64_t frames, std::string& cameTo) {
    ip::World world;
    Round round = openLevel(world, level);
    std::ostringstream pilotLines;
    ip::InputRecorder recorder;
    world.input().setRecorder(&recorder);
    world.input().addSource(std::make_unique<ip::app::Pilot>(world, pilotLines));
    world.step(kStep);
    double took = 0, tookCpu = 0;
    for (std::uint64_t i = 0; i < frames; ++i)
        playFrame(world, level, round, took, tookCpu);
    cameTo = fingerprint(world, round);
    world.input().setRecorder(nullptr);
    return recorder.text();
}

// pilot: 0 nobody plays (the robot stands, the enemies come), 1 the pilot plays, 2 the pilot's
// recorded input is played back without the pilot: the same game as 1, so 1 against 2 is what the
// pilot itself costs, and 1 against 0 what its fight costs on top.
void PlayLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    std::string expected, error;
    const std::string recorded =
        mode == 2 ? recordPilot(level, static_cast<std::uint64_t>(state.max_iterations), expected) : "";
    ip::World world;
    Round round = openLevel(world, level);
    std::ostringstream pilotLines;
    if (mode == 1) world.input().addSource(std::make_unique<ip::app::Pilot>(world, pilotLines));
    if (mode == 2) {
        auto timeline = ip::TimelineSource::parse(recorded, "pilot's input", error);
        if (!timeline) {
            state.SkipWithError(error.c_str());
            return;
        }
        world.input().addSource(std::make_unique<ip::TimelineSource>(std::move(*timeline)));
    }
    world.step(kStep);
    std::uint64_t frames = 0;
    double played = 0, playedCpu = 0;
    for (auto _ : state) {
        double took = 0, tookCpu = 0;
        playFrame(world, level, round, took, tookCpu);
        state.SetIterationTime(took);
        played += took;
        playedCpu += tookCpu;
        ++frames;
    }
    if (mode == 2 && fingerprint(world, round) != expected) {
        const std::string why =
            "the replay went another way than the pilot's game: " + fingerprint(world, round) + " against " +
            expected;
        state.SkipWithError(why.c_str());
        return;
    }
    state.counters["sim_rate"] = double(frames) * kStep / played;
    state.counters["sim_rate_cpu"] = double(frames) * kStep / playedCpu;
    state.counters["rounds"] = double(round.rounds);
    if (frames) cpuPerFrame()[{level, mode}].push_back(playedCpu / double(frames));
}
BENCHMARK(PlayLevel)
    ->ArgNames({"level", "pilot"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({1, 2})
    ->Args({5, 2})
    ->Iterations(6000)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// One copy of a shot template, made amid a loaded level and taken out again (untimed): as the world
// makes it, following the plan the first copy left, against a loader building every copy from the
// parsed level data, as every copy was made before plans.
void SpawnCopy(benchmark::State& state) {
    static const char* const kTemplates[] = {"templates/level/playerBullet", "templates/enemies/bullet"};
    const std::string ref = kTemplates[state.range(0)];
    const bool planned = state.range(1) != 0;
    ip::World world;
    openGame(world);
    startLevel(world, 5);
    world.step(kStep);
    ip::Loader loader(world, world.scenes().templates());
    loader.setPlanning(planned);
    const ip::Vec3 at(0, 2, 0);
    const ip::Quat facing(1, 0, 0, 0);
    std::string error;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ip::SceneObject* copy = loader.instantiate(ref, &at, &facing, nullptr, error);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        if (!copy) {
            state.SkipWithError(error.c_str());
            break;
        }
        world.destroyImmediate(*copy);
    }
}
BENCHMARK(SpawnCopy)
    ->ArgNames({"template", "planned"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(3000)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args = bench::interleaved(argc, argv);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bench::RatioReporter reporter({
        {"level 1, with the pilot / without",
         "PlayLevel/level:1/pilot:1/iterations:6000/repeats:3/manual_time",
         "PlayLevel/level:1/pilot:0/iterations:6000/repeats:3/manual_time"},
        {"level 5, with the pilot / without",
         "PlayLevel/level:5/pilot:1/iterations:6000/repeats:3/manual_time",
         "PlayLevel/level:5/pilot:0/iterations:6000/repeats:3/manual_time"},
        {"level 1, with the pilot / its input played back",
         "PlayLevel/level:1/pilot:1/iterations:6000/repeats:3/manual_time",
         "PlayLevel/level:1/pilot:2/iterations:6000/repeats:3/manual_time"},
        {"level 5, with the pilot / its input played back",
         "PlayLevel/level:5/pilot:1/iterations:6000/repeats:3/manual_time",
         "PlayLevel/level:5/pilot:2/iterations:6000/repeats:3/manual_time"},
        {"player's shot, copy by plan / from level data",
         "SpawnCopy/template:0/planned:1/iterations:3000/repeats:3/manual_time",
         "SpawnCopy/template:0/planned:0/iterations:3000/repeats:3/manual_time"},
        {"enemy's shot, copy by plan / from level data",
         "SpawnCopy/template:1/planned:1/iterations:3000/repeats:3/manual_time",
         "SpawnCopy/template:1/planned:0/iterations:3000/repeats:3/manual_time"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int level : {1, 5}) {
        const double with = bench::median(cpuPerFrame()[{level, 1}]),
                     without = bench::median(cpuPerFrame()[{level, 0}]),
                     replayed = bench::median(cpuPerFrame()[{level, 2}]);
        if (with > 0 && without > 0)
            std::printf("level %d, with the pilot / without, by processor time: %.2fx\n", level,
                        with / without);
        if (with > 0 && replayed > 0)
            std::printf("level %d, with the pilot / its input played back, by processor time: %.2fx\n", level,
                        with / replayed);
    }
    benchmark::Shutdown();
}
