#include "app/Program.h"

#include "app/Frontend.h"
#include "app/Options.h"
#include "app/Pilot.h"
#include "app/Prefs.h"
#include "app/Report.h"
#include "app/Settings.h"
#include "app/Types.h"

#include "engine/core/Log.h"
#include "engine/core/TextFile.h"
#include "engine/core/World.h"
#include "engine/input/Timeline.h"
#include "engine/input/VirtualInput.h"
#include "engine/platform/Ads.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

namespace ip::app {

namespace {

constexpr float kHeadlessStep = 1.0f / 60.0f;
constexpr auto kWindowFrame = std::chrono::microseconds(16667);

std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// Bad options or level data: one line, exit 2.
int badInput(const std::string& line) {
    std::cerr << "ironpulse: " << printable(line) << "\n";
    return 2;
}

std::string contentDirFor(const RunOptions& o, const char* argv0) {
    if (o.content) return *o.content;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    if (!ec)
        for (const fs::path& candidate :
             {exe.parent_path() / "content", exe.parent_path() / "../share/ironpulse/content"})
            if (fs::exists(candidate / "build.json", ec)) return candidate.lexically_normal().string();
    return IRONPULSE_CONTENT_DIR;
}

// `bare`: the program was started without any option (`make run`).
int run(const RunOptions& o, const char* argv0, bool bare) {
    if (o.logLevel) {
        LogLevel level;
        Log::parseLevel(*o.logLevel, level);
        Log::setPrintLevel(level);
    }
    registerAllTypes();

    World world;
    const std::string content = contentDirFor(o, argv0);
    std::error_code ec;
    if (!std::filesystem::is_directory(content, ec)) return badInput("no content folder at " + content);

    std::string error;
    if (!applySettings(world, content, error)) return badInput(error);

    // Output files are checked before the run, so a bad name costs nothing and is a bad option.
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--record", &o.record},
        {"--dump", &o.dump},
        {"--report", &o.report},
        {"--screenshot", &o.screenshot}};
    for (auto [name, path] : outputs) {
        std::string why;
        if (*path && **path != "-" && !canWriteFileAt(**path, why))
            return badInput(std::string(name) + " " + printable(**path) + ": " + why);
    }
    if (o.prefs && std::filesystem::is_directory(*o.prefs, ec))
        return badInput("--prefs " + printable(*o.prefs) + " is a folder; name a store file");

    std::unique_ptr<TimelineSource> timeline;
    if (o.input) {
        auto loaded = TimelineSource::load(*o.input, error);
        if (!loaded) return badInput(error);
        timeline = std::make_unique<TimelineSource>(std::move(*loaded));
    }

    if (o.size) world.device().setScreenSize({o.size->first, o.size->second});
    world.device().setNetworkOverride(o.network);
    AdPolicy adPolicy = AdPolicy::Ready;
    if (o.ads) parseAdPolicy(*o.ads, adPolicy);
    if (SimulatedAds* ads = world.ensureService<AdsService>().simulated()) ads->setPolicy(adPolicy);
    world.random().seed(o.seed.value_or(std::random_device{}()));

    InputRecorder recorder;
    if (o.record) world.input().setRecorder(&recorder);
    if (timeline) world.input().addSource(std::move(timeline));

    if (!world.scenes().loadBuild(content, error)) return badInput(error);
    if (o.scene >= world.scenes().sceneCount())
        return badInput("--scene needs a scene number from 0 to " +
                        std::to_string(world.scenes().sceneCount() - 1) + " (the build has " +
                        std::to_string(world.scenes().sceneCount()) + " scenes), not " +
                        std::to_string(o.scene));

    // A window unless headless; headless runs open a hidden one only to take a screenshot.
    std::unique_ptr<Frontend> frontend;
    if (!o.headless || o.screenshot) {
        FrontendOptions fo;
        fo.offscreen = o.headless;
        if (o.size) fo.size = {o.size->first, o.size->second};
        fo.touch = o.touch;
        fo.sound = !o.headless;
        fo.contentDir = content;
        fo.autopilot = o.autopilot;
        frontend = Frontend::open(world, fo, error);
        if (!frontend && !o.headless && o.screenshot) {
            // No display: the picture can still be taken offscreen.
            fo.offscreen = true;
            fo.sound = false;
            frontend = Frontend::open(world, fo, error);
        }
        if (!frontend && o.screenshot) return badInput("--screenshot: " + error);
        if (!frontend && (o.autopilot || bare))
            std::cerr << "ironpulse: no window (" << error << "); the pilot plays headless at a fixed step\n";
        else if (!frontend)
            std::cerr << "ironpulse: no window (" << error << "); running without one in real time"
                      << (o.frames || o.seconds ? "" : " (Ctrl+C stops)") << "\n";
    }
    // Without a display, a plain start shows the pilot playing rather than an empty wait.
    const bool pilotHeadless = !frontend && !o.headless && (o.autopilot || bare);
    const bool headless = o.headless || pilotHeadless;
    const bool piloted = o.autopilot || pilotHeadless;

