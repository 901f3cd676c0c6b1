// Options: the `ironpulse` command line. Parsing never exits the process; the caller prints what
// comes back and picks the exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ip::app {

struct RunOptions {
    bool headless = false;
    int scene = 0;
    std::optional<std::uint64_t> frames;
    std::optional<double> seconds;
    std::optional<float> dt;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> prefs;
    std::vector<std::pair<std::string, std::string>> setText;
    std::vector<std::pair<std::string, std::int32_t>> setInt;
    bool autopilot = false;
    std::optional<std::string> input;
    std::optional<std::string> record;
    std::optional<bool> network;
    std::optional<std::string> ads; // policy of the simulated ad services; "ready" when absent
    std::optional<std::pair<int, int>> size;
    bool touch = false;
    std::optional<std::string> content;
    std::optional<std::string> dump;
    std::optional<std::string> report;
    std::optional<std::string> screenshot;
    std::optional<std::string> logLevel;
};

struct PrefsCommand {
    enum class Action { List, Get, Set, SetInt, Reset } action = Action::List;
    std::optional<std::string> prefs;
    std::string key;
    std::string text;
    std::int32_t number = 0;
};

struct CommandLine {
    enum class Outcome { Run, Prefs, Help, Error } outcome = Outcome::Run;
    RunOptions run;
    PrefsCommand prefs;
    // Help text for Help; for Error, the one line to print (the usage line follows it).
    std::string message;
    std::string usage;
};

CommandLine parseCommandLine(int argc, const char* const* argv);

// "1280x720" -> {1280, 720}; nothing for anything else.
std::optional<std::pair<int, int>> parseSize(const std::string& text);
// "KEY=VALUE" -> {"KEY", "VALUE"}; the key may not be empty.
std::optional<std::pair<std::string, std::string>> parseAssignment(const std::string& text);
std::optional<std::int32_t> parseInt32(const std::string& text);

// The one rule of whole-number options: decimal digits only (a leading + allowed), within the range.
// Empty on success; otherwise the one line to show ("--frames needs a whole number of at least 1, not
// \"-3\"").
struct WholeRange {
    std::uint64_t min = 0;
    std::uint64_t max = 0;
};
std::string checkWhole(const std::string& option, const std::string& text, WholeRange range,
                       std::uint64_t& out);
// Times: a finite decimal number of seconds, 0 or more (above 0 when `aboveZero`), at most `max`.
struct SecondsRange {
    bool aboveZero = false;
    double max = 0;
};
std::string checkSeconds(const std::string& option, const std::string& text, SecondsRange range, double& out);

} // namespace ip::app
