// Files level data names: content-relative paths ("sounds/laser.wav", "textures/sky.png") that must
// stay inside the content folder, links included.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ip {

// A level-data path must be relative, without "..". False with the reason otherwise.
bool isContentRelative(std::string_view path, std::string& why);

// The existing regular file `path` names under `contentDir`, or nothing with the reason ("no such
// file", "the file lies outside the content folder", ...).
std::optional<std::filesystem::path> resolveContentFile(const std::string& contentDir, std::string_view path,
                                                        std::string& why);
// The same in two steps, for a caller that looks up many files in one folder: the folder with its
// links resolved, then a file inside the folder that gave.
std::optional<std::filesystem::path> canonicalContentDir(const std::string& contentDir, std::string& why);
std::optional<std::filesystem::path> resolveInContentDir(const std::filesystem::path& canonicalDir,
                                                         std::string_view path, std::string& why);

} // namespace ip
