// WorldFixture: a world built in code or from level-data text, stepped with a fixed frame step,
// fed by a scripted input timeline, with every class-wide field reset around each test.
#pragma once

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Timeline.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/MathFwd.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ip::test {

// Registers the engine's types and, through this hook, any test's own types.
void registerTypes();

class WorldFixture : public ::testing::Test {
protected:
    WorldFixture();
    ~WorldFixture() override;

    static constexpr float kStep = 1.0f / 60.0f;

    void step(int frames = 1, float dt = kStep);
    // Steps until `done` holds or `maxFrames` pass; returns whether it held.
    bool stepUntil(const std::function<bool()>& done, int maxFrames = 10000, float dt = kStep);
    // Loads a scene from text; fails the test with the loader's line on error.
    void load(std::string_view sceneJson);
    // The loader's error for bad text ("" when it loaded).
    std::string loadError(std::string_view sceneJson);
    // Feeds a scripted timeline from now on (frames count from the world's current frame).
    TimelineSource& script();

    // Moves the scripted pointer to `at` (screen pixels, y up), presses and releases the primary
    // button there on the next two frames, and steps past them.
    void tapAt(Vec2 at);
    // The same at the centre of an interface element's rectangle on screen; `what` names it in the
    // failure when it is missing or has no rectangle.
    void tapElement(SceneObject* element, const std::string& what);

    SceneObject& make(std::string name, Transform* parent = nullptr) {
        return world.createObject(std::move(name), parent);
    }

    World world;

private:
    TimelineSource* script_ = nullptr;
};

// A tiny content folder on disk: build.json, scenes and templates written by the test.
class ContentDir {
public:
    ContentDir();
    ~ContentDir();
    const std::string& path() const { return path_; }
    void write(const std::string& relative, std::string_view text) const;
    // What a file in the folder holds ("" when there is none).
    std::string read(const std::string& relative) const;
    // Copies the files under `dir` in, over what is there: a demo's own scenes over the real content.
    void copyFrom(const std::string& dir) const;

private:
    std::string path_;
};

} // namespace ip::test
