/*
 * Reads a whole file into a string, checks whether an output path can be written, and escapes
 * outside text for one-line messages. A failed read or check returns nothing or false with a short
 * phrase in why; success leaves why untouched. Both text functions share one escaping loop.
 */
#include "engine/core/TextFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace ip {

namespace fs = std::filesystem;

namespace {
std::string escaped(std::string_view text, bool quotes) {
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7f) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else if (quotes && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
        } else
            out += c;
    }
    return out;
}
} // namespace

// Backslashes stay as they are here, so a real newline and a typed \n look alike; inQuotes tells
// them apart.
std::string printable(std::string_view text) {
    return escaped(text, false);
}

std::string inQuotes(std::string_view text) {
    return '"' + escaped(text, true) + '"';
}

std::optional<std::string> readTextFile(const fs::path& path, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        // Opening a folder for reading succeeds, so it has to be caught here.
        why = "is a folder, not a file";
    } else {
        // An empty file gives an empty string, not nothing.
        text.emplace();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                // An interrupted read is tried again; another error drops what was read so far.
                why = std::strerror(errno);
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

bool canWriteFileAt(const fs::path& path, std::string& why) {
    std::error_code ec;
    if (path.empty()) return why = "no file name given", false;
    if (fs::is_directory(path, ec)) return why = "is a folder, not a file", false;
    if (fs::exists(path, ec)) {
        if (::access(path.c_str(), W_OK) != 0) return why = std::strerror(errno), false;
        return true;
    }
    // A bare name such as out.json has no parent part, so the current folder is checked.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    if (!fs::is_directory(dir, ec)) return why = "there is no folder " + dir.string(), false;
    // Creating an entry in a folder needs both write and search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return why = "the folder " + dir.string() + " cannot be written (" + std::strerror(errno) + ")",
               false;
    return true;
}

} // namespace ip
