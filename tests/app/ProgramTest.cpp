// The `ironpulse` program as a user runs it: the real binary, the real content, exit statuses.
#include "support/WorldFixture.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Log.h"
#include "engine/store/KeyValueStore.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Json = nlohmann::json;

namespace {

// What one finished run left behind. The status is the exit code after a normal exit and 128 plus
// the signal number after a death by signal, so a SIGKILL shows as 137.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string and no
// error, so a caller that expects text notices through its own checks.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts the real binary as a child process and collects its exit status and output. GoogleTest
// builds a new fixture for each test, so scratch files are not shared between tests. Runs inside
// one test do share the scratch folder, including the stdout and stderr files, so finish one run
// before starting the next.
class ProgramTest : public ::testing::Test {
protected:
    ip::test::ContentDir scratch; // store files, dumps, timelines
    bool asNobody = false;        // run the program as a user who owns none of the files

    std::string file(const std::string& name) const { return scratch.path() + "/" + name; }

    // Starts the program against the small demo content in tests/data unless the arguments name other
    // content; finish() waits for it.
    pid_t start(std::vector<std::string> args) const {
        // The default content goes at the end, which keeps the caller's own arguments in place.
        // The emptiness check must come before args[0] is read. A prefs run works on a store alone
        // and gets no content option.
        if (std::find(args.begin(), args.end(), "--content") == args.end() &&
            (args.empty() || args[0] != "prefs"))
            args.insert(args.end(), {"--content", IRONPULSE_TEST_DATA "/demo"});
        // finish() builds the same two names to read the output back, so change them in both
        // places together.
        const std::string outFile = file("stdout"), errFile = file("stderr");
        // From here the child works on its own copy of args and of the environment, so the changes
        // below do not reach the test process.
        pid_t pid = fork();
        if (pid == 0) {
            // Truncating drops the output of an earlier run in the same test. Both files are
            // opened before the user is switched below, because the descriptors stay writable
            // after the rights to the folder are gone.
            int o = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // Descriptors 1 and 2 survive execv, so whatever the program prints lands in the two
            // files.
            dup2(o, 1);
            dup2(e, 2);
            // Never touch the developer's own saved progress.
            setenv("XDG_DATA_HOME", (scratch.path() + "/xdg").c_str(), 1);
            // No display and no sound card, as in CI, whatever the developer's machine has.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Root may write any file; a user without rights shows what a read-only store does.
            if (asNobody && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            // execv takes pointers to non-const char but does not change the strings, hence the
            // cast. The first entry is the program's own name by convention.
            std::vector<char*> argv{const_cast<char*>(IRONPULSE_BINARY)};
            for (auto& a : args)
                argv.push_back(a.data());
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            execv(IRONPULSE_BINARY, argv.data());
            // Reached only when execv failed. _exit skips the exit handlers and the unflushed
            // stdio buffers copied from the test process, which exit would run and print a second
            // time. 127 is the shell's status for a command that could not be run.
            _exit(127);
        }
        return pid;
    }
    // Waits for a child from start() and gathers its outcome. Call it once per pid, since waiting
    // also releases the process entry.
    Outcome finish(pid_t pid) const {
        const std::string outFile = file("stdout"), errFile = file("stderr");
        int raw = 0;
        // Blocks until the child has ended, so both output files are complete when they are read
        // on the next line.
        waitpid(pid, &raw, 0);
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), slurp(outFile), slurp(errFile)};
    }
    // One complete run: start, wait, collect. Tests that must act while the program is running
    // call start() and finish() themselves.
    Outcome run(std::vector<std::string> args) const { return finish(start(std::move(args))); }
    // Runs the prefs tool on the test's own store. prefs({"get", "Score"}) becomes "prefs --prefs
    // <scratch>/store.sqlite3 get Score"; with "prefs" in first place, start() adds no content
    // option.
    Outcome prefs(std::vector<std::string> args) const {
        args.insert(args.begin(), {"prefs", "--prefs", file("store.sqlite3")});
        return run(std::move(args));
    }
};

