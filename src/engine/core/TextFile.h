// TextFile: whole files read and checked without exceptions, for level data, settings, timelines and
// the program's output files, and outside text made safe to show in a one-line message. Reasons come
// back as short phrases ("is a folder, not a file").
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ip {

// The bytes of the regular file at `path`; nothing, with the reason, for a folder, a file that
// cannot be opened or a read that fails part way.
std::optional<std::string> readTextFile(const std::filesystem::path& path, std::string& why);

// Whether a file could be created or replaced at `path` now (its folder exists and may be written, and
// `path` is not a folder), so a run can refuse a bad output name before it starts.
bool canWriteFileAt(const std::filesystem::path& path, std::string& why);

// Text from level data, settings or a timeline shown in a message: control characters come out as
// escapes (\n, \u001b), so a name holding a newline cannot break the message's one line.
std::string printable(std::string_view text);
// The same in double quotes, with quotes and backslashes inside escaped too: "a\"b".
std::string inQuotes(std::string_view text);

} // namespace ip
