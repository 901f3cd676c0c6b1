// The soldier range in a real (offscreen) window: the cursor the window applies as the player plays
// (held while the soldier is controlled, free over the inventory, the pause and another window),
// and mouse motion from SDL turning the camera by the look settings. Every input goes in as an SDL
// event, through the window, its input sources and the virtual-input layer.
#include "support/WorldFixture.h"

#include "app/Frontend.h"
#include "app/Settings.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/input/VirtualInput.h"
#include "engine/input/sdl/TouchOverlay.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/platform/sdl/Window.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/RectTransform.h"
#include "range/RangePause.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerInventory.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <memory>

namespace ip {
namespace {

class RangeWindowTest : public test::WorldFixture {
protected:
    void open(LookSettings look = {}) {
        std::string error;
        ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
        ASSERT_TRUE(world.scenes().loadSceneNow(7, error)) << error;
        world.input().setLookSettings(look);
        app::FrontendOptions options;
        options.offscreen = true;
        options.size = {320, 180};
        options.sound = false;
        options.contentDir = IRONPULSE_CONTENT_DIR;
        frontend = app::Frontend::open(world, options, error);
        ASSERT_TRUE(frontend) << error;
        cam = world.find("SoldierCamera")->getComponent<VESK_PlayerCamera>();
        inv = world.find("SoldierUI")->getComponent<VESK_PlayerInventory>();
        pause = world.find("Pause")->getComponent<RangePause>();
        ASSERT_TRUE(cam && inv && pause);
        frames(5);
    }
    void TearDown() override { frontend.reset(); }

    // One frame as the program runs it: window events, the world, the picture.
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            frontend->beforeFrame();
            step();
            frontend->afterFrame(false);
        }
    }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void press(SDL_Scancode key) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = frontend->window().id();
            e.key.keysym.scancode = key;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            push(e);
            frames(2);
        }
    }
    void moveMouse(int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = frontend->window().id();
        e.motion.x = 160;
        e.motion.y = 90;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        push(e);
        frames();
    }
    // A left click in the middle of an interface element, in window coordinates (y from the top).
    void click(SceneObject& element) {
        const Rect r = element.getComponent<RectTransform>()->screenRect();
        const int height = frontend->window().windowSize().y;
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = frontend->window().id();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = int(r.x + r.width / 2);
            e.button.y = height - int(r.y + r.height / 2);
            push(e);
            frames(2);
        }
    }
    void stick(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = 3;
        e.caxis.axis = Uint8(axis);
        e.caxis.value = value;
        push(e);
        frames();
    }
    void focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = frontend->window().id();
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        push(e);
        frames();
    }
    // Held: locked and hidden; free: neither.
    void expectCursor(bool held, const char* when) {
        EXPECT_EQ(frontend->window().cursorLocked(), held) << when;
        EXPECT_EQ(frontend->window().cursorShown(), !held) << when;
    }

    std::unique_ptr<app::Frontend> frontend;
    VESK_PlayerCamera* cam = nullptr;
    VESK_PlayerInventory* inv = nullptr;
    RangePause* pause = nullptr;
};

