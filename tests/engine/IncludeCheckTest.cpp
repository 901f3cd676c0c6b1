// scripts/check-includes on a small made-up tree: each include it must refuse is named with its
// file and line, and the ones the layers allow pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// One file of the tree. The path is relative to the root and doubles as the start of the expected
// report, so it must be spelled as the script prints it.
struct Case {
    const char* file;
    const char* line;
    bool refused;
};

// Each path appears once, because a second entry for a path would overwrite the first file. Many
// rows come in pairs that differ in one thing: Gun.h and Gun.cpp hold the same include, and only
// the header is refused.
const Case kCases[] = {
    {"src/enemies/Gun.h", "#include <nlohmann/json.hpp>", true},
    {"src/enemies/Gun.cpp", "#include <nlohmann/json.hpp>", false},
    {"src/enemies/Gun2.cpp", "#include \"engine/scene/Fields.h\"", false},
    {"src/soldier/Hud.h", "#include \"engine/scene/Fields.h\"", true},
    {"src/soldier/Hud2.h", "#include \"engine/scene/Describe.h\"", false},
    {"src/soldier/zombie/Bite.cpp", "#include \"engine/ui/gl/Painter2D.h\"", true},
    {"src/flow/Nav.cpp", "#include \"engine/nav/NavInternal.h\"", true},
    {"src/robot/Aim.h", "#include <glm/gtx/quaternion.hpp>", true},
    {"src/robot/Aim.cpp", "#include <glm/gtx/quaternion.hpp>", false},
    {"src/enemies/Spaced.cpp", "  #  include <SDL2/SDL.h>", true},
    {"src/engine/render/Thing.cpp", "#include <epoxy/gl.h>", true},
    {"src/engine/render/gl/Thing.cpp", "#include <epoxy/gl.h>", false},
    {"src/engine/ui/Text.cpp", "#include <stb_truetype.h>", true},
    {"src/engine/store/Other.cpp", "#include <sqlite3.h>", true},
    {"src/engine/store/KeyValueStore.cpp", "#include <sqlite3.h>", false},
    {"src/engine/physics/Queries.cpp", "#include <btBulletDynamicsCommon.h>", false},
    {"src/engine/physics/RigidBody.h", "#include <btBulletDynamicsCommon.h>", true},
    {"src/engine/nav/NavBuild.cpp", "#include <Recast.h>", false},
    {"src/engine/scene/Registry.h", "#include <nlohmann/json_fwd.hpp>", false},
    // The light headers take each other, glm's forward declarations and the small standard headers.
    {"src/engine/scene/Describe.h", "#include <nlohmann/json_fwd.hpp>", true},
    {"src/engine/core/World.h", "#include <memory>", true},
    {"src/engine/core/TransformDecl.h", "#include <glm/vec3.hpp>", true},
    {"src/engine/core/SceneObject.h", "#include \"engine/math/Math.h\"", true},
    {"src/robot/Robot.h", "#include <functional>", true},
    {"src/engine/core/Component.h", "#include <glm/fwd.hpp>", false},
    {"src/engine/core/Handle.h", "#include <vector>", false},
    {"src/engine/core/Behaviour.h", "#include \"engine/core/Routine.h\"", false},
    {"src/engine/render/Light.h", "#include <memory>", false},
    {"src/engine/scene/Loader.h", "#include \"engine/scene/JsonDoc.h\"", true},
    {"src/app/Main.cpp", "#include <SDL2/SDL.h>", false},
};

std::string script() {
    return (fs::path(IRONPULSE_TEST_DATA) / ".." / ".." / "scripts" / "check-includes").string();
}

TEST(IncludeCheckTest, NamesEveryRefusedIncludeAndPassesTheAllowedOnes) {
    // The process id keeps test runs going on at the same time apart, and clearing the directory
    // first drops files left by an earlier process that had the same id.
    const fs::path root = fs::temp_directory_path() / ("includes-" + std::to_string(::getpid()));
    fs::remove_all(root);
    std::set<std::string> expected;
    for (const Case& c : kCases) {
        // An ofstream does not create missing directories, so they come first.
        fs::create_directories((root / c.file).parent_path());
        // The include sits on line 2, after a comment, so the reported line is checked too.
        std::ofstream(root / c.file) << "// made up\n" << c.line << "\nint x;\n";
        if (c.refused) expected.insert(std::string(c.file) + ":2");
    }

    // The quotes keep a path with spaces in one piece. Error output joins the normal output, so a
    // complaint from the shell or the script also lands in the text parsed below.
    const std::string command = "'" + script() + "' '" + root.string() + "' 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, out))
        text.append(buf, n);
    // pclose waits for the script to end, so the tree can go only after it. It goes before the
    // checks so that a failed ASSERT, which returns at once, leaves no files behind.
    const int status = ::pclose(out);
    fs::remove_all(root);

    // Only exit status 1 passes. A shell that cannot find the script exits with 127 and fails
    // here, with its message shown.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << text;
    std::set<std::string> reported;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then moves past the
        // size and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t at = line.find(": includes ");
        ASSERT_NE(at, std::string::npos) << "not a finding: " << line;
        // The separator is 11 characters long, so the search starts after it and finds only a
        // colon that follows the included name.
        EXPECT_NE(line.find(':', at + 11), std::string::npos) << "no reason given: " << line;
        reported.insert(line.substr(0, at));
    }
    // Comparing whole sets catches both a refused include that was missed and an allowed one that
    // was reported.
    EXPECT_EQ(reported, expected) << text;
}

} // namespace
