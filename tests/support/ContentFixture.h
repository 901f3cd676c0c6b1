// ContentFixture: a world on the shipped content (the build's scenes), with the few looks and
// presses the scenario tests share: open a scene by build index, ask whether an object is shown,
// read a text, and press an element where the player sees it.
#pragma once

#include "support/WorldFixture.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Graphics.h"

#include <string>

namespace ip::test {

class ContentFixture : public WorldFixture {
protected:
    // Build indices of the title, the main menu and the level.
    static constexpr int kTitleScene = 0;
    static constexpr int kMenuScene = 5;
    static constexpr int kLevelScene = 6;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
    }
    // Loads the scene now and steps one frame.
    void open(int scene) {
        std::string error;
        ASSERT_TRUE(world.scenes().loadSceneNow(scene, error)) << error;
        step();
    }
    // Active in the hierarchy; a missing object fails the test.
    bool shown(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->activeInHierarchy();
    }
    std::string text(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        Text* t = o ? o->getComponent<Text>() : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return t ? t->text : "";
    }
    // Presses and releases the pointer on the centre of the shown element with this name.
    void press(const std::string& name) { tapElement(world.find(name), "named \"" + name + "\""); }
};

} // namespace ip::test