TEST_F(RangeWindowTest, TheCursorIsHeldWhileTheSoldierIsControlledAndFreeOtherwise) {
    open();
    expectCursor(true, "the soldier is controlled");

    press(SDL_SCANCODE_I);
    ASSERT_TRUE(inv->Visible);
    expectCursor(false, "the inventory is open");
    press(SDL_SCANCODE_I);
    ASSERT_FALSE(inv->Visible);
    expectCursor(true, "the inventory closed");

    press(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(pause->Paused);
    EXPECT_EQ(world.time().timeScale(), 0);
    EXPECT_TRUE(world.find("PausePanel")) << "the panel shows";
    expectCursor(false, "paused");
    const float yaw = cam->AimX();
    moveMouse(40, 0);
    EXPECT_EQ(cam->AimX(), yaw) << "the free mouse turns nothing while paused";
    press(SDL_SCANCODE_I);
    EXPECT_FALSE(inv->Visible) << "nor does the inventory open";
    press(SDL_SCANCODE_P);
    ASSERT_FALSE(pause->Paused);
    EXPECT_EQ(world.time().timeScale(), 1);
    EXPECT_FALSE(world.find("PausePanel"));
    expectCursor(true, "the pause is over");

    // The panel's button goes on too, clicked with the freed mouse.
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(pause->Paused);
    click(world.find("PausePanel")->transform().find("Box/Resume")->object());
    EXPECT_FALSE(pause->Paused);
    expectCursor(true, "resumed by the button");

    focus(false);
    expectCursor(false, "another window has the focus");
    focus(true);
    expectCursor(true, "the focus is back and the soldier still controlled");

    // Out of focus with the inventory open, the focus coming back leaves the cursor free.
    press(SDL_SCANCODE_I);
    focus(false);
    focus(true);
    expectCursor(false, "the inventory is still open");
}

// Mouse motion from the window turns the camera: yaw by "Mouse X", pitch by "Mouse Y" (mouse up
// looks up: the pitch goes negative), both by the sensitivity, the pitch turned over by invertY;
// the right stick follows the same settings.
TEST_F(RangeWindowTest, MouseMotionTurnsTheCameraByTheLookSettings) {
    struct Case {
        LookSettings look;
        float yaw, pitch; // per 20 px right and 10 px up
    };
    for (const Case& c :
         {Case{{1, false}, -5, -2.4f}, Case{{2, false}, -10, -4.8f}, Case{{1, true}, -5, 2.4f}}) {
        SCOPED_TRACE(testing::Message()
                     << "sensitivity " << c.look.sensitivity << " invertY " << c.look.invertY);
        open(c.look);
        const float yaw = cam->AimX(), pitch = cam->AimY();
        moveMouse(20, -10);
        EXPECT_NEAR(cam->AimX() - yaw, c.yaw, 1e-3f);
        EXPECT_NEAR(cam->AimY() - pitch, c.pitch, 1e-3f);
        // The right stick pushed fully up for one frame looks up like 12 px of mouse motion would.
        const float stickPitch = cam->AimY();
        stick(SDL_CONTROLLER_AXIS_RIGHTY, SDL_JOYSTICK_AXIS_MIN);
        stick(SDL_CONTROLLER_AXIS_RIGHTY, 0);
        EXPECT_NEAR(cam->AimY() - stickPitch, c.pitch * 1.2f, 1e-3f) << "the stick";
        frontend.reset();
        world.clear();
    }
}

// On a touch screen the range's stick and buttons sit clear of its display (the health ring, the
// weapon panel, the pick-up notice), whatever the shape of the screen.
TEST_F(RangeWindowTest, TouchControlsKeepClearOfTheDisplay) {
    std::string error;
    ASSERT_TRUE(app::applySettings(world, IRONPULSE_CONTENT_DIR, error)) << error;
    ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
    ASSERT_TRUE(world.scenes().loadSceneNow(7, error)) << error;
    IVec2 screen{0};
    TouchOverlay touch([&screen] { return ScreenSizes{screen, screen}; });
    touch.setLayout(*world.input().deviceProfiles().forScene(7).touch);
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080), IVec2(800, 600), IVec2(720, 1280)}) {
        screen = size;
        world.device().setScreenSize(size);
        step();
        for (const char* path : {"/HUD/HealthBack", "/HUD/WeaponBack", "/HUD/PickupMessage"}) {
            SceneObject* element = world.objectAtPath(path);
            ASSERT_TRUE(element) << path;
            const Rect r = element->getComponent<RectTransform>()->screenRect();
            for (const TouchOverlay::Area& a : touch.layout()) {
                // The nearest point of the element to the control's centre lies outside the control.
                const Vec2 nearest{std::clamp(a.centre.x, r.x, r.x + r.width),
                                   std::clamp(a.centre.y, r.y, r.y + r.height)};
                EXPECT_GT(glm::distance(nearest, a.centre), a.radius)
                    << size.x << "x" << size.y << ": " << a.label << " covers " << path;
            }
        }
    }
}

} // namespace
} // namespace ip
