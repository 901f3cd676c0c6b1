// The chain of scenes as shipped, from the title through the four cut-scenes to the main menu: it
// runs by itself on the timers, the title's 3D icons start at once or show the help, and the attack
// cut-scene's skip button jumps ahead. Everything is pressed with the scripted pointer where a
// player would see it.
#include "support/ContentFixture.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "presentation/Cam.h"

#include <vector>

namespace ip {
namespace {

constexpr int kFramesPerSecond = 60;

class ChainTest : public test::ContentFixture {
protected:
    int scene() { return world.scenes().activeSceneIndex(); }

    // A 3D icon, where the main camera shows it.
    void pressIcon(const std::string& name) {
        SceneObject* icon = world.find(name);
        ASSERT_NE(icon, nullptr) << name;
        const Vec3 at = Camera::main(world)->worldToScreenPoint(icon->transform().position());
        ASSERT_GT(at.z, 0) << name << " is behind the camera";
        tapAt({at.x, at.y});
    }
    // A canvas element, at the centre of its rectangle on the screen.
    void pressElement(const std::string& name) { tapElement(world.find(name), name); }
    bool imageShown(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        Image* i = o ? o->getComponent<Image>() : nullptr;
        return i && i->enabled() && o->activeInHierarchy();
    }
};

// Left alone, the title and the cut-scenes hand over on their timers: the splash (4 s) and the
// 250-frame gauge, then 25, 25, 45 and 25 s each, plus the real loading screen's second and its
// few frames of loading. The title's images stay behind and every scene draws through its own
// camera.
TEST_F(ChainTest, TheRoadFromTheTitleToTheMainMenuRunsByItself) {
    open(0);
    struct Arrival {
        int scene;
        int frame;
    };
    std::vector<Arrival> road{{0, 0}};
    int frame = 0;
    const int limit = 160 * kFramesPerSecond;
    while (frame < limit && scene() != 5) {
        step();
        ++frame;
        if (scene() != road.back().scene) {
            road.push_back({scene(), frame});
            ASSERT_NE(Camera::main(world), nullptr) << "scene " << scene();
            EXPECT_NE(Camera::main(world)->object().name(), "TitleCamera") << "scene " << scene();
        }
    }
    std::vector<int> scenes;
    for (const Arrival& a : road)
        scenes.push_back(a.scene);
    ASSERT_EQ(scenes, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Frames each scene ran: its timer, and at most two seconds more for the loading screen.
    const int timers[] = {4 * kFramesPerSecond + 250, 25 * kFramesPerSecond, 25 * kFramesPerSecond,
                          45 * kFramesPerSecond, 25 * kFramesPerSecond};
    for (int i = 0; i < 5; ++i) {
        const int ran = road[i + 1].frame - road[i].frame;
        EXPECT_GE(ran, timers[i]) << "scene " << i << " left early";
        EXPECT_LE(ran, timers[i] + 2 * kFramesPerSecond) << "scene " << i << " lingered";
    }
    SceneObject* images = world.objectAtPath("/allGUI");
    EXPECT_TRUE(!images || !images->activeInHierarchy()) << "the title's images came along";
    EXPECT_EQ(Cam::gameState, "mainMenu");
}

// The controls icon uncovers the help and Escape puts the title back; the start icon goes to the
// story at once, without the splash's wait.
TEST_F(ChainTest, TheTitleIconsShowTheHelpAndStartAtOnce) {
    open(0);
    step(10);
    ASSERT_TRUE(imageShown("/allGUI/iconControls"));
    pressIcon("iconControls");
    EXPECT_EQ(Cam::gameState, "controls");
    EXPECT_FALSE(imageShown("/allGUI/iconControls")) << "the band still covers the help";
    EXPECT_TRUE(imageShown("/allGUI/menuControls"));

    const auto f = world.time().frameCount();
    script().key(f, Key::Escape, true).key(f + 1, Key::Escape, false);
    step(2);
    EXPECT_EQ(Cam::gameState, "mainMenu");
    step();
    EXPECT_TRUE(imageShown("/allGUI/iconControls"));

    pressIcon("iconStart");
    EXPECT_EQ(scene(), 1);
    EXPECT_EQ(Cam::gameState, "play");
    EXPECT_LT(world.time().frameCount(), 4u * kFramesPerSecond) << "started only after the splash";
    ASSERT_NE(Camera::main(world), nullptr);
    EXPECT_EQ(Camera::main(world)->object().name(), "StoryCamera");
    // The title's images came along with the game camera, but none of them is shown in play.
    for (const char* image : {"title", "iconStart", "iconControls", "menuControls"})
        EXPECT_FALSE(imageShown(std::string("/allGUI/") + image)) << image;
}

// Each cut-scene has a skip button: the attack's loads the inner view at once, the others bring up
// their loading screen, which carries the player on to the next scene.
TEST_F(ChainTest, EveryCutSceneCanBeSkipped) {
    for (int cut : {1, 2, 4}) {
        SCOPED_TRACE("scene " + std::to_string(cut));
        open(cut);
        step(kFramesPerSecond);
        pressElement("Skip");
        EXPECT_TRUE(stepUntil([&] { return scene() != cut; }, 3 * kFramesPerSecond)) << "still playing";
        EXPECT_EQ(scene(), cut + 1);
    }
}

// Reading the controls help on the title holds it there; leaving the help lets it go on.
TEST_F(ChainTest, TheTitleWaitsWhileTheControlsHelpIsOpen) {
    open(0);
    step(10);
    pressIcon("iconControls");
    ASSERT_EQ(Cam::gameState, "controls");
    step(30 * kFramesPerSecond);
    EXPECT_EQ(scene(), 0) << "the title moved on under the help";
    const auto f = world.time().frameCount();
    script().key(f, Key::Escape, true).key(f + 1, Key::Escape, false);
    EXPECT_TRUE(stepUntil([&] { return scene() == 1; }, 30 * kFramesPerSecond));
}

// The attack's skip button loads the inner view at once; untouched, the attack runs its 45 s.
TEST_F(ChainTest, TheAttacksSkipButtonJumpsToTheInnerView) {
    open(3);
    step(2 * kFramesPerSecond);
    ASSERT_EQ(scene(), 3);
    pressElement("Skip");
    EXPECT_EQ(scene(), 4);
    step();
    ASSERT_NE(Camera::main(world), nullptr);
    EXPECT_EQ(Camera::main(world)->object().name(), "BayCamera");
}

// The people in the street react at their path nodes: a waver raises its arms for a while, the
// runner drops its arms at the first node and keeps them down.
TEST_F(ChainTest, PedestriansReactAtTheirPathNodes) {
    open(3);
    auto armsUp = [&](const char* who) {
        SceneObject* arms = world.objectAtPath(std::string("/People/") + who + "/Wave");
        EXPECT_NE(arms, nullptr) << who;
        return arms && arms->activeSelf();
    };
    ASSERT_FALSE(armsUp("Walker"));
    ASSERT_TRUE(armsUp("Runner"));
    ASSERT_TRUE(stepUntil([&] { return armsUp("Walker"); }, 15 * kFramesPerSecond)) << "never waved";
    ASSERT_TRUE(stepUntil([&] { return !armsUp("Walker"); }, 3 * kFramesPerSecond)) << "never stopped";
    EXPECT_FALSE(armsUp("Runner"));
    step(10 * kFramesPerSecond);
    EXPECT_FALSE(armsUp("Runner"));
}

} // namespace
} // namespace ip
