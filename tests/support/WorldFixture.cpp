/*
 * Drives a world frame by frame for the tests: scenes come in as text, pointer input comes from a
 * scripted timeline, and time advances by the dt handed to each step. Construction registers the
 * types and clears class-wide state and the log, and destruction resets class state again.
 * tapElement turns an element into a screen point, and tapAt scripts the press there and steps
 * past it. ContentDir gives a test its own temporary folder, removed along with the object.
 */
#include "support/WorldFixture.h"

#include "engine/math/Math.h"
#include "engine/ui/RectTransform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace ip::test {

namespace {
// Hands timeline polls through to a source the fixture keeps owning.
class ScriptSource : public InputSource {
public:
    explicit ScriptSource(TimelineSource& t) : t_(t) {}
    void poll(VirtualInput& input, std::uint64_t frame) override { t_.poll(input, frame); }

private:
    TimelineSource& t_;
};
} // namespace

WorldFixture::WorldFixture() {
    registerTypes();
    Registry::instance().resetClassState();
    Log::clear();
}

// The order matters: the sources are cleared before script_ is deleted, because the ScriptSource
// added to the input holds a reference to that timeline.
WorldFixture::~WorldFixture() {
    world.clear();
    world.input().clearSources();
    delete script_;
    Registry::instance().resetClassState();
}

void WorldFixture::tapAt(Vec2 at) {
    // With frameCount() at 10, the move falls on frame 10, the press on 11 and the release on 12,
    // which the three steps cover.
    const auto f = world.time().frameCount();
    script().pointer(f, at).pointerButton(f + 1, 0, true).pointerButton(f + 2, 0, false);
    step(3);
}

void WorldFixture::tapElement(SceneObject* element, const std::string& what) {
    ASSERT_NE(element, nullptr) << "no shown element " << what;
    auto* rt = element->getComponent<RectTransform>();
    ASSERT_NE(rt, nullptr) << what;
    const Rect r = rt->screenRect();
    ASSERT_GT(r.width, 0) << what << " has no rectangle on screen";
    tapAt({r.x + r.width / 2, r.y + r.height / 2});
}

void WorldFixture::step(int frames, float dt) {
    for (int i = 0; i < frames; ++i)
        world.step(dt);
}

bool WorldFixture::stepUntil(const std::function<bool()>& done, int maxFrames, float dt) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        world.step(dt);
    }
    // Asked once more, so a condition met by the last step still counts.
    return done();
}

void WorldFixture::load(std::string_view sceneJson) {
    std::string error;
    if (!world.scenes().loadText(sceneJson, "test.json", error)) ADD_FAILURE() << error;
}

std::string WorldFixture::loadError(std::string_view sceneJson) {
    std::string error;
    world.scenes().loadText(sceneJson, "test.json", error);
    return error;
}

TimelineSource& WorldFixture::script() {
    // Created on first use, so a test that scripts nothing adds no source.
    if (!script_) {
        script_ = new TimelineSource();
        world.input().addSource(std::make_unique<ScriptSource>(*script_));
    }
    return *script_;
}

ContentDir::ContentDir() {
    char tmpl[] = "/tmp/ironpulse-content-XXXXXX";
    path_ = mkdtemp(tmpl);
}

ContentDir::~ContentDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ContentDir::copyFrom(const std::string& dir) const {
    namespace fs = std::filesystem;
    fs::copy(dir, path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

void ContentDir::write(const std::string& relative, std::string_view text) const {
    auto p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string ContentDir::read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(path_) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace ip::test
