// Every saved finding and every seed of the fuzz targets, replayed through the same target functions
// the fuzz programs run: a target aborts on a broken property, so a returning call is a pass. Under the
// sanitizer build this also replays them under AddressSanitizer and UBSan.
#include "targets/FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace ip::fuzz {

// gtest finds this beside Named and names each case by its target.
void PrintTo(const Named& target, std::ostream* os) {
    *os << target.name;
}

namespace {
namespace fs = std::filesystem;

// Where each target's inputs live; the same folders scripts/fuzz gives libFuzzer as its corpus.
std::vector<fs::path> inputsOf(const std::string& target) {
    const fs::path root = IRONPULSE_SOURCE_DIR;
    std::vector<fs::path> dirs = {root / "fuzz" / "regressions" / target, root / "fuzz" / "seeds" / target};
    if (target == "json" || target == "settings") dirs.push_back(root / "content");
    if (target == "scene") {
        dirs.push_back(root / "content" / "scenes");
        dirs.push_back(root / "content" / "templates");
    }
    std::vector<fs::path> files;
    for (const auto& dir : dirs)
        if (fs::is_directory(dir))
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string sceneOfTemplate(const std::string& text) {
    return R"([{"template": "templates/fuzz"}])" + std::string(kTemplateMarker) + text;
}

class FuzzReplay : public testing::TestWithParam<Named> {};

TEST_P(FuzzReplay, EverySavedInputKeepsTheTargetsProperties) {
    const Named& target = GetParam();
    const auto files = inputsOf(target.name);
    ASSERT_FALSE(files.empty()) << "no inputs for " << target.name;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A template file is one object, not a scene: the scene target gets it as a copy's template.
        if (target.run == scene && file.string().find("/content/templates/") != std::string::npos)
            bytes = sceneOfTemplate(bytes);
        EXPECT_EQ(target.run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, FuzzReplay, testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ip::fuzz
