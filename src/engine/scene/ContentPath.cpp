#include "engine/scene/ContentPath.h"

namespace ip {

namespace fs = std::filesystem;

bool isContentRelative(std::string_view path, std::string& why) {
    if (path.empty()) return why = "the path is empty", false;
    fs::path p(path);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory())
        return why = "the path must be relative to the content folder", false;
    for (const auto& part : p)
        if (part == "..") return why = "the path must not climb out of the content folder", false;
    return true;
}

std::optional<fs::path> resolveContentFile(const std::string& contentDir, std::string_view path,
                                           std::string& why) {
    if (!isContentRelative(path, why)) return std::nullopt;
    std::error_code rootError, fileError, ec;
    const fs::path root =
        fs::weakly_canonical(contentDir.empty() ? fs::path(".") : fs::path(contentDir), rootError);
    const fs::path file = fs::weakly_canonical(root / path, fileError);
    // A link inside the content folder may still lead out of it.
    auto rel = file.lexically_relative(root);
    if (rootError || fileError || rel.empty() || *rel.begin() == "..") {
        why = "the file lies outside the content folder";
        return std::nullopt;
    }
    if (!fs::is_regular_file(file, ec)) {
        why = "no such file";
        return std::nullopt;
    }
    return file;
}

} // namespace ip
