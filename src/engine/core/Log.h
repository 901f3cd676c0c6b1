// Log: the diagnostic lines the engine and the game write. Lines go to stderr from the chosen level
// up, and every line is also kept in memory (a bounded ring) so tests and `--report` can read them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void write(LogLevel level, std::string_view text);
    static void debug(std::string_view text) { write(LogLevel::Debug, text); }
    static void info(std::string_view text) { write(LogLevel::Info, text); }
    static void warning(std::string_view text) { write(LogLevel::Warning, text); }
    static void error(std::string_view text) { write(LogLevel::Error, text); }

    // Lines at or above this level are printed to stderr; all lines are kept.
    static void setPrintLevel(LogLevel level);
    static LogLevel printLevel();

    static std::vector<LogLine> lines();
    static std::vector<std::string> lastTexts(std::size_t count);
    static bool contains(std::string_view text);
    static void clear();

    static bool parseLevel(std::string_view name, LogLevel& out);
    static const char* levelName(LogLevel level);
};

} // namespace ip
