// The readers that work on a content folder: scenes with their templates, and settings.json. The
// folder is a copy of the real content/ made once per process, in memory (/dev/shm) where the system
// has it, so every input meets the real templates without a disk write per run.
#include "Check.h"
#include "FuzzTargets.h"

#include "app/Settings.h"
#include "app/Types.h"
#include "engine/core/World.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ip::fuzz {

namespace {
namespace fs = std::filesystem;

class ContentCopy {
public:
    ContentCopy() {
        const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir_ = base / ("ironpulse-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "settings");
        fs::copy(IRONPULSE_CONTENT_DIR, dir_ / "content", fs::copy_options::recursive);
        app::registerAllTypes();
    }
    ~ContentCopy() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string content() const { return (dir_ / "content").string(); }
    std::string settings() const { return (dir_ / "settings").string(); }

private:
    fs::path dir_;
};

const ContentCopy& copy() {
    static const ContentCopy c;
    return c;
}

void writeFile(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

// A fresh world each run: no cache or class-wide value carries one input's effects into the next.
template <class F> void inFreshWorld(F&& body) {
    Registry::instance().resetClassState();
    {
        World world;
        body(world);
        world.clear();
    }
    Registry::instance().resetClassState();
}
} // namespace

int scene(const std::uint8_t* data, std::size_t size) {
    const ContentCopy& c = copy();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto marker = input.find(kTemplateMarker);
    const fs::path templateFile = fs::path(c.content()) / "templates" / "fuzz.json";
    if (marker == std::string_view::npos)
        fs::remove(templateFile);
    else
        writeFile(templateFile, input.substr(marker + kTemplateMarker.size()));
    return guarded([&] {
        inFreshWorld([&](World& world) {
            std::string error;
            if (!world.scenes().loadBuild(c.content(), error)) broken("the real build does not load", error);
            if (!world.scenes().loadText(input.substr(0, marker), "fuzz.json", error))
                return checkError(error);
            // What loads must also run: its creation and first frames see the values it was given.
            for (int frame = 0; frame < 2 && !world.fatalError(); ++frame)
                world.step(1.0f / 60.0f);
            if (world.fatalError()) checkError(*world.fatalError());
        });
    });
}

int settings(const std::uint8_t* data, std::size_t size) {
    const ContentCopy& c = copy();
    writeFile(fs::path(c.settings()) / "settings.json", {reinterpret_cast<const char*>(data), size});
    return guarded([&] {
        inFreshWorld([&](World& world) {
            std::string error;
            if (!app::applySettings(world, c.settings(), error)) checkError(error);
        });
    });
}

} // namespace ip::fuzz
