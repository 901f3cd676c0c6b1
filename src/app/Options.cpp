/*
 * Turns the command line into a CommandLine that describes a run, a help text, a prefs command or
 * an error with one message. Most option values reach CLI11 as plain text and are checked
 * afterwards by the small parsers at the top. parseCommandLine looks for options without a value,
 * lets CLI11 parse, settles the prefs subcommand if there is one, and otherwise checks the run
 * options and copies them into the result. The first failed check ends the work, so a caller must
 * look at the outcome before using other fields.
 */
#include "app/Options.h"

#include "engine/core/Log.h"
#include "engine/core/TextFile.h"
#include "engine/core/Time.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace ip::app {

namespace {

constexpr const char* kUsage =
    "usage: ironpulse [--headless] [--scene N] [--frames N | --seconds S] [options]\n"
    "       ironpulse prefs [--prefs PATH] list | get KEY | set KEY TEXT | "
    "set-int KEY N | reset\n"
    "       ironpulse --help for every option";

} // namespace

// The whole text has to be the number, so "12abc" gives nothing, as do an empty text, a lone "+"
// and 2147483648, which does not fit. The plus sign is skipped by hand because from_chars does not
// accept one.
std::optional<std::int32_t> parseInt32(const std::string& text) {
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

// Returns an empty string on success and the error text otherwise; `out` is written only on
// success. Calling it with an empty text is also the way to get the plain "needs" line for an
// option.
std::string checkWhole(const std::string& option, const std::string& text, WholeRange range,
                       std::uint64_t& out) {
    // The largest 64-bit value as maximum means no upper limit worth naming: --frames reads "of at
    // least 1", while --seed reads "from 0 to 4294967295".
    const std::string needs =
        option + " needs a whole number " +
        (range.max == std::numeric_limits<std::uint64_t>::max()
             ? "of at least " + std::to_string(range.min)
             : "from " + std::to_string(range.min) + " to " + std::to_string(range.max));
    if (text.empty()) return needs;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    // Digits only: from_chars alone would take "12abc" up to the letters.
    const bool digits = begin != end && std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; });
    std::uint64_t value = 0;
    // Text that is not all digits gets a ready-made failure, so "-5", "+" and "1.5" all end in the
    // "needs" message below.
    const auto [ptr, ec] = digits ? std::from_chars(begin, end, value)
                                  : std::from_chars_result{begin, std::errc::invalid_argument};
    // A proper number that is too big gets its own message, whether it overflows 64 bits or only
    // passes the range: --seed 4294967296 is told "at most 4294967295".
    if (digits && (ec == std::errc::result_out_of_range || value > range.max))
        return option + " " + printable(text) + " is too large: at most " + std::to_string(range.max);
    if (!digits || ec != std::errc() || ptr != end || value < range.min)
        return needs + ", not " + inQuotes(text);
    out = value;
    return {};
}

// Follows the same contract as checkWhole: an empty result means success, and `out` is left alone
// on failure.
std::string checkSeconds(const std::string& option, const std::string& text, SecondsRange range,
                         double& out) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", range.max);
    // The upper limit is named only when it is finite, so --seconds, whose maximum is infinity,
    // asks just for a number "of 0 or more".
    const std::string needs = option + " needs a number of seconds " +
                              (range.aboveZero ? "above 0" : "of 0 or more") +
                              (std::isfinite(range.max) ? std::string(" and at most ") + limit : "");
    if (text.empty()) return needs;
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (*begin == '+') ++begin;
    // Reads decimals and exponents such as "0.5" or "1e-2" with a point whatever the locale;
    // anything left over makes ptr differ from end and fails.
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    // "nan" and "inf" read as numbers; neither is a length of time.
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0 ||
        (range.aboveZero && value == 0) || value > range.max)
        return needs + ", not " + inQuotes(text);
    out = value;
    return {};
}

// Splits at the first lower-case x: "1280x720" gives 1280 and 720, while "1280x720x2" fails
// because "720x2" is no whole number. Each side must be from 1 to 16384.
std::optional<std::pair<int, int>> parseSize(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    auto w = parseInt32(text.substr(0, x));
    auto h = parseInt32(text.substr(x + 1));
    if (!w || !h || *w <= 0 || *h <= 0 || *w > 16384 || *h > 16384) return std::nullopt;
    return std::pair{*w, *h};
}

