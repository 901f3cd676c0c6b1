/*
 * Prints log lines to stderr and keeps the latest in memory, where they can be listed, searched or
 * cleared. Both the lines and the print level live in one shared state. The level limits printing
 * only, so a line too minor to print is still kept.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace ip {

namespace {
constexpr std::size_t kKeptLines = 4096;

struct LogState {
    std::deque<LogLine> kept;
    LogLevel print = LogLevel::Warning;
};

// Built on first use, so logging also works during static initialisation elsewhere.
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    // The second test keeps a line written at Off from printing when the print level is Off too.
    if (level >= s.print && level != LogLevel::Off) {
        // The length is passed along because a string_view need not end in a null character.
        std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(text.size()), text.data());
    }
    s.kept.push_back({level, std::string(text)});
    if (s.kept.size() > kKeptLines) s.kept.pop_front();
}

void Log::setPrintLevel(LogLevel level) {
    state().print = level;
}
LogLevel Log::printLevel() {
    return state().print;
}

std::vector<LogLine> Log::lines() {
    return {state().kept.begin(), state().kept.end()};
}

std::vector<std::string> Log::lastTexts(std::size_t count) {
    const auto& kept = state().kept;
    std::vector<std::string> out;
    // Comparing first keeps the unsigned subtraction from wrapping: with 10 lines kept, a count of
    // 3 starts at 7 and a count of 20 at 0.
    std::size_t from = kept.size() > count ? kept.size() - count : 0;
    for (std::size_t i = from; i < kept.size(); ++i)
        out.push_back(kept[i].text);
    return out;
}

bool Log::contains(std::string_view text) {
    for (const auto& l : state().kept)
        if (l.text.find(text) != std::string::npos) return true;
    return false;
}

void Log::clear() {
    state().kept.clear();
}

// Names must match exactly, in lower case; on failure `out` keeps its old value.
bool Log::parseLevel(std::string_view name, LogLevel& out) {
    static constexpr std::pair<std::string_view, LogLevel> names[] = {{"debug", LogLevel::Debug},
                                                                      {"info", LogLevel::Info},
                                                                      {"warning", LogLevel::Warning},
                                                                      {"error", LogLevel::Error},
                                                                      {"off", LogLevel::Off}};
    for (auto [n, l] : names)
        if (n == name) {
            out = l;
            return true;
        }
    return false;
}

const char* Log::levelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return "debug";
    case LogLevel::Info:
        return "info";
    case LogLevel::Warning:
        return "warning";
    case LogLevel::Error:
        return "error";
    case LogLevel::Off:
        return "off";
    }
    return "?";
}

} // namespace ip