TEST_F(ProgramTest, HeadlessRunPrintsTheReport) {
    Outcome r = run({"--headless", "--scene", "0", "--frames", "120", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    // "--report -" sends the report to stdout. The parser throws on extra text, so this also
    // checks that nothing else is printed there.
    Json report = Json::parse(r.out);
    EXPECT_EQ(report["frames"], 120);
    EXPECT_GT(report["residentKilobytes"].get<long long>(), 1000) << "the soak judges memory by it";
    EXPECT_EQ(report["scene"], 0);
    // 120 frames in 2.0 seconds means a default step of 1/60 second. The tolerance absorbs the
    // rounding of 120 additions.
    EXPECT_NEAR(report["gameTime"].get<double>(), 2.0, 1e-4);
    EXPECT_NEAR(report["unscaledTime"].get<double>(), 2.0, 1e-4);
    EXPECT_EQ(report["timeScale"], 1.0);
    EXPECT_EQ(report["quitRequested"], false);
    EXPECT_TRUE(report.contains("gameState"));
    EXPECT_THAT(report["log"].dump(), HasSubstr("scene loaded: scenes/demo.json"));
}

TEST_F(ProgramTest, SecondsCountUnscaledTimeAndDtFixesTheStep) {
    // One second at 0.1 per frame is 10 frames. Ten additions of 0.1 in double arithmetic end just
    // below 1, so a bare comparison of such a sum would run an eleventh frame; the exact count
    // below rules that out.
    Outcome r = run({"--headless", "--seconds", "1", "--dt", "0.1", "--report", file("report.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    Json report = Json::parse(slurp(file("report.json")));
    EXPECT_EQ(report["frames"], 10);
}

TEST_F(ProgramTest, DumpListsEveryObjectWithPerCopyReferences) {
    Outcome r = run({"--headless", "--frames", "200", "--dump", file("dump.json")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text = slurp(file("dump.json"));
    EXPECT_EQ(text.find("-0.0"), std::string::npos) << "a zero is written as 0, whatever its sign";
    Json dump = Json::parse(text);
    EXPECT_EQ(dump["frame"], 200);
    EXPECT_EQ(dump["scene"], 0);
    // Indexing by path frees the checks from the order in which the dump lists its objects.
    std::map<std::string, Json> byPath;
    for (auto& o : dump["objects"])
        byPath[o["path"]] = o;
    // Must be an assertion before the lookup below: operator[] would quietly insert a null entry
    // for a missing path.
    ASSERT_TRUE(byPath.count("/Spare"));
    EXPECT_EQ(byPath["/Spare"]["activeInHierarchy"], false);
    // Each template copy's spinner turns its own marker.
    auto follower = [&](const std::string& path) {
        // Looks at the first component of the object, so the spinner has to stay first in the demo
        // template. at() throws on an unknown path instead of inserting it.
        return byPath.at(path)["components"][0]["fields"]["follower"];
    };
    // The first copy keeps the plain name and the second gets the suffix [1]. Each follower must
    // lie under its own copy; a reference shared between copies would show the same path twice.
    EXPECT_EQ(follower("/Turntables/Turntable"), "/Turntables/Turntable/Marker");
    EXPECT_EQ(follower("/Turntables/Turntable[1]"), "/Turntables/Turntable[1]/Marker");
    // World placement: the marker sits one unit above its copy at x = 3.
    auto pos = byPath.at("/Turntables/Turntable[1]/Marker")["position"];
    EXPECT_NEAR(pos[0].get<double>(), 3.0, 1e-4);
    EXPECT_NEAR(pos[1].get<double>(), 1.0, 1e-4);
    // 0.5 has an exact binary form, so the scale can be compared without a tolerance.
    EXPECT_EQ(byPath.at("/Turntables/Turntable[1]/Marker")["scale"], Json({0.5, 0.5, 0.5}));
}

TEST_F(ProgramTest, PrefsReadAndWriteTheStore) {
    // set-int stores an integer while set stores text, even when the value looks like a number:
    // Score is listed as int 5 below, Level as text 3.
    EXPECT_EQ(prefs({"set-int", "Score", "5"}).status, 0);
    EXPECT_EQ(prefs({"get", "Score"}).out, "5\n");
    EXPECT_EQ(prefs({"set", "Name", "Ada Lovelace"}).status, 0);
    EXPECT_EQ(prefs({"set", "Level", "3"}).status, 0);
    // Keys were written as Score, Name, Level and come back in alphabetical order, one per line
    // with tabs between key, type and value.
    EXPECT_EQ(prefs({"list"}).out, "Level\ttext\t3\nName\ttext\tAda Lovelace\nScore\tint\t5\n");
    // A missing key prints an empty line, not an error text.
    EXPECT_EQ(prefs({"get", "Missing"}).out, "\n");
    EXPECT_EQ(prefs({"reset"}).status, 0);
    EXPECT_EQ(prefs({"list"}).out, "");
}

// A store the player may read but not write: progress is shown and played with, changes are refused
// by the prefs tool and kept in memory by the game, which says so once.
TEST_F(ProgramTest, ReadOnlyStoreIsReadButNotWritten) {
    // The store must be filled while it can still be written, before the permissions change below.
    ASSERT_EQ(prefs({"set-int", "Score", "120"}).status, 0);
    ASSERT_EQ(prefs({"set", "Level", "3"}).status, 0);
    // Two ways to be read-only are set up: a file without write permission, and a writable file in
    // a folder that does not allow new files.
    std::filesystem::create_directories(file("ro"));
    std::filesystem::copy_file(file("store.sqlite3"), file("ro/store.sqlite3"));
    namespace fs = std::filesystem;
    // After the switch of user the program is neither owner nor group of this folder, so the
    // others need read and enter rights to reach the stores at all.
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(file("store.sqlite3"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(file("ro"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // The file itself may be written by anyone, but SQLite keeps its journal beside the database,
    // and the folder refuses to let it create one.
    fs::permissions(file("ro/store.sqlite3"), fs::perms::all);
    // Set only now because start() reads it for the runs that follow. It matters when the tests
    // run as root; for an ordinary user the permission bits above already withhold the writing.
    asNobody = true;
    for (const std::string& store : {file("store.sqlite3"), file("ro/store.sqlite3")}) {
        SCOPED_TRACE(store);
        Outcome r = run({"prefs", "--prefs", store, "list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Level\ttext\t3\nScore\tint\t120\n");
        r = run({"prefs", "--prefs", store, "set", "Level", "4"});
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, HasSubstr("cannot be written; nothing was changed"));
        // The game itself, unlike the prefs tool, accepts the change and runs to the end with
        // status 0.
        r = run({"--headless", "--frames", "2", "--prefs", store, "--set", "Level=5"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::size_t said = 0;
        // Counts the occurrences by searching on from one character past the last hit. One notice
        // is right; none would hide the loss and more would be noise.
        for (auto at = r.err.find("will not be saved"); at != std::string::npos;
             at = r.err.find("will not be saved", at + 1))
            ++said;
        EXPECT_EQ(said, 1u) << r.err;
        // Still the 3 from the beginning: neither the refused 4 nor the game's 5 reached the file.
        EXPECT_EQ(run({"prefs", "--prefs", store, "get", "Level"}).out, "3\n");
    }
}

// The game killed at random moments while it plays and saves: every time, the store opens as it was
// left, without being moved aside. IRONPULSE_GAME_KILLS sets the number of kills (`make stress`).
TEST_F(ProgramTest, KillingTheGameWhileItSavesLeavesAGoodStore) {
    // Unset, zero, negative or non-numeric values fall back to 5 kills, since atoi gives 0 for
    // text without a leading number.
    const char* asked = std::getenv("IRONPULSE_GAME_KILLS");
    const int kills = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 5;
    // A fixed seed keeps the sequence of random draws the same from run to run; the delays still
    // scale with the measured time.
    std::mt19937 random(20261224);
    // How long a whole pilot run takes with this build on this machine (a fresh store: from the
    // splash to a win); the kills fall inside such a run.
    const auto began = std::chrono::steady_clock::now();
    // The timing run uses a store of its own, so store.sqlite3 does not exist yet in the first
    // round. It must end in a win, or the measured time would not describe a whole run.
    ASSERT_EQ(finish(start({"--headless", "--autopilot", "--dt", "0.05", "--prefs", file("timing.sqlite3"),
                            "--content", IRONPULSE_CONTENT_DIR}))
                  .status,
              0);
    const long whole =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began)
            .count();
    // Delays run from 5% to 90% of a whole run: at 2 seconds, from 0.1 to 1.8 seconds. This leaves
    // room for start-up before the kill and keeps it ahead of the expected end.
    std::uniform_int_distribution<long> delayUs(whole / 20, whole * 9 / 10);
    int killedWhilePlaying = 0;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        // Every round uses the same store, so a game starts from whatever the previous kill left
        // behind.
        const pid_t pid = start({"--headless", "--autopilot", "--dt", "0.05", "--prefs",
                                 file("store.sqlite3"), "--content", IRONPULSE_CONTENT_DIR});
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        // SIGKILL cannot be caught, so the program gets no chance to close its store. If it has
        // already ended, the signal does nothing: its pid stays reserved until finish() waits for
        // it.
        kill(pid, SIGKILL);
        // A run that ended by itself before the signal shows its own exit status and is not
        // counted.
        if (finish(pid).status == 128 + SIGKILL) ++killedWhilePlaying;
        // Clears this test process's log, so the lines checked below can only come from opening
        // the store here.
        ip::Log::clear();
        auto store = ip::KeyValueStore::open(file("store.sqlite3"));
        EXPECT_FALSE(store->inMemory());
        // The message is evaluated only on failure, when there is a first line to show; front() on
        // an empty list would be undefined.
        EXPECT_TRUE(ip::Log::lines().empty()) << ip::Log::lines().front().text;
        for (const auto& e : std::filesystem::directory_iterator(scratch.path()))
            ASSERT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
    }
    // Without one real kill during play, the rounds above would have proved nothing.
    EXPECT_GT(killedWhilePlaying, 0);
    std::printf("the game was killed %d times while playing; the store opened cleanly every time\n",
                killedWhilePlaying);
}

// `prefs list` only looks: a damaged store is reported and left for the game to deal with.
TEST_F(ProgramTest, ListingADamagedStoreLeavesItAlone) {
    ASSERT_EQ(prefs({"set-int", "Score", "120"}).status, 0);
    {
        // Opening for both reading and writing keeps the existing contents; writing alone would
        // empty the file. The inner block closes the stream, so the damage is on disk before the
        // file is read again.
        std::fstream f(file("store.sqlite3"), std::ios::in | std::ios::out | std::ios::binary);
        // Overwrites bytes 4096 to 8191. The database header at the start of the file stays whole,
        // so the file still looks like an SQLite store and the damage lies further in.
        f.seekp(4096);
        f << std::string(4096, '\x5a');
    }
    const std::string before = slurp(file("store.sqlite3"));
    Outcome r = prefs({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("is damaged"));
    EXPECT_THAT(r.err, HasSubstr("the file was left as it is"));
    // One line in all: both phrases above belong to the same message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents of both
    // files.
    EXPECT_TRUE(slurp(file("store.sqlite3")) == before);
    for (const auto& e : std::filesystem::directory_iterator(scratch.path()))
        EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
}

TEST_F(ProgramTest, SetOptionsWriteTheStoreBeforeTheRun) {
    // The two options give different types: --set writes text and --set-int an integer, which may
    // be negative. The listing after the run shows that both reached the file.
    Outcome r = run({"--headless", "--frames", "1", "--prefs", file("store.sqlite3"), "--set", "Vehicle1=yes",
                     "--set-int", "Level=-4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(prefs({"list"}).out, "Level\tint\t-4\nVehicle1\ttext\tyes\n");
}

// The pilot tells its way and sums up; a run it has not won exits 1.
TEST_F(ProgramTest, AutopilotReportsItsRunAndItsOutcome) {
    // 30 frames are too few to win, so the pilot stops with the outcome "timeout" and the status
    // is 1 although nothing went wrong in the program.
    Outcome r = run({"--headless", "--frames", "30", "--autopilot"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("not available")));
    EXPECT_THAT(r.out, StartsWith("scene 0: scenes/demo.json\n"));
    EXPECT_THAT(r.out, HasSubstr("pilot: outcome timeout, level 0, score 0, frames 30\n"));
}

// The pilot's games stay out of the player's saved progress unless a store is named for them.
TEST_F(ProgramTest, ThePilotPlaysOnAThrowawayStoreUnlessOneIsNamed) {
    // Where the program keeps its store by default, since start() points XDG_DATA_HOME into the
    // scratch folder. Keep this path in step with the program: a check for absence also passes for
    // a wrong path.
    const std::string player = scratch.path() + "/xdg/ironpulse/store.sqlite3";
    Outcome r = run({"--headless", "--frames", "30", "--autopilot", "--set", "Level=4"});
    EXPECT_THAT(r.err, HasSubstr("throwaway store"));
    EXPECT_FALSE(std::filesystem::exists(player)) << "the player's store was written";

    // With a store named, the pilot uses it, and the value set on the command line can be read
    // back afterwards.
    r = run({"--headless", "--frames", "30", "--autopilot", "--prefs", file("store.sqlite3"), "--set",
             "Level=4"});
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("throwaway")));
    EXPECT_EQ(prefs({"get", "Level"}).out, "4\n");
}

// Without a display the pilot plays the real game headless at the fixed step and the run ends
// with its win.
TEST_F(ProgramTest, WithoutADisplayTheAutopilotPlaysHeadlessUntilItWins) {
    // Neither --headless nor a frame limit is given. start() has removed the display variables, so
    // the program must choose headless play by itself, and the run ends when the pilot does.
    Outcome r = run({"--autopilot", "--content", IRONPULSE_CONTENT_DIR, "--prefs", file("store.sqlite3")});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_THAT(r.err, HasSubstr("no window"));
    EXPECT_THAT(r.err, HasSubstr("the pilot plays headless at a fixed step"));
    EXPECT_THAT(r.out, HasSubstr("scene 6: scenes/level.json"));
    EXPECT_THAT(r.out, HasSubstr("destroyed "));
    EXPECT_THAT(r.out, HasSubstr("pilot: outcome won, level 1, score "));
    // The win has to be saved too: the next level's key is in the store after the program has
    // ended.
    EXPECT_EQ(prefs({"get", "Level2"}).out, "unlocked\n");
}

// A scene of our own: a red box filling the middle of the view, in front of a green sky.
TEST_F(ProgramTest, HeadlessScreenshotWritesTheLastFrame) {
    // Naming this folder with --content below keeps start() from adding the demo content.
    scratch.write("content/build.json", R"({"scenes": ["scenes/box.json"]})");
    scratch.write("content/scenes/box.json", R"([
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"name": "Sky", "components": [{"type": "RenderSettings", "skyMaterial": {"color": [0, 1, 0, 1]}}]},
      {"name": "Box", "transform": {"position": [0, 0, 3]},
       "components": [{"type": "MeshRenderer", "mesh": "box", "material": {"color": [1, 0, 0, 1]}}]}])");
    Outcome r = run({"--headless", "--frames", "3", "--size", "200x100", "--content", file("content"),
                     "--screenshot", file("shot.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0, channels = 0;
    // The last argument asks for three bytes per pixel whatever the file holds, and at() below
    // relies on that.
    unsigned char* png = stbi_load(file("shot.png").c_str(), &w, &h, &channels, 3);
    // Stops the test here when there is no picture, before at() reads through a null pointer.
    ASSERT_TRUE(png) << "no PNG written";
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // Gives the red, green and blue of one pixel. Rows follow each other from the top, so (100,
    // 50) in a picture 200 wide starts at byte (50 * 200 + 100) * 3 = 30300.
    auto at = [&](int x, int y) {
        return std::vector<int>(png + (y * w + x) * 3, png + (y * w + x) * 3 + 3);
    };
    EXPECT_EQ(at(100, 50), (std::vector<int>{255, 0, 0})) << "an unlit scene draws its colours as they are";
    // Close to the corner the box no longer covers the view and the sky shows.
    EXPECT_EQ(at(2, 2), (std::vector<int>{0, 255, 0}));
    // at() reads from this buffer, so it must not be called after this line.
    stbi_image_free(png);

    // The folder "none" does not exist, so the picture could not be written at the end.
    r = run(
        {"--headless", "--frames", "1", "--content", file("content"), "--screenshot", file("none/shot.png")});
    EXPECT_EQ(r.status, 2) << "a place no picture can be written is a bad option, found before the run";
    EXPECT_THAT(r.err, HasSubstr("none/shot.png"));
}

// The navigation range with and without the debug view (scene 1 turns it on, as F4 does in a
// window): the view lays the mesh over the floor in green and draws the agents' paths in yellow.
TEST_F(ProgramTest, TheNavigationDebugViewDrawsTheMeshAndThePaths) {
    // The range's scenes over the real content (its rag doll is the game's own template).
    ip::test::ContentDir range;
    range.copyFrom(IRONPULSE_CONTENT_DIR);
    range.copyFrom(IRONPULSE_TEST_DATA "/navtest");
    // Runs one scene, takes its last frame and returns how many pixels are green and how many
    // yellow. If no picture can be loaded, both counts stay 0 and the checks below report it.
    auto shoot = [&](const char* scene, const std::string& png) {
        Outcome r = run({"--headless", "--frames", "20", "--size", "320x180", "--scene", scene, "--content",
                         range.path(), "--screenshot", file(png)});
        EXPECT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0, channels = 0;
        unsigned char* px = stbi_load(file(png).c_str(), &w, &h, &channels, 3);
        std::pair<int, int> counts{0, 0};
        for (int i = 0; px && i < w * h; ++i) {
            int red = px[i * 3], green = px[i * 3 + 1], blue = px[i * 3 + 2];
            // Green must lead both other channels by more than 40, so greys and white do not
            // count, nor does a yellow such as (200, 180, 50), which the next line counts.
            if (green > red + 40 && green > blue + 40) ++counts.first;
            if (red > 180 && green > 150 && blue < 90) ++counts.second;
        }
        stbi_image_free(px);
        return counts;
    };
    auto [plainGreen, plainYellow] = shoot("0", "plain.png");
    auto [meshGreen, pathYellow] = shoot("1", "debug.png");
    EXPECT_EQ(plainGreen, 0) << "the plain range has no green";
    // A fifth of the picture: 11520 of its 57600 pixels.
    EXPECT_GT(meshGreen, 320 * 180 / 5) << "the mesh covers the floor";
    // Compared with the plain picture because that one may hold yellow pixels of its own.
    EXPECT_GT(pathYellow, plainYellow + 20) << "the paths are drawn";
}

TEST_F(ProgramTest, WithoutADisplayTheRunGoesOnWithoutAWindow) {
    // No --headless here: the program looks for a display, finds none, says so and still runs both
    // frames.
    Outcome r = run({"--frames", "2", "--dt", "0.01", "--report", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("no window"));
    EXPECT_EQ(Json::parse(r.out)["frames"], 2);
}

TEST_F(ProgramTest, AdsPolicyIsTakenSilently) {
    // The four accepted policies. The case BadAds further down covers a word outside this list.
    for (const char* policy : {"ready", "none", "skip", "fail"}) {
        Outcome r = run({"--headless", "--frames", "1", "--ads", policy});
        EXPECT_EQ(r.status, 0) << policy << ": " << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("--ads"))) << policy;
    }
}

TEST_F(ProgramTest, InputTimelineIsFedAndRecorded) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the program reads it.
    std::ofstream(file("in.jsonl")) << "{\"frame\": 2, \"key\": \"W\", \"down\": true}\n"
                                       "{\"frame\": 4, \"key\": \"W\", \"down\": false}\n";
    Outcome r =
        run({"--headless", "--frames", "6", "--input", file("in.jsonl"), "--record", file("out.jsonl")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string recorded = slurp(file("out.jsonl"));
    // The input has a space after each colon and the recording has none, so these strings match
    // the recorder's own form of the events.
    EXPECT_THAT(recorded, HasSubstr("\"frame\":2"));
    EXPECT_THAT(recorded, HasSubstr("\"key\":\"W\""));
    // A recording replays as a timeline.
    Outcome replay = run({"--headless", "--frames", "6", "--input", file("out.jsonl")});
    EXPECT_EQ(replay.status, 0) << replay.err;
}

// One row of the table below: the command line, optional content files and the text the error must
// contain. With scene and settings both null, the run uses the demo content or whatever its
// arguments name.
struct BadInput {
    const char* name;
    std::vector<std::string> args;
    const char* scene;    // written as scenes/a.json of a scratch content folder, when set
    const char* settings; // written as settings.json there, when set
    const char* expected; // part of the one error line
};

// GoogleTest finds this through the namespace of BadInput and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) {
    *os << c.name;
}

// A name of 300 letters exceeds the usual limit of 255 bytes for a file name. The table stores
// only its c_str(), so the string must live as long as the cases do.
const std::string kLongTemplateScene = "[{\"template\": \"templates/" + std::string(300, 'x') + "\"}]";

class ProgramBadInput : public ProgramTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ProgramBadInput, OneClearLineAndExitTwo) {
    const BadInput& c = GetParam();
    std::vector<std::string> args = c.args;
    for (auto& a : args)
        if (a == "$DIR") a = scratch.path();
    // Either text is enough to build a complete content folder with one scene. A case with
    // settings alone gets the empty scene "[]", so the error can only come from its settings.
    if (c.scene || c.settings) {
        scratch.write("build.json", R"({"scenes": ["scenes/a.json"]})");
        scratch.write("scenes/a.json", c.scene ? c.scene : "[]");
        if (c.settings) scratch.write("settings.json", c.settings);
        args.insert(args.end(), {"--content", scratch.path()});
    }
    Outcome r = run(args);
    // Status 2 stands for bad input, unlike the 1 of a pilot that has not won or a refused store
    // change.
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, StartsWith("ironpulse: "));
    EXPECT_THAT(r.err, HasSubstr(c.expected));
    EXPECT_EQ(r.out, "");
    // Only the usage lines may follow the error.
    std::string first = r.err.substr(0, r.err.find('\n'));
    // The expected text must be in the first line itself, not just somewhere in the usage lines
    // after it.
    EXPECT_THAT(first, HasSubstr(c.expected));
    const bool usage = r.err.find("\nusage: ") != std::string::npos;
    // One line for the error, or four when three usage lines follow. The exact count also catches
    // a line break copied from the input into the message, as FieldNameWithANewline tries.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), usage ? 4 : 1) << r.err;
}

// Each row gives name, arguments, scene, settings and expected text. Many values sit just past a
// limit: 18446744073709551616 is 2^64, 4294967296 is 2^32, and a step of 0.5 exceeds 0.333333.
// SceneOutOfRange quotes "0 to 0" because the demo content has one scene, so adding a scene there
// changes that message. Names become part of the test names through the last argument, so they
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramBadInput,
    ::testing::Values(
        BadInput{"MalformedScene",
                 {"--headless", "--frames", "1"},
                 "[\n  {\"name\": \"A\",,}\n]",
                 nullptr,
                 "scenes/a.json:2:"},
        BadInput{"UnknownType",
                 {"--headless", "--frames", "1"},
                 "[{\"name\": \"A\", \"components\": [{\"type\": \"Nope\"}]}]",
                 nullptr,
                 "/A"},
        BadInput{"BadSettings",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"input\": {\"axes\": 3}}",
                 "settings.json:1:"},
        BadInput{"BadBindingNamesItsLine",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"input\": {\"axes\": {\n  \"Mouse X\": {\"mouse\": \"x\", \"sensitivity\": \"high\"}}}}",
                 "settings.json:2:3: input binding \"Mouse X\": \"sensitivity\" must be a number"},
        // Mouse look: the bad value's own line, and what would do.
        BadInput{"LookSensitivityZero",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\n  \"mouseLook\": {\n    \"sensitivity\": 0\n  }\n}",
                 "settings.json:3:5: mouse look \"sensitivity\" must be a number from 0.05 to 10"},
        BadInput{"LookSensitivityText",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"mouseLook\": {\"sensitivity\": \"fast\"}}",
                 "must be a number from 0.05 to 10"},
        BadInput{"LookInvertNotABool",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"mouseLook\": {\n  \"invertY\": 1}}",
                 "settings.json:2:3: mouse look \"invertY\" must be true or false"},
        BadInput{"LookUnknownSetting",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"mouseLook\": {\"speed\": 2}}",
                 "unknown mouse look setting \"speed\""},
        BadInput{"LookNotAnObject",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"mouseLook\": true}",
                 "settings.json:1:"},
        BadInput{"UnknownOption", {"--fly"}, nullptr, nullptr, "--fly"},
        BadInput{"FramesAndSeconds",
                 {"--frames", "1", "--seconds", "1"},
                 nullptr,
                 nullptr,
                 "--frames and --seconds cannot be used together"},
        BadInput{"SceneOutOfRange",
                 {"--headless", "--scene", "7"},
                 nullptr,
                 nullptr,
                 "--scene needs a scene number from 0 to 0 (the build has 1 scenes), not 7"},
        BadInput{"SceneNotANumber", {"--scene", "two"}, nullptr, nullptr, "--scene needs a whole number"},
        BadInput{"FramesNegative",
                 {"--frames", "-3"},
                 nullptr,
                 nullptr,
                 "--frames needs a whole number of at least 1, not \"-3\""},
        BadInput{"FramesWithoutAValue",
                 {"--headless", "--frames"},
                 nullptr,
                 nullptr,
                 "--frames needs a whole number of at least 1"},
        BadInput{"FramesFollowedByAnOption",
                 {"--frames", "--headless"},
                 nullptr,
                 nullptr,
                 "--frames needs a whole number of at least 1"},
        BadInput{
            "FramesZero", {"--frames", "0"}, nullptr, nullptr, "--frames needs a whole number of at least 1"},
        BadInput{"FramesBeyond64Bits",
                 {"--frames", "18446744073709551616"},
                 nullptr,
                 nullptr,
                 "--frames 18446744073709551616 is too large"},
        BadInput{
            "FramesWithLetters", {"--frames", "12abc"}, nullptr, nullptr, "--frames needs a whole number"},
        BadInput{"SeedBeyond32Bits",
                 {"--seed", "4294967296"},
                 nullptr,
                 nullptr,
                 "--seed 4294967296 is too large: at most 4294967295"},
        BadInput{"SecondsNotANumber",
                 {"--seconds", "nan"},
                 nullptr,
                 nullptr,
                 "--seconds needs a number of seconds of 0 or more, not \"nan\""},
        BadInput{
            "SecondsNegative", {"--seconds", "-1"}, nullptr, nullptr, "--seconds needs a number of seconds"},
        BadInput{"DtNotANumber",
                 {"--dt", "nan"},
                 nullptr,
                 nullptr,
                 "--dt needs a number of seconds above 0 and at most 0.333333"},
        BadInput{"DtInfinite", {"--dt", "inf"}, nullptr, nullptr, "--dt needs a number of seconds above 0"},
        BadInput{"DtZero", {"--dt", "0"}, nullptr, nullptr, "--dt needs a number of seconds above 0"},
        BadInput{"DtAboveTheLongestStep",
                 {"--dt", "0.5"},
                 nullptr,
                 nullptr,
                 "--dt needs a number of seconds above 0"},
        BadInput{"LogLevelUnknown", {"--log-level", "loud"}, nullptr, nullptr, "--log-level needs one of"},
        BadInput{"TimelineIsAFolder",
                 {"--headless", "--input", "$DIR"},
                 nullptr,
                 nullptr,
                 "is a folder, not a file"},
        BadInput{"DumpIntoAMissingFolder",
                 {"--headless", "--frames", "1", "--dump", "$DIR/none/d.json"},
                 nullptr,
                 nullptr,
                 "--dump"},
        BadInput{"ReportIsAFolder",
                 {"--headless", "--frames", "1", "--report", "$DIR"},
                 nullptr,
                 nullptr,
                 "--report"},
        BadInput{"RecordIsAFolder",
                 {"--headless", "--frames", "1", "--record", "$DIR"},
                 nullptr,
                 nullptr,
                 "is a folder, not a file"},
        BadInput{"PrefsIsAFolder",
                 {"--headless", "--frames", "1", "--prefs", "$DIR"},
                 nullptr,
                 nullptr,
                 "is a folder; name a store file"},
        BadInput{"FieldNameWithANewline",
                 {"--headless", "--frames", "1"},
                 "[{\"name\": \"A\", \"components\": [{\"type\": \"Camera\", \"ne\\nar\": 1}]}]",
                 nullptr,
                 "unknown field \"ne\\nar\""},
        BadInput{"TemplateNameLongerThanAFileName",
                 {"--headless", "--frames", "1"},
                 kLongTemplateScene.c_str(),
                 nullptr,
                 "too long"},
        BadInput{"CameraNearPlaneAtTheEye",
                 {"--headless", "--frames", "1"},
                 "[{\"name\": \"Eye\", \"components\": [{\"type\": \"Camera\", \"near\": 0}]}]",
                 nullptr,
                 "\"near\" must be above 0"},
        BadInput{"BadSetInt", {"--set-int", "Level=three"}, nullptr, nullptr, "--set-int"},
        BadInput{"BadSize", {"--size", "wide"}, nullptr, nullptr, "--size"},
        BadInput{"BadNetwork", {"--network", "maybe"}, nullptr, nullptr, "--network"},
        BadInput{"BadAds", {"--ads", "sometimes"}, nullptr, nullptr, "--ads"},
        BadInput{"BadAdSettings",
                 {"--headless", "--frames", "1"},
                 nullptr,
                 "{\"ads\": {\"bottomUnit\": 3}}",
                 "settings.json:1:"},
        BadInput{
            "MissingTimeline", {"--headless", "--input", "$DIR/none.jsonl"}, nullptr, nullptr, "none.jsonl"},
        BadInput{"MissingContent", {"--headless", "--content", "$DIR/nothing"}, nullptr, nullptr, "nothing"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