// Only the first equals sign separates, so "a=b=c" gives key "a" and text "b=c". An empty text is
// accepted, an empty key is not.
std::optional<std::pair<std::string, std::string>> parseAssignment(const std::string& text) {
    auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return std::nullopt;
    return std::pair{text.substr(0, eq), text.substr(eq + 1)};
}

// CLI11 writes through references into `out` and into local variables, so those must stay in place
// until the parse has run.
CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine out;
    out.usage = kUsage;
    RunOptions& r = out.run;

    CLI::App app{"Ironpulse: pilot a combat robot against drones and turrets.", "ironpulse"};
    app.set_help_flag("-h,--help", "Show every option and exit");

    // Every valued option is taken as text and checked here, so each bad value gets one plain line
    // saying what the option needs; `needs` also answers a missing value.
    struct Valued {
        const char* name;
        std::string text;
        std::string needs;
        CLI::Option* option = nullptr;
    };
    // Each entry has its own heap allocation because CLI11 and the caller of value() both keep
    // references to its text. Stored directly in the vector, entries would move as it grows and
    // leave those references dangling.
    std::vector<std::unique_ptr<Valued>> valued;
    auto value = [&](const char* name, const char* help, std::string needs) -> std::string& {
        auto& v = *valued.emplace_back(std::make_unique<Valued>(Valued{name, {}, std::move(needs)}));
        v.option = app.add_option(name, v.text, help);
        return v.text;
    };
    // What `--help` shows as each option's value.
    const std::pair<const char*, const char*> valueNames[] = {
        {"--scene", "N"},         {"--frames", "N"},
        {"--seconds", "S"},       {"--dt", "S"},
        {"--seed", "N"},          {"--prefs", "PATH"},
        {"--input", "FILE"},      {"--record", "FILE"},
        {"--network", "on|off"},  {"--ads", "ready|none|skip|fail"},
        {"--size", "WxH"},        {"--content", "DIR"},
        {"--dump", "FILE"},       {"--report", "FILE|-"},
        {"--screenshot", "FILE"}, {"--log-level", "LEVEL"}};

    // The ranges of the number options; the build's scene count is checked once the build is read,
    // and no frame step may exceed what the engine would clamp a real step to.
    constexpr auto kUnbounded = std::numeric_limits<std::uint64_t>::max();
    // The seed stops at 32 bits because r.seed is narrowed to that size later. Scene numbers are
    // open-ended here, and their fit into an int is tested separately.
    const WholeRange sceneRange{0, kUnbounded}, framesRange{1, kUnbounded},
        seedRange{0, std::numeric_limits<std::uint32_t>::max()};
    // --seconds may be 0, but a frame step may not, since time would then never advance.
    const SecondsRange secondsRange{false, std::numeric_limits<double>::infinity()},
        dtRange{true, Time().maximumDeltaTime()};
    // Scratch results shared by all the checks. Each checked value must be copied into r before
    // the next check overwrites it.
    std::uint64_t whole = 0;
    double amount = 0;

    app.add_flag("--headless", r.headless, "Run without a window (the default frame step is 1/60 s)");
    // An empty value gets the same line as a missing one.
    std::string& scene =
        value("--scene", "Build index of the first scene", checkWhole("--scene", "", sceneRange, whole));
    std::string& frames =
        value("--frames", "Stop after N frames", checkWhole("--frames", "", framesRange, whole));
    std::string& seconds = value("--seconds", "Stop after S seconds of unscaled time",
                                 checkSeconds("--seconds", "", secondsRange, amount));
    std::string& dt = value("--dt", "Fixed frame step in seconds", checkSeconds("--dt", "", dtRange, amount));
    std::string& seed =
        value("--seed", "Seed of the random numbers", checkWhole("--seed", "", seedRange, whole));
    std::string& prefs = value("--prefs", "Saved-progress store file", "--prefs needs a store file name");

    // These two collect a list, so they can be given repeatedly. They are not in `valued`, which
    // leaves a missing value to CLI11's own message.
    std::vector<std::string> sets, setInts;
    app.add_option("--set", sets, "Write KEY=TEXT into the store before the first frame")
        ->type_name("KEY=TEXT");
    app.add_option("--set-int", setInts, "Write KEY=N into the store before the first frame")
        ->type_name("KEY=N");
    app.add_flag("--autopilot", r.autopilot, "Let the built-in pilot play");
    std::string& input =
        value("--input", "Feed an input timeline (JSON lines)", "--input needs a timeline file");
    std::string& record =
        value("--record", "Record the run's input as a timeline", "--record needs a file name");
    std::string& network =
        value("--network", "Pretend the network is reachable or not", "--network needs on or off");
    std::string& ads = value("--ads", "How the simulated ad services behave (default ready)",
                             "--ads needs one of ready, none, skip or fail");
    std::string& size = value("--size", "Screen size", "--size needs WxH such as 1280x720");
    app.add_flag("--touch", r.touch, "Show the on-screen touch controls");
    std::string& content =
        value("--content", "Level data folder (default: the installed content/)", "--content needs a folder");
    std::string& dump =
        value("--dump", "Write every object and its fields at the end", "--dump needs a file name");
    std::string& report = value("--report", "Write a run report at the end (- for standard output)",
                                "--report needs a file name or -");
    std::string& screenshot =
        value("--screenshot", "Write the last frame as a PNG", "--screenshot needs a file name");
    std::string& logLevel = value("--log-level", "debug, info, warning, error or off",
                                  "--log-level needs one of debug, info, warning, error or off");
    // Names are compared as string_view, by their characters; comparing the bare pointers would
    // compare addresses.
    for (auto& v : valued)
        for (auto [name, shown] : valueNames)
            if (std::string_view(v->name) == name) v->option->type_name(shown);

    auto* prefsCmd = app.add_subcommand("prefs", "Read or change the saved-progress store");
    // --prefs exists both on the program and on this subcommand, each with its own target; the two
    // are merged after the parse.
    prefsCmd->add_option("--prefs", out.prefs.prefs, "Store file");
    // Exactly one action is required, so "prefs" alone is a parse error and the action chosen
    // after the parse is unambiguous.
    prefsCmd->require_subcommand(1);
    auto* list = prefsCmd->add_subcommand("list", "Every key, its type and value");
    auto* get = prefsCmd->add_subcommand("get", "The value of KEY");
    // get, set and set-int can share one key field because a single command line runs only one of
    // them.
    get->add_option("KEY", out.prefs.key)->required();
    auto* set = prefsCmd->add_subcommand("set", "Store TEXT under KEY");
    set->add_option("KEY", out.prefs.key)->required();
    set->add_option("TEXT", out.prefs.text)->required();
    auto* setInt = prefsCmd->add_subcommand("set-int", "Store the integer N under KEY");
    // Kept as text so that parseInt32 can check it and a bad number gets the same style of message
    // as --set-int.
    std::string number;
    setInt->add_option("KEY", out.prefs.key)->required();
    setInt->add_option("N", number)->required();
    auto* reset = prefsCmd->add_subcommand("reset", "Delete every key");

    // Returns a copy of `out` with the error set, so a check can end the function with "return
    // fail(...)". Fields filled before the failure keep their values.
    auto fail = [&](const std::string& message) {
        out.outcome = CommandLine::Outcome::Error;
        // The parser's own messages repeat arguments as they came; escaped, they stay on one line.
        out.message = printable(message);
        return out;
    };

    // A valued option at the end, or followed by another option, has no value: say what it needs
    // rather than the parser's own words.
    bool inPrefs = false;
    // Only a double dash marks the next word as another option: "--seed --headless" fails here,
    // while "--report -" passes because a lone dash is a real value. After the word "prefs", only
    // --prefs is still looked at.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        inPrefs = inPrefs || arg == "prefs";
        for (auto& v : valued)
            if (arg == v->name && (!inPrefs || arg == "--prefs") &&
                (i + 1 == argc || std::string_view(argv[i + 1]).starts_with("--")))
                return fail(v->needs);
    }

    // CLI11 reports a request for help by throwing, and its help types derive from ParseError.
    // They have to be caught first, or asking for help would end as an error.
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

    if (!prefs.empty()) r.prefs = prefs;
    if (prefsCmd->parsed()) {
        out.outcome = CommandLine::Outcome::Prefs;
        // A store named after "prefs" wins, and one named before it is the fallback: "--prefs a
        // prefs --prefs b list" reads b, and without the second --prefs it reads a.
        if (!out.prefs.prefs) out.prefs.prefs = r.prefs;
        using A = PrefsCommand::Action;
        if (list->parsed()) out.prefs.action = A::List;
        if (get->parsed()) out.prefs.action = A::Get;
        if (set->parsed()) out.prefs.action = A::Set;
        if (reset->parsed()) out.prefs.action = A::Reset;
        if (setInt->parsed()) {
            out.prefs.action = A::SetInt;
            auto n = parseInt32(number);
            if (!n)
                return fail("set-int needs N as a whole number from -2147483648 to 2147483647, not " +
                            inQuotes(number));
            out.prefs.number = *n;
        }
        return out;
    }

    // Finds the option by the address of its text, so it works only with the references value()
    // returned; a copy gives false. Asking the count tells an option given with an empty value
    // from one not given.
    auto given = [&](const std::string& text) {
        for (auto& v : valued)
            if (&v->text == &text) return v->option->count() > 0;
        return false;
    };
    if (given(scene)) {
        if (auto why = checkWhole("--scene", scene, sceneRange, whole); !why.empty()) return fail(why);
        // checkWhole accepts any 64-bit number for a scene, so the int limit is tested before the
        // cast, which could otherwise change the number.
        if (whole > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            return fail("--scene needs one of the build's scene numbers, not " + inQuotes(scene));
        r.scene = static_cast<int>(whole);
    }
    // Tested before either value is read, so this message comes first even when one of the two is
    // also malformed.
    if (given(frames) && given(seconds)) return fail("--frames and --seconds cannot be used together");
    if (given(frames)) {
        if (auto why = checkWhole("--frames", frames, framesRange, whole); !why.empty()) return fail(why);
        r.frames = whole;
    }
    if (given(seconds)) {
        if (auto why = checkSeconds("--seconds", seconds, secondsRange, amount); !why.empty())
            return fail(why);
        r.seconds = amount;
    }
    if (given(dt)) {
        if (auto why = checkSeconds("--dt", dt, dtRange, amount); !why.empty()) return fail(why);
        r.dt = static_cast<float>(amount);
    }
    if (given(seed)) {
        if (auto why = checkWhole("--seed", seed, seedRange, whole); !why.empty()) return fail(why);
        r.seed = static_cast<std::uint32_t>(whole);
    }
    for (const auto& s : sets) {
        auto kv = parseAssignment(s);
        if (!kv) return fail("--set needs KEY=TEXT, not " + inQuotes(s));
        r.setText.push_back(*kv);
    }
    for (const auto& s : setInts) {
        auto kv = parseAssignment(s);
        // A missing equals sign, an empty key and a bad number all leave n empty, so one message
        // covers them.
        auto n = kv ? parseInt32(kv->second) : std::nullopt;
        if (!n)
            return fail("--set-int needs KEY=N with N a whole number from -2147483648 to 2147483647, not " +
                        inQuotes(s));
        r.setInt.emplace_back(kv->first, *n);
    }
    auto oneOf = [&](const std::string& text, std::initializer_list<const char*> allowed) {
        return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return text == a; });
    };
    // Completes the option's stored line with the rejected text, again found by address. A string
    // that did not come from value() gives an empty message.
    auto needs = [&](const std::string& text) {
        for (auto& v : valued)
            if (&v->text == &text) return v->needs + ", not " + inQuotes(text);
        return std::string();
    };
    if (given(network)) {
        if (!oneOf(network, {"on", "off"})) return fail(needs(network));
        // Only "on" and "off" get this far, so one comparison settles it.
        r.network = network == "on";
    }
    if (given(ads)) {
        if (!oneOf(ads, {"ready", "none", "skip", "fail"})) return fail(needs(ads));
        r.ads = ads;
    }
    if (given(logLevel)) {
        // The parsed level only proves that the name is valid; r keeps the text itself.
        LogLevel level;
        if (!Log::parseLevel(logLevel, level)) return fail(needs(logLevel));
        r.logLevel = logLevel;
    }
    if (given(size)) {
        r.size = parseSize(size);
        if (!r.size)
            return fail("--size needs WxH such as 1280x720 (each 1 to 16384), not " + inQuotes(size));
    }
    // Names of files and folders: an empty one names nothing.
    const std::pair<std::string*, std::optional<std::string>*> paths[] = {
        {&input, &r.input}, {&record, &r.record}, {&content, &r.content},
        {&dump, &r.dump},   {&report, &r.report}, {&screenshot, &r.screenshot}};
    // Options not given are skipped, so their targets stay unset and differ from any name the user
    // typed.
    for (auto [text, target] : paths) {
        if (!given(*text)) continue;
        if (text->empty()) return fail(needs(*text));
        *target = *text;
    }
    // An empty --prefs was not copied after the parse; for a run it becomes an error here instead
    // of being ignored.
    if (given(prefs) && prefs.empty()) return fail(needs(prefs));
    return out;
}

} // namespace ip::app
