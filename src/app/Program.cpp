/*
 * Takes the program from its arguments to its exit status. runProgram parses the command line and
 * prints help, reports an error, hands over to the prefs tool, or plays one game through Run. Run
 * goes through setUp, openWindow, startGame, loop and finish in that order, since each step builds
 * on what the earlier ones left in the members: the world, the window, the pilot and the headless_
 * and piloted_ flags. A step that cannot go on returns a status, and then the loop and finish are
 * skipped.
 */
#include "app/Program.h"

#include "app/Frontend.h"
#include "app/Options.h"
#include "app/Pilot.h"
#include "app/PilotRange.h"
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
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace ip::app {

namespace {

constexpr float kHeadlessStep = 1.0f / 60.0f;
// About a sixtieth of a second, the real-time counterpart of kHeadlessStep.
constexpr auto kWindowFrame = std::chrono::microseconds(16667);

// The one thing the signal handler touches. The loop looks at it between frames, so an interrupted
// run still reaches finish and writes its files.
std::atomic<bool> interrupted{false};

extern "C" void onInterrupt(int) {
    interrupted = true;
}

// Bad options or level data: one line, exit 2.
int badInput(const std::string& line) {
    std::cerr << "ironpulse: " << printable(line) << "\n";
    return 2;
}

// Looks for the content in order: the --content folder, a folder near the executable that holds
// build.json, then the path built into the program. For an executable at /usr/bin/ironpulse the
// second candidate is /usr/bin/../share/ironpulse/content, returned as
// /usr/share/ironpulse/content.
std::string contentDirFor(const RunOptions& o, const char* argv0) {
    if (o.content) return *o.content;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    // A successful call clears `ec`, so the test below holds for whichever way the path was found.
    // With no argv0 the error stays set and the built-in path is used.
    if (ec && argv0) exe = fs::absolute(argv0, ec);
    if (!ec)
        for (const fs::path& candidate :
             {exe.parent_path() / "content", exe.parent_path() / "../share/ironpulse/content"})
            if (fs::exists(candidate / "build.json", ec)) return candidate.lexically_normal().string();
    return IRONPULSE_CONTENT_DIR;
}

// One run of the game: set-up, the window, the store and first scene, the frame loop, and what it
// writes at the end. Each step returns an exit status to stop at, or nothing to go on.
class Run {
public:
    // `bare`: the program was started without any option (`make run`).
    Run(const RunOptions& o, const char* argv0, bool bare) : o_(o), argv0_(argv0), bare_(bare) {}

    int play() {
        if (auto stop = setUp()) return *stop;
        if (auto stop = openWindow()) return *stop;
        if (auto stop = startGame()) return *stop;
        // The loop's status goes through finish, which may still raise it when the pilot did not
        // win or an output cannot be written.
        return finish(loop());
    }

private:
    std::optional<int> setUp() {
        if (o_.logLevel) {
            LogLevel level;
            Log::parseLevel(*o_.logLevel, level);
            Log::setPrintLevel(level);
        }
        registerAllTypes();
        content_ = contentDirFor(o_, argv0_);
        std::error_code ec;
        if (!std::filesystem::is_directory(content_, ec)) return badInput("no content folder at " + content_);
        if (!applySettings(world_, content_, error_)) return badInput(error_);

        // Output files are checked before the run, so a bad name costs nothing and is a bad option.
        const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
            {"--record", &o_.record},
            {"--dump", &o_.dump},
            {"--report", &o_.report},
            {"--screenshot", &o_.screenshot}};
        // A target of `-` is not checked as a file name; writeJson, for one, takes it as standard
        // output.
        for (auto [name, path] : outputs) {
            std::string why;
            if (*path && **path != "-" && !canWriteFileAt(**path, why))
                return badInput(std::string(name) + " " + printable(**path) + ": " + why);
        }
        if (o_.prefs && std::filesystem::is_directory(*o_.prefs, ec))
            return badInput("--prefs " + printable(*o_.prefs) + " is a folder; name a store file");

        // Loaded before the world's devices are touched, but handed to the input only further
        // down, once the run's options have been applied.
        std::unique_ptr<TimelineSource> timeline;
        if (o_.input) {
            auto loaded = TimelineSource::load(*o_.input, error_);
            if (!loaded) return badInput(error_);
            timeline = std::make_unique<TimelineSource>(std::move(*loaded));
        }

        if (o_.size) world_.device().setScreenSize({o_.size->first, o_.size->second});
        world_.device().setNetworkOverride(o_.network);
        AdPolicy adPolicy = AdPolicy::Ready;
        if (o_.ads) parseAdPolicy(*o_.ads, adPolicy);
        // The policy applies only to simulated ads; simulated() gives null when there are none,
        // and the option then has no effect.
        if (SimulatedAds* ads = world_.ensureService<AdsService>().simulated()) ads->setPolicy(adPolicy);
        // Without --seed each run draws a fresh seed, so a run meant to be repeated has to name
        // one.
        world_.random().seed(o_.seed.value_or(std::random_device{}()));

        // The input gets a plain pointer while Run keeps the recorder; finish takes the pointer
        // back after saving.
        if (o_.record) world_.input().setRecorder(&recorder_);
        if (timeline) world_.input().addSource(std::move(timeline));

        if (!world_.scenes().loadBuild(content_, error_)) return badInput(error_);
        // The count is known only once the build is loaded, so the option parser cannot make this
        // check. With 5 scenes, 0 to 4 are accepted.
        if (o_.scene >= world_.scenes().sceneCount())
            return badInput("--scene needs a scene number from 0 to " +
                            std::to_string(world_.scenes().sceneCount() - 1) + " (the build has " +
                            std::to_string(world_.scenes().sceneCount()) + " scenes), not " +
                            std::to_string(o_.scene));
        return std::nullopt;
    }

    // A window unless headless; headless runs open a hidden one only to take a screenshot.
    std::optional<int> openWindow() {
        // A headless run without a screenshot skips all of this and leaves frontend_ null, which
        // the loop and finish both allow for.
        if (!o_.headless || o_.screenshot) {
            FrontendOptions fo;
            fo.offscreen = o_.headless;
            if (o_.size) fo.size = {o_.size->first, o_.size->second};
            fo.touch = o_.touch;
            fo.sound = !o_.headless;
            fo.contentDir = content_;
            fo.autopilot = o_.autopilot;
            frontend_ = Frontend::open(world_, fo, error_);
            // When this second try succeeds, headless_ stays false below: the game is drawn
            // offscreen but still runs on the real clock.
            if (!frontend_ && !o_.headless && o_.screenshot) {
                // No display: the picture can still be taken offscreen.
                fo.offscreen = true;
                fo.sound = false;
                frontend_ = Frontend::open(world_, fo, error_);
            }
            // From here on a wanted screenshot implies a frontend. It also means the warnings
            // below are reached only when a visible window was asked for.
            if (!frontend_ && o_.screenshot) return badInput("--screenshot: " + error_);
            if (!frontend_ && (o_.autopilot || bare_))
                std::cerr << "ironpulse: no window (" << error_
                          << "); the pilot plays headless at a fixed step\n";
            else if (!frontend_)
                std::cerr << "ironpulse: no window (" << error_ << "); running without one in real time"
                          << (o_.frames || o_.seconds ? "" : " (Ctrl+C stops)") << "\n";
        }
        // Without a display, a plain start shows the pilot playing rather than an empty wait.
        const bool pilotHeadless = !frontend_ && !o_.headless && (o_.autopilot || bare_);
        // headless_ decides the clock: a fixed step with no sleeping, or real time. piloted_
        // decides who plays. A bare start without a display sets both; --autopilot with a window
        // sets only piloted_.
        headless_ = o_.headless || pilotHeadless;
        piloted_ = o_.autopilot || pilotHeadless;
        return std::nullopt;
    }

    // The order matters: the store and the values set on the command line come before the scene,
    // so its objects find them when they load. The pilot comes last, because RangePilot::plays
    // judges by the loaded world.
    std::optional<int> startGame() {
        // The pilot's games are not the player's: without --prefs it plays on a store of its own.
        if (piloted_ && !o_.prefs) {
            world_.setStore(KeyValueStore::openInMemory());
            std::cerr
                << "ironpulse: the pilot plays on a throwaway store (--prefs PATH keeps its progress)\n";
        } else {
            world_.setStore(KeyValueStore::open(o_.prefs.value_or(KeyValueStore::defaultPath())));
        }
        for (const auto& [key, text] : o_.setText)
            if (!world_.store().setString(key, text)) return 1;
        for (const auto& [key, number] : o_.setInt)
            if (!world_.store().setInt(key, number)) return 1;
        if (!world_.scenes().loadSceneNow(o_.scene, error_)) return badInput(error_);

        if (piloted_ && RangePilot::plays(world_)) {
            auto made = std::make_unique<RangePilot>(world_, std::cout);
            // The input takes ownership in the next step; this pointer only lets the loop ask
            // whether the pilot is finished and finish print its summary.
            rangePilot_ = made.get();
            world_.input().addSource(std::move(made));
        } else if (piloted_) {
            auto made = std::make_unique<Pilot>(world_, std::cout);
            pilot_ = made.get();
            world_.input().addSource(std::move(made));
        }
        return std::nullopt;
    }

    // Runs frames until a limit, a quit, a closed window, a finished pilot, a signal or a fatal
    // error ends it. Returns 0 except after a fatal error.
    int loop() {
        interrupted = false;
        auto previousInt = std::signal(SIGINT, onInterrupt);
        auto previousTerm = std::signal(SIGTERM, onInterrupt);
        auto last = std::chrono::steady_clock::now();
        auto nextFrame = last;
        int status = 0;
        while (!interrupted) {
            // Tested before the step, so --frames 0 plays no frame at all and --frames 100 stops
            // once the count reads 100.
            if (o_.frames && world_.time().frameCount() >= *o_.frames) break;
            // A sum of many frame steps can land a hair under the target; the small allowance
            // keeps that from costing one more frame.
            if (o_.seconds && world_.time().unscaledTime() >= *o_.seconds - 1e-9) break;
            if (world_.device().quitRequested()) break;
            // A finished pilot ends the run only when no length was given; with --frames or
            // --seconds the game goes on to that limit.
            if (((pilot_ && pilot_->finished()) || (rangePilot_ && rangePilot_->finished())) && !o_.frames &&
                !o_.seconds)
                break;
            if (frontend_) {
                frontend_->beforeFrame();
                if (frontend_->closeRequested()) break;
                // A held pass skips world_.step, so neither the frame count nor game time moves,
                // yet the quit, close and signal checks above still run on each pass.
                const bool held = frontend_->holdsGame();
                frontend_->setPaused(held);
                if (held) {
                    // Out of focus or behind a full-screen ad: the game holds still and the clock
                    // does not count the time away; the ad alone goes on, on real time.
                    auto now = std::chrono::steady_clock::now();
                    const float real = headless_ ? o_.dt.value_or(kHeadlessStep)
                                                 : std::chrono::duration<float>(now - last).count();
                    const bool ad = frontend_->adShowing();
                    frontend_->hold(real);
                    // An ad needs a smooth picture, so it keeps the window's frame pace; otherwise
                    // waking 20 times a second is enough to notice the game's return.
                    if (!headless_)
                        std::this_thread::sleep_for(ad ? kWindowFrame : std::chrono::milliseconds(50));
                    // Both clocks restart here. With an old `last` the next dt would contain the
                    // whole absence, and with an old nextFrame the loop would run without sleeping
                    // until it caught up.
                    last = nextFrame = std::chrono::steady_clock::now();
                    continue;
                }
            }
            // An explicit --dt wins even in a window; otherwise a windowed run measures the time
            // since the previous frame, and a headless one keeps this fixed step.
            float dt = kHeadlessStep;
            if (o_.dt) {
                dt = *o_.dt;
            } else if (!headless_) {
                auto now = std::chrono::steady_clock::now();
                dt = std::chrono::duration<float>(now - last).count();
                last = now;
            }
            world_.step(dt);
            if (world_.fatalError()) {
                // The status becomes 2, but the loop is left normally, so the dump and report are
                // still written and can show the state at the failure.
                status = badInput(*world_.fatalError());
                break;
            }
            if (frontend_) {
                // With a known last frame only that one is read back for the picture.
                const bool last = !o_.frames || world_.time().frameCount() >= *o_.frames;
                // Without --frames nobody knows which frame will be the last, so each one is read
                // back when a screenshot is wanted.
                frontend_->afterFrame(o_.screenshot.has_value() && last);
            }
            if (!headless_) {
                // The deadline advances by a fixed period rather than from the present moment, so
                // a slightly late frame shortens the next sleep and the average rate holds. A
                // deadline already past does not sleep.
                nextFrame += kWindowFrame;
                std::this_thread::sleep_until(nextFrame);
            }
        }
        // With the earlier handlers back, a second Ctrl+C while the files are being written acts
        // as it did before the loop.
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        return status;
    }

    // The pilot's summary, the picture, the recording, the dump and the report.
    int finish(int status) {
        if (pilot_) {
            std::cout << pilot_->summary() << std::endl;
            // A pilot that did not win gives 1, but a status already set by a fatal error is kept.
            if (status == 0 && pilot_->outcome() != Pilot::Outcome::Won) status = 1;
        }
        if (rangePilot_) {
            std::cout << rangePilot_->summary() << std::endl;
            if (status == 0 && rangePilot_->outcome() != RangePilot::Outcome::Won) status = 1;
        }
        // A failed output is reported and the rest are still tried; the status ends as 1, whatever
        // it was.
        auto failed = [&status](const std::string& line) {
            std::cerr << "ironpulse: " << line << "\n";
            status = 1;
        };
        // The picture lives in the frontend, so it has to be saved before the reset.
        if (o_.screenshot && frontend_ && !frontend_->saveLastPicture(*o_.screenshot, error_)) failed(error_);
        frontend_.reset();
        if (o_.record && !recorder_.save(*o_.record, error_)) failed(error_);
        // The dump and the report read the live world, so both must come before world_.clear().
        if (o_.dump && !writeJson(worldDump(world_), *o_.dump, error_)) failed(error_);
        if (o_.report && !writeJson(runReport(world_), *o_.report, error_)) failed(error_);
        world_.input().setRecorder(nullptr);
        world_.clear();
        return status;
    }

    // Borrowed, like argv0_: the options belong to runProgram's CommandLine, which outlives the
    // run.
    const RunOptions& o_;
    const char* argv0_;
    bool bare_;
    // Declared before the recorder and the frontend, so it is destroyed after them and the
    // frontend's reference to it stays good.
    World world_;
    std::string content_;
    std::string error_;
    InputRecorder recorder_;
    std::unique_ptr<Frontend> frontend_;
    Pilot* pilot_ = nullptr;
    RangePilot* rangePilot_ = nullptr;
    bool headless_ = true;
    bool piloted_ = false;
};

int run(const RunOptions& o, const char* argv0, bool bare) {
    Run r(o, argv0, bare);
    return r.play();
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
            // With at most the program name in argv the start counts as bare; an empty argv passes
            // a null argv0, which contentDirFor accepts.
            return run(cl.run, argc > 0 ? argv[0] : nullptr, argc <= 1);
        }
    } catch (const std::exception& e) {
        // An exception ends up at the shared return below, as status 1.
        std::cerr << "ironpulse: error: " << e.what() << "\n";
    }
    return 1;
}

} // namespace ip::app
