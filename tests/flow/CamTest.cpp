// The game camera and its state screens, and the 3D menu icons: which images each state shows, the
// Escape rules, the emblem's turn, the in-play counters, camera placement, the camera and image root
// kept across loads and handed over in the menu scene, hover scaling and presses by icon name.
#include "support/WorldFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/PointerEvent.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/ui/Graphics.h"
#include "presentation/Cam.h"
#include "presentation/Menus.h"
#include "robot/Robot.h"

#include <gmock/gmock.h>

#include <functional>
#include <map>
#include <optional>

using namespace ip;

namespace {

// Runs a check on every immediate-mode pass, after the camera's own (it is made later).
class GuiProbe : public Behaviour {
    IP_COMPONENT(GuiProbe)
public:
    std::function<void()> onPass;
    void onGui() override {
        if (onPass) onPass();
    }
};
void GuiProbe::describe(Fields<GuiProbe>&) {}

const char* const kImages[] = {"title",       "iconStart", "iconControls", "menuControls",
                               "bullet",      "health",    "missle",       "menuGameOver",
                               "iconVictory", "iconRetry", "iconMainMenu"};
const char* const kTexts[] = {"textHealth", "textAmmo", "textMissleAmmo"};
const char* const kIcons[] = {"iconStart", "iconControls", "iconRetry", "iconMainMenu"};

// The camera with its images under "allGUI", the emblem, the two sounds and the four 3D icons in
// front of it (children, so they travel with it); `extra` adds root objects.
std::string menuScene(const std::string& extra = "") {
    std::string refs, images, icons;
    for (const char* n : kImages) {
        refs += std::string(R"(, ")") + n + R"(": "/allGUI/)" + n + R"(:Image")";
        images += std::string(images.empty() ? "" : ", ") + R"({"name": ")" + n +
                  R"(", "components": [{"type": "Image"}]})";
    }
    for (const char* n : kTexts) {
        refs += std::string(R"(, ")") + n + R"(": "/allGUI/)" + n + R"(:Text")";
        images += std::string(R"(, {"name": ")") + n + R"(", "components": [{"type": "Text", "text": "-"}]})";
    }
    float x = -3;
    for (const char* n : kIcons) {
        icons += std::string(R"(, {"name": ")") + n + R"(", "transform": {"position": [)" +
                 std::to_string(x) +
                 R"(, 0, 10]}, "components": [{"type": "BoxCollider"},
                    {"type": "AudioSource", "clip": {"synth": "click", "length": 0.2}},
                    {"type": "Menus", "cityAudio": "/Camera/City", "menuAudio": "/Camera/Menu"}]})";
        x += 2;
    }
    return R"([
        {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"},
            {"type": "Cam", "allGui": "/allGUI", "cityAudio": "/Camera/City", "lockOnGUI": "/Camera/Emblem")" +
           refs + R"(}],
         "children": [
            {"name": "City", "components": [{"type": "AudioSource", "loop": true,
                                              "clip": {"synth": "music", "length": 4}}]},
            {"name": "Menu", "components": [{"type": "AudioSource", "loop": true, "playOnCreate": true,
                                              "clip": {"synth": "music", "length": 4}}]},
            {"name": "Emblem", "transform": {"position": [0, 5, 10]},
             "components": [{"type": "MeshRenderer", "mesh": "box"}]})" +
           icons + R"(]},
        {"name": "allGUI", "children": [)" +
           images + "]}" + extra + "]";
}

class CamTest : public test::WorldFixture {
protected:
    CamTest() { Registry::instance().add<GuiProbe>(); }

    // The menu scene alone, from text (no build index).
    void menu(const std::string& extra = "") {
        load(menuScene(extra));
        bind();
    }
    // The build: 0 the menu scene, 1 a level with its camera marker.
    void build(const std::string& levelExtra = "") {
        content.write("build.json", R"({"scenes": ["scenes/menu.json", "scenes/level.json"]})");
        content.write("scenes/menu.json", menuScene());
        content.write("scenes/level.json",
                      R"([{"name": "cameraPos", "transform": {"position": [0, 1, 0]}})" + levelExtra + "]");
        std::string error;
        ASSERT_TRUE(world.scenes().loadBuild(content.path(), error)) << error;
        ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
        bind();
    }
    void bind() {
        camObject = world.find("Camera");
        ASSERT_NE(camObject, nullptr);
        cam = camObject->getComponent<Cam>();
    }

    Image& image(const std::string& name) { return *world.find("allGUI/" + name)->getComponent<Image>(); }
    Text& text(const std::string& name) { return *world.find("allGUI/" + name)->getComponent<Text>(); }
    Drawable& emblem() { return *world.find("Camera/Emblem")->getComponent<Drawable>(); }
    AudioSource& sound(const std::string& path) { return *world.find(path)->getComponent<AudioSource>(); }
    // Every switched element by field name, the emblem's renderer as "lockOnGUI".
    std::map<std::string, bool> shown() {
        std::map<std::string, bool> out;
        for (const char* n : kImages)
            out[n] = image(n).enabled();
        for (const char* n : kTexts)
            out[n] = text(n).enabled();
        out["lockOnGUI"] = emblem().enabled();
        return out;
    }
    void showAll(bool on) {
        for (const char* n : kImages)
            image(n).setEnabled(on);
        for (const char* n : kTexts)
            text(n).setEnabled(on);
        emblem().setEnabled(on);
    }
    int count(const std::string& name) {
        int n = 0;
        for (SceneObject* o : world.allObjects())
            n += o->name() == name;
        return n;
    }
    GuiProbe& probe() { return make("Probe").addComponent<GuiProbe>(); }

    // Points at an icon, then presses and releases `button` on it, one frame each.
    void press(const std::string& icon, int button = 0) {
        SceneObject* target = world.find("Camera/" + icon);
        ASSERT_NE(target, nullptr) << icon;
        Vec3 at = Camera::main(world)->worldToScreenPoint(target->transform().position());
        auto f = world.time().frameCount();
        script()
            .pointer(f, {at.x, at.y})
            .pointerButton(f + 1, button, true)
            .pointerButton(f + 2, button, false);
        step(3);
    }
    void pointAt(Vec2 at) {
        script().pointer(world.time().frameCount(), at);
        step();
    }
    Vec2 screenPointOf(const std::string& icon) {
        Vec3 p =
            Camera::main(world)->worldToScreenPoint(world.find("Camera/" + icon)->transform().position());
        return {p.x, p.y};
    }

    test::ContentDir content;
    SceneObject* camObject = nullptr;
    Cam* cam = nullptr;
};

// Each state's screen from two starting points (everything on, everything off): the state's groups
// take their values, every image it leaves alone keeps its own. "makeSelection" shows its two icons
// and touches nothing else; the city sound stops only when play has ended.
TEST_F(CamTest, EachStateSwitchesItsGroupsAndLeavesTheRestAlone) {
    using Shown = std::map<std::string, bool>;
    auto only = [](std::initializer_list<const char*> on) {
        Shown s;
        for (const char* n : kImages)
            s[n] = false;
        for (const char* n : kTexts)
            s[n] = false;
        s["lockOnGUI"] = false;
        for (const char* n : on)
            s[n] = true;
        return s;
    };
    struct Case {
        const char* state;
        Shown touched;
        bool cityPlays;
    };
    const Case cases[] = {
        {"mainMenu", only({"title", "iconStart", "iconControls", "lockOnGUI"}), true},
        {"controls", only({"menuControls"}), true},
        {"play", only({"bullet", "health", "missle", "textHealth", "textAmmo", "textMissleAmmo"}), true},
        {"makeSelection", {{"iconRetry", true}, {"iconMainMenu", true}}, false},
        {"gameOver", only({"menuGameOver", "iconRetry", "iconMainMenu"}), false},
        {"victory", only({"iconVictory", "iconRetry", "iconMainMenu"}), true},
        {"paused", {}, true},
    };
    menu();
    for (const Case& c : cases)
        for (bool start : {true, false}) {
            showAll(start);
            sound("Camera/City").play();
            Cam::gameState = c.state;
            step();
            Shown expected;
            for (auto& [name, on] : shown())
                expected[name] = c.touched.contains(name) ? c.touched.at(name) : start;
            EXPECT_EQ(shown(), expected)
                << c.state << ", starting with everything " << (start ? "on" : "off");
            EXPECT_EQ(sound("Camera/City").isPlaying(), c.cityPlays) << c.state;
            EXPECT_EQ(Cam::gameState, c.state) << "no key, no robot: the state stays";
        }
}

// WinCondition on its own: the victory title only in "victory", the game-over title only in
// "gameOver", and retry and main menu offered only in those two, whatever it is asked.
TEST_F(CamTest, WinConditionOffersTheChoiceOnlyAfterAnOutcome) {
    menu();
    struct Case {
        const char* state;
        bool visible;
        bool victory, over, choice;
    };
    const Case cases[] = {
        {"victory", true, true, false, true},         {"victory", false, true, false, false},
        {"gameOver", true, false, true, true},        {"gameOver", false, false, true, false},
        {"play", true, false, false, false},          {"mainMenu", true, false, false, false},
        {"makeSelection", true, false, false, false},
    };
    for (const Case& c : cases) {
        showAll(!c.choice);
        Cam::gameState = c.state;
        cam->WinCondition(c.visible);
        EXPECT_EQ(image("iconVictory").enabled(), c.victory) << c.state << " " << c.visible;
        EXPECT_EQ(image("menuGameOver").enabled(), c.over) << c.state << " " << c.visible;
        EXPECT_EQ(image("iconRetry").enabled(), c.choice) << c.state << " " << c.visible;
        EXPECT_EQ(image("iconMainMenu").enabled(), c.choice) << c.state << " " << c.visible;
    }
}

// Holding Escape on the controls help goes back to the title in that same pass: the pass still
// shows the help, the next one shows the title.
TEST_F(CamTest, EscapeOnTheControlsHelpReturnsToTheTitleInTheSamePass) {
    menu();
    Cam::gameState = "controls";
    step();
    EXPECT_EQ(Cam::gameState, "controls");
    struct Pass {
        std::string state;
        bool help, title;
    };
    std::vector<Pass> passes;
    probe().onPass = [&] {
        passes.push_back({Cam::gameState, image("menuControls").enabled(), image("title").enabled()});
    };
    script().key(world.time().frameCount(), Key::Escape, true);
    step();
    ASSERT_EQ(passes.size(), 2u) << "a layout and a repaint pass per frame";
    EXPECT_EQ(passes[0].state, "mainMenu");
    EXPECT_TRUE(passes[0].help);
    EXPECT_FALSE(passes[0].title);
    EXPECT_EQ(passes[1].state, "mainMenu");
    EXPECT_FALSE(passes[1].help);
    EXPECT_TRUE(passes[1].title);
    EXPECT_FALSE(world.device().quitRequested()) << "the camera quits only in play";
    EXPECT_FLOAT_EQ(image("menuControls").transform().localScale().x, -0.05f);
}

// In play, Escape going down quits and, held, destroys the robot and offers retry and main menu.
// In every other state the camera neither quits nor touches the robot.
TEST_F(CamTest, EscapeInPlayQuitsAndAbandonsTheLevel) {
    menu(R"(, {"name": "J3", "tag": "J3"})");
    for (const char* state : {"mainMenu", "makeSelection", "gameOver", "victory"}) {
        Cam::gameState = state;
        auto f = world.time().frameCount();
        script().key(f, Key::Escape, true).key(f + 1, Key::Escape, false);
        step(2);
        EXPECT_FALSE(world.device().quitRequested()) << state;
        EXPECT_NE(world.find("J3"), nullptr) << state;
        EXPECT_EQ(Cam::gameState, state);
    }

    Cam::gameState = "play";
    step();
    image("iconRetry").setEnabled(false);
    script().key(world.time().frameCount(), Key::Escape, true);
    step();
    EXPECT_TRUE(world.device().quitRequested());
    EXPECT_EQ(world.find("J3"), nullptr);
    EXPECT_EQ(Cam::gameState, "makeSelection");
    EXPECT_TRUE(image("iconRetry").enabled()) << "the repaint pass already shows the choice";
    EXPECT_TRUE(image("bullet").enabled()) << "the counters stay as play left them";
}

// The emblem turns 2 degrees about its own up axis on every call of MainMenuIconVisibility, shown
// or hidden; states that do not call it ("makeSelection") leave it still.
TEST_F(CamTest, TheEmblemTurnsTwoDegreesPerInterfacePass) {
    menu();
    Transform& t = world.find("Camera/Emblem")->transform();
    const Quat tilted = math::fromEuler({30, 0, 0});
    t.setLocalRotation(tilted);
    int passes = 0;
    probe().onPass = [&] { ++passes; };
    for (const char* state : {"mainMenu", "play", "makeSelection"}) {
        Cam::gameState = state;
        const Quat before = t.localRotation();
        passes = 0;
        step(3);
        const float turn = Cam::gameState == std::string("makeSelection") ? 0.0f : 2.0f * passes;
        EXPECT_EQ(passes, 6) << state;
        EXPECT_LT(math::angleBetween(t.localRotation(), before * math::angleAxis(turn, math::kUp)), 0.01f)
            << state;
    }
    EXPECT_LT(math::angleBetween(t.localRotation(), tilted * math::angleAxis(24, math::kUp)), 0.01f);
}

// The counters show J3's class-wide counts while a robot named "J3" plays, whatever its model;
// without one they keep what they showed.
TEST_F(CamTest, CountersShowTheBaseRobotsCountsEvenForAVariant) {
    menu(R"(, {"name": "eyeBot"})");
    Cam::gameState = "play";
    step(2);
    EXPECT_EQ(text("textHealth").text, "-") << "no robot, nothing written";

    J3::health = 123;
    J3::ammo = 456;
    J3::missleAmmo = 7;
    SceneObject& robot = make("J3");
    robot.setTag("J3");
    J4& j4 = robot.addComponent<J4>();
    step(2);
    ASSERT_EQ(Cam::gameState, "play") << "the robot keeps the level in play while an enemy is left";
    EXPECT_EQ(j4.health, 400);
    EXPECT_EQ(text("textHealth").text, "123");
    EXPECT_EQ(text("textAmmo").text, "456");
    EXPECT_EQ(text("textMissleAmmo").text, "7");
    EXPECT_TRUE(text("textAmmo").enabled());
}

// Where CameraMovement puts the camera in each state, with and without a "cameraPos" marker.
TEST_F(CamTest, CameraMovementPlacesTheCameraByState) {
    menu(R"(, {"name": "cameraPos", "transform": {"position": [1, 2, 3], "euler": [0, 90, 10]}})");
    SceneObject* marker = world.find("cameraPos");
    const Vec3 startPos{-22.6f, 7.25f, 41.71f};
    const Quat startRot = math::fromEuler({0, 143.2f, 0});
    const Vec3 somewhere{5, 5, 5};
    const Quat someway = math::fromEuler({10, 20, 0});
    enum Where { Start, Stay, Marker };
    struct Case {
        const char* state;
        bool markerThere;
        Where expected;
    };
    const Case cases[] = {
        {"mainMenu", true, Start}, {"controls", false, Start},    {"gameOver", true, Stay},
        {"victory", true, Marker}, {"victory", false, Stay},      {"play", true, Marker},
        {"play", false, Stay},     {"makeSelection", true, Stay}, {"paused", true, Stay},
    };
    for (const Case& c : cases) {
        marker->setActive(c.markerThere);
        camObject->transform().setPositionAndRotation(somewhere, someway);
        Cam::gameState = c.state;
        cam->CameraMovement();
        const Transform& t = camObject->transform();
        const Vec3 p = c.expected == Start    ? startPos
                       : c.expected == Marker ? marker->transform().position()
                                              : somewhere;
        const Quat q = c.expected == Start    ? startRot
                       : c.expected == Marker ? marker->transform().rotation()
                                              : someway;
        EXPECT_TRUE(t.position() == p && t.rotation() == q)
            << c.state << (c.markerThere ? " with" : " without") << " the marker";
    }
}

// After every frame the camera follows the marker exactly, but only in play.
TEST_F(CamTest, TheCameraFollowsTheMarkerOnlyDuringPlay) {
    menu(R"(, {"name": "cameraPos", "transform": {"position": [1, 2, 3]}})");
    Transform& marker = world.find("cameraPos")->transform();
    Cam::gameState = "play";
    for (int i = 0; i < 3; ++i) {
        marker.setPositionAndRotation({1.0f + 0.37f * i, 2, 3}, math::fromEuler({0, 7.3f * i, 0}));
        step();
        EXPECT_TRUE(camObject->transform().position() == marker.position());
        // Equal up to the engine's renormalising of a stored rotation; a smoothed turn would lag by degrees.
        const Quat r = camObject->transform().rotation(), m = marker.rotation();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(r[k], m[k], 1e-6f) << "frame " << i;
    }
    const Vec3 last = camObject->transform().position();
    Cam::gameState = "mainMenu";
    marker.setPosition({9, 9, 9});
    step(2);
    EXPECT_TRUE(camObject->transform().position() == last) << "outside play the camera stays where it is";
}

// A "victory" brought back from a level becomes "mainMenu" in the menu scene before anything is
// drawn; in the level it stays.
TEST_F(CamTest, VictoryBecomesMainMenuOnlyInTheMenuScene) {
    build();
    step();
    Cam::gameState = "victory";
    step();
    EXPECT_EQ(Cam::gameState, "mainMenu");
    EXPECT_FALSE(image("iconVictory").enabled()) << "the victory title never showed in the menu scene";

    world.scenes().loadScene(1);
    step();
    ASSERT_EQ(world.scenes().activeSceneIndex(), 1);
    Cam::gameState = "victory";
    step(2);
    EXPECT_EQ(Cam::gameState, "victory");
    EXPECT_TRUE(image("iconVictory").enabled());
}

// The camera and its image root ride along into the level and go on working there.
TEST_F(CamTest, TheCameraAndItsImagesSurviveTheLevelLoad) {
    build(R"(, {"name": "LevelThing"})");
    step();
    Handle<SceneObject> camera(camObject), gui(world.find("allGUI"));
    world.scenes().loadScene(1);
    step();
    ASSERT_NE(world.find("LevelThing"), nullptr);
    EXPECT_TRUE(camera && gui);
    EXPECT_NE(world.find("Camera/Emblem"), nullptr) << "the camera's children come along";
    Cam::gameState = "play";
    step();
    EXPECT_TRUE(image("bullet").enabled());
    EXPECT_TRUE(camObject->transform().position() == Vec3(0, 1, 0)) << "placed on the level's marker";
}

// Pointer on an icon: its hover sound plays and it grows by (0.05, 0.05, 0); pointer off: exactly
// the scale it had, even where adding and subtracting in floats would miss it. Entered twice without
// leaving, it grows twice.
TEST_F(CamTest, HoverGrowsAnIconAndLeavingRestoresItExactly) {
    menu();
    SceneObject* icon = world.find("Camera/iconRetry");
    const Vec3 scale{0.23f, 0.07f, 1};
    icon->transform().setLocalScale(scale);
    pointAt(screenPointOf("iconRetry"));
    EXPECT_TRUE(icon->getComponent<AudioSource>()->isPlaying());
    EXPECT_TRUE(icon->transform().localScale() == scale + Vec3(0.05f, 0.05f, 0));
    EXPECT_FLOAT_EQ(icon->transform().localScale().z, 1);
    pointAt({5, 5});
    EXPECT_TRUE(icon->transform().localScale() == scale);

    Menus& menus = *icon->getComponent<Menus>();
    menus.onPointerEnter({});
    menus.onPointerEnter({});
    EXPECT_FLOAT_EQ(icon->transform().localScale().x, 0.33f);
    EXPECT_FLOAT_EQ(icon->transform().localScale().y, 0.17f);
    menus.onPointerExit({});
    menus.onPointerExit({});
    EXPECT_TRUE(icon->transform().localScale() == scale);
    // Something else rescaled it in between: the exit takes the step off what is there now.
    menus.onPointerEnter({});
    icon->transform().setLocalScale({2, 2, 2});
    menus.onPointerExit({});
    EXPECT_FLOAT_EQ(icon->transform().localScale().x, 1.95f);
    EXPECT_FLOAT_EQ(icon->transform().localScale().z, 2);
}

// A primary press on each icon, in the real build: the state it sets, the scene that follows and
// the sounds. Other buttons do nothing.
TEST_F(CamTest, PressesActByIconName) {
    struct Case {
        const char* icon;
        const char* from;
        const char* state;
        int scene;
        std::optional<bool> menuPlays, cityPlays;
    };
    const Case cases[] = {
        {"iconStart", "mainMenu", "play", 1, false, true},
        {"iconControls", "mainMenu", "controls", 0, true, false},
        {"iconRetry", "makeSelection", "play", 1, true, true},
        {"iconMainMenu", "makeSelection", "mainMenu", 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        world.clear();
        build();
        step();
        Cam::gameState = c.from;
        press(c.icon, 1);
        EXPECT_EQ(Cam::gameState, c.from) << c.icon << ": the right button does nothing";

        press(c.icon);
        EXPECT_EQ(Cam::gameState, c.state) << c.icon;
        EXPECT_EQ(world.scenes().activeSceneIndex(), c.scene) << c.icon;
        if (c.menuPlays) {
            EXPECT_EQ(sound("Camera/Menu").isPlaying(), *c.menuPlays) << c.icon;
        }
        if (c.cityPlays) {
            EXPECT_EQ(sound("Camera/City").isPlaying(), *c.cityPlays) << c.icon;
        }
    }
}

// Back to the menu from a level: the old camera and image root are renamed, the menu scene loads and
// its own pair removes them before its first frame, leaving one camera and one image root.
TEST_F(CamTest, TheMainMenuIconHandsOverToTheMenuScenesOwnCamera) {
    build();
    step();
    press("iconStart");
    ASSERT_EQ(world.scenes().activeSceneIndex(), 1);
    Handle<SceneObject> oldCamera(world.find("Camera")), oldGui(world.find("allGUI"));
    script()
        .key(world.time().frameCount(), Key::Escape, true)
        .key(world.time().frameCount() + 1, Key::Escape, false);
    step(2);
    ASSERT_EQ(Cam::gameState, "makeSelection");

    press("iconMainMenu");
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0);
    EXPECT_EQ(Cam::gameState, "mainMenu");
    EXPECT_FALSE(oldCamera) << "the surviving camera is gone";
    EXPECT_FALSE(oldGui);
    EXPECT_EQ(count("Camera"), 1);
    EXPECT_EQ(count("allGUI"), 1);
    EXPECT_EQ(count("oldCamera") + count("oldGUI"), 0);
    EXPECT_TRUE(image("title").enabled()) << "the new pair shows the title";

    // The new pair is kept in its turn.
    world.scenes().loadScene(1);
    step();
    EXPECT_EQ(count("Camera"), 1);
    EXPECT_EQ(count("allGUI"), 1);
}

// Left empty in level data, every reference is skipped; with no camera pair to rename, the press
// still sets the state.
TEST_F(CamTest, MissingReferencesAndObjectsAreSkipped) {
    load(R"([{"name": "View", "components": [{"type": "Cam"}]},
             {"name": "iconMainMenu", "components": [{"type": "Menus"}]}])");
    for (const char* state : {"mainMenu", "controls", "play", "makeSelection", "gameOver", "victory"}) {
        Cam::gameState = state;
        step();
        EXPECT_EQ(Cam::gameState, state);
    }
    Menus& menus = *world.find("iconMainMenu")->getComponent<Menus>();
    menus.onPointerEnter({});
    menus.onPointerExit({});
    menus.onPointerDown({});
    step();
    EXPECT_EQ(Cam::gameState, "mainMenu");
}

} // namespace
