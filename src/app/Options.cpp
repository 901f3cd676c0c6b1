#include "app/Options.h"

#include "engine/core/Log.h"

#include <CLI/CLI.hpp>

#include <charconv>

namespace ip::app {

namespace {

constexpr const char* kUsage =
    "usage: ironpulse [--headless] [--scene N] [--frames N | --seconds S] [options]\n"
    "       ironpulse prefs [--prefs PATH] list | get KEY | set KEY TEXT | "
    "set-int KEY N | reset\n"
    "       ironpulse --help for every option";

} // namespace

std::optional<std::int32_t> parseInt32(const std::string& text) {
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = parseInt32(text.substr(0, x));
    auto h = parseInt32(text.substr(x + 1));
    if (!w || !h || *w <= 0 || *h <= 0 || *w > 16384 || *h > 16384) return std::nullopt;
    return std::pair{*w, *h};
}

std::optional<std::pair<std::string, std::string>> parseAssignment(const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    return std::pair{text.substr(0, eq), text.substr(eq + 1)};
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine out;
    out.usage = kUsage;
    RunOptions& r = out.run;

    CLI::App app{"Ironpulse: pilot a combat robot against drones and turrets.", "ironpulse"};
    app.set_help_flag("-h,--help", "Show every option and exit");

    app.add_flag("--headless", r.headless, "Run without a window (the default frame step is 1/60 s)");
    app.add_option("--scene", r.scene, "Build index of the first scene")->check(CLI::NonNegativeNumber);
    auto* frames = app.add_option("--frames", r.frames, "Stop after N frames")->check(CLI::NonNegativeNumber);
    auto* seconds = app.add_option("--seconds", r.seconds, "Stop after S seconds of unscaled time")
                        ->check(CLI::NonNegativeNumber);
    frames->excludes(seconds);
    app.add_option("--dt", r.dt, "Fixed frame step in seconds")->check(CLI::Range(1e-4, 1.0));
    app.add_option("--seed", r.seed, "Seed of the random numbers");
    app.add_option("--prefs", r.prefs, "Saved-progress store file");

    std::vector<std::string> sets, setInts;
    app.add_option("--set", sets, "Write KEY=TEXT into the store before the first frame")
        ->type_name("KEY=TEXT");
    app.add_option("--set-int", setInts, "Write KEY=N into the store before the first frame")
        ->type_name("KEY=N");
    app.add_flag("--autopilot", r.autopilot, "Let the built-in pilot play");
    app.add_option("--input", r.input, "Feed an input timeline (JSON lines)");
    app.add_option("--record", r.record, "Record the run's input as a timeline");
    std::string network;
    app.add_option("--network", network, "Pretend the network is reachable or not")
        ->check(CLI::IsMember({"on", "off"}));
    app.add_option("--ads", r.ads, "How the simulated ad services behave (default ready)")
        ->check(CLI::IsMember({"ready", "none", "skip", "fail"}));
    std::string size;
    app.add_option("--size", size, "Screen size")->type_name("WxH");
    app.add_flag("--touch", r.touch, "Show the on-screen touch controls");
    app.add_option("--content", r.content, "Level data folder (default: the installed content/)");
    app.add_option("--dump", r.dump, "Write every object and its fields at the end");
    app.add_option("--report", r.report, "Write a run report at the end (- for standard output)");
    app.add_option("--screenshot", r.screenshot, "Write the last frame as a PNG");
    app.add_option("--log-level", r.logLevel, "debug, info, warning, error or off")
        ->check(
            [](const std::string& v) {
                LogLevel l;
                return Log::parseLevel(v, l) ? std::string() : "unknown log level " + v;
            },
            "LEVEL");

    auto* prefsCmd = app.add_subcommand("prefs", "Read or change the saved-progress store");
    prefsCmd->add_option("--prefs", out.prefs.prefs, "Store file");
    prefsCmd->require_subcommand(1);
    auto* list = prefsCmd->add_subcommand("list", "Every key, its type and value");
    auto* get = prefsCmd->add_subcommand("get", "The value of KEY");
    get->add_option("KEY", out.prefs.key)->required();
    auto* set = prefsCmd->add_subcommand("set", "Store TEXT under KEY");
    set->add_option("KEY", out.prefs.key)->required();
    set->add_option("TEXT", out.prefs.text)->required();
    auto* setInt = prefsCmd->add_subcommand("set-int", "Store the integer N under KEY");
    std::string number;
    setInt->add_option("KEY", out.prefs.key)->required();
    setInt->add_option("N", number)->required();
    auto* reset = prefsCmd->add_subcommand("reset", "Delete every key");

    auto fail = [&](std::string message) {
        out.outcome = CommandLine::Outcome::Error;
        out.message = std::move(message);
        return out;
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out.outcome = CommandLine::Outcome::Help;
        out.message = app.help();
        return out;
    } catch (const CLI::CallForAllHelp&) {
        out.outcome = CommandLine::Outcome::Help;
        out.message = app.help();
        return out;
    } catch (const CLI::ParseError& e) {
        return fail(e.what());
    }

    if (prefsCmd->parsed()) {
        out.outcome = CommandLine::Outcome::Prefs;
        if (!out.prefs.prefs) out.prefs.prefs = r.prefs;
        using A = PrefsCommand::Action;
        if (list->parsed()) out.prefs.action = A::List;
        if (get->parsed()) out.prefs.action = A::Get;
        if (set->parsed()) out.prefs.action = A::Set;
        if (reset->parsed()) out.prefs.action = A::Reset;
        if (setInt->parsed()) {
            out.prefs.action = A::SetInt;
            auto n = parseInt32(number);
            if (!n) return fail("set-int: N must be a 32-bit integer, got \"" + number + "\"");
            out.prefs.number = *n;
        }
        return out;
    }

    for (const auto& s : sets) {
        auto kv = parseAssignment(s);
        if (!kv) return fail("--set: expected KEY=TEXT, got \"" + s + "\"");
        r.setText.push_back(*kv);
    }
    for (const auto& s : setInts) {
        auto kv = parseAssignment(s);
        auto n = kv ? parseInt32(kv->second) : std::nullopt;
        if (!n) return fail("--set-int: expected KEY=N with a 32-bit integer N, got \"" + s + "\"");
        r.setInt.emplace_back(kv->first, *n);
    }
    if (!network.empty()) r.network = network == "on";
    if (!size.empty()) {
        r.size = parseSize(size);
        if (!r.size) return fail("--size: expected WxH such as 1280x720, got \"" + size + "\"");
    }
    return out;
}

} // namespace ip::app
