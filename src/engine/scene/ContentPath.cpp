#include "engine/scene/ContentPath.h"

#include <climits>
#include <optional>

namespace ip {

namespace fs = std::filesystem;

bool isContentRelative(std::string_view path, std::string& why) {
    if (path.empty()) return why = "the path is empty", false;
    fs::path p(path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return why = "the path must be relative to the content folder", false;
    for (const auto& part : p) {
        if (part == "..") return why = "the path must not climb out of the content folder", false;
        // The system refuses such a name whether or not its folder exists; say so the same way always.
        if (part.native().size() > NAME_MAX) return why = "the name is too long for a file", false;
    }
    return true;
}

namespace {
// Every step reports through error codes: a name the system refuses (longer than a file name may be,
// say) is one more bad path, not an exception.
std::nullopt_t failed(const std::error_code& ec, std::string& why) {
    why = ec == std::errc::filename_too_long ? "the name is too long for a file"
                                             : "cannot be read (" + ec.message() + ")";
    return std::nullopt;
}
} // namespace

std::optional<fs::path> canonicalContentDir(const std::string& contentDir, std::string& why) {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(contentDir.empty() ? fs::path(".") : fs::path(contentDir), ec);
    if (ec) return failed(ec, why);
    return root;
}

std::optional<fs::path> resolveInContentDir(const fs::path& root, std::string_view path, std::string& why) {
    if (!isContentRelative(path, why)) return std::nullopt;
    std::error_code ec;
    // An existing file resolves in one pass; anything else takes the step-by-step way, which tells
    // a missing file from one behind a link that leads out.
    fs::path file = fs::canonical(root / path, ec);
    if (ec) {
        ec.clear();
        file = fs::weakly_canonical(root / path, ec);
    }
    if (ec) return failed(ec, why);
    // A link inside the content folder may still lead out of it.
    auto rel = file.lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") {
        why = "the file lies outside the content folder";
        return std::nullopt;
    }
    const auto status = fs::status(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return failed(ec, why);
    if (!fs::is_regular_file(status)) {
        why = "no such file";
        return std::nullopt;
    }
    return file;
}

std::optional<fs::path> resolveContentFile(const std::string& contentDir, std::string_view path,
                                           std::string& why) {
    if (!isContentRelative(path, why)) return std::nullopt;
    auto root = canonicalContentDir(contentDir, why);
    if (!root) return std::nullopt;
    return resolveInContentDir(*root, path, why);
}

} // namespace ip