    // The pilot's games are not the player's: without --prefs it plays on a store of its own.
    if (piloted && !o.prefs) {
        world.setStore(KeyValueStore::openInMemory());
        std::cerr << "ironpulse: the pilot plays on a throwaway store (--prefs PATH keeps its progress)\n";
    } else {
        world.setStore(KeyValueStore::open(o.prefs.value_or(KeyValueStore::defaultPath())));
    }
    for (const auto& [key, text] : o.setText)
        if (!world.store().setString(key, text)) return 1;
    for (const auto& [key, number] : o.setInt)
        if (!world.store().setInt(key, number)) return 1;
    if (!world.scenes().loadSceneNow(o.scene, error)) return badInput(error);

    Pilot* pilot = nullptr;
    if (piloted) {
        auto made = std::make_unique<Pilot>(world, std::cout);
        pilot = made.get();
        world.input().addSource(std::move(made));
    }

    interrupted = false;
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    auto last = std::chrono::steady_clock::now();
    auto nextFrame = last;
    int status = 0;
    while (!interrupted) {
        if (o.frames && world.time().frameCount() >= *o.frames) break;
        if (o.seconds && world.time().unscaledTime() >= *o.seconds - 1e-9) break;
        if (world.device().quitRequested()) break;
        if (pilot && pilot->finished() && !o.frames && !o.seconds) break;
        if (frontend) {
            frontend->beforeFrame();
            if (frontend->closeRequested()) break;
            const bool held = frontend->holdsGame();
            frontend->setPaused(held);
            if (held) {
                // Out of focus or behind a full-screen ad: the game holds still and the clock does
                // not count the time away; the ad alone goes on, on real time.
                auto now = std::chrono::steady_clock::now();
                const float real = headless ? o.dt.value_or(kHeadlessStep)
                                            : std::chrono::duration<float>(now - last).count();
                const bool ad = frontend->adShowing();
                frontend->hold(real);
                if (!headless) std::this_thread::sleep_for(ad ? kWindowFrame : std::chrono::milliseconds(50));
                last = nextFrame = std::chrono::steady_clock::now();
                continue;
            }
        }
        float dt = kHeadlessStep;
        if (o.dt) {
            dt = *o.dt;
        } else if (!headless) {
            auto now = std::chrono::steady_clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        world.step(dt);
        if (world.fatalError()) {
            status = badInput(*world.fatalError());
            break;
        }
        if (frontend) frontend->afterFrame(o.screenshot.has_value());
        if (!headless) {
            nextFrame += kWindowFrame;
            std::this_thread::sleep_until(nextFrame);
        }
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);

    if (pilot) {
        std::cout << pilot->summary() << std::endl;
        if (status == 0 && pilot->outcome() != Pilot::Outcome::Won) status = 1;
    }
    if (o.screenshot && frontend && !frontend->saveLastPicture(*o.screenshot, error)) {
        std::cerr << "ironpulse: " << error << "\n";
        status = 1;
    }
    frontend.reset();
    if (o.record && !recorder.save(*o.record, error)) {
        std::cerr << "ironpulse: " << error << "\n";
        status = 1;
    }
    if (o.dump && !writeJson(worldDump(world), *o.dump, error)) {
        std::cerr << "ironpulse: " << error << "\n";
        status = 1;
    }
    if (o.report && !writeJson(runReport(world), *o.report, error)) {
        std::cerr << "ironpulse: " << error << "\n";
        status = 1;
    }
    world.input().setRecorder(nullptr);
    world.clear();
    return status;
}

} // namespace

int runProgram(int argc, char** argv) {
    try {
        CommandLine cl = parseCommandLine(argc, argv);
        switch (cl.outcome) {
        case CommandLine::Outcome::Help:
            std::cout << cl.message;
            return 0;
        case CommandLine::Outcome::Error:
            std::cerr << "ironpulse: " << cl.message << "\n" << cl.usage << "\n";
            return 2;
        case CommandLine::Outcome::Prefs:
            return runPrefs(cl.prefs, std::cout, std::cerr);
        case CommandLine::Outcome::Run:
            return run(cl.run, argc > 0 ? argv[0] : nullptr, argc <= 1);
        }
    } catch (const std::exception& e) {
        std::cerr << "ironpulse: error: " << e.what() << "\n";
    }
    return 1;
}

} // namespace ip::app
