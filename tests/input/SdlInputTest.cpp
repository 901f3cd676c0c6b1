/*
 * Feeds hand-built SDL events to the keyboard and mouse, gamepad and touch overlay sources and
 * checks the keys, buttons, axes and pointer that come out of VirtualInput. Each fixture test adds
 * its sources to one VirtualInput, passes events to a source's handle, calls frame() to begin a
 * new input frame, and then reads the result. Events handled between two frames show up together
 * in the next one, so an edge has to be read before frame() runs again. The sources and the
 * overlay read the screen sizes through a callback into the fixture, so a test can change the
 * display while they are alive. The later tests also load the shipped controls and check their
 * layout, their mapping and the errors given for bad settings.
 */
#include "engine/input/VirtualInput.h"
#include "engine/input/sdl/GamepadSource.h"
#include "engine/input/sdl/KeyboardMouseSource.h"
#include "engine/input/sdl/TouchOverlay.h"
#include "engine/math/Math.h"
#include "engine/scene/JsonDoc.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>

namespace ip {
namespace {

// Only the scancode identifies the key here; the keycode stays zero. The sources must therefore
// map keys by physical position, as keyFromScancode does.
SDL_Event keyEvent(SDL_Scancode scancode, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// The coordinates are in window units with y counted from the top, as SDL reports them. The
// default device id 0 stands for an ordinary mouse, while SDL_TOUCH_MOUSEID marks events that SDL
// makes up from touches.
SDL_Event mouseButton(int button, bool down, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = Uint8(button);
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

// Position and relative motion are passed separately and need not agree. A test can thus place the
// pointer with no turn, as with (10, 20, 0, 0), or give a turn of its own choosing.
SDL_Event mouseMotion(int x, int y, int xrel, int yrel, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    e.motion.which = which;
    return e;
}

// Stick values run from -32768 to 32767, and pushing a stick forward is negative. Triggers use
// only 0 to 32767. The pad argument is SDL's instance id, not a device index.
SDL_Event padAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = Uint8(axis);
    e.caxis.value = value;
    return e;
}

SDL_Event padButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.which = pad;
    e.cbutton.button = Uint8(button);
    return e;
}

// GoogleTest builds a fresh fixture for every test, so no held key, source or frame number carries
// over from one to the next.
class SdlInputTest : public ::testing::Test {
protected:
    // The reference is taken before the pointer is moved into input. Moving a unique_ptr leaves
    // the object at its address, so the reference stays good for as long as input keeps the
    // source.
    template <class Source, class... Args> Source& add(Args&&... args) {
        auto source = std::make_unique<Source>(std::forward<Args>(args)...);
        Source& ref = *source;
        input.addSource(std::move(source));
        return ref;
    }
    KeyboardMouseSource& keyboard() {
        // The lambda captures the fixture and not a copy of the sizes, so assigning to sizes in a
        // test affects the next event without building the source again.
        return add<KeyboardMouseSource>([this] { return sizes; });
    }
    GamepadSource& gamepad() {
        GamepadSettings settings;
        // With opening switched off, these tests depend only on the events they make up and not on
        // controllers plugged into the machine.
        settings.openDevices = false;
        return add<GamepadSource>(settings);
    }
    TouchOverlay& overlay() {
        return add<TouchOverlay>([this] { return sizes; });
    }

    // The counter is raised before it is passed, so the first frame is 1 and no number is used
    // twice. Without a new number here, edges from the last frame could not be told from new ones.
    void frame() { input.beginFrame(++frame_); }

    // Screen point (y from the bottom) as SDL's finger and window coordinates.
    SDL_Event finger(Uint32 type, SDL_FingerID id, Vec2 screen) const {
        // SDL gives finger positions as fractions of the window with y downwards. Dividing by size
        // - 1 sends the last pixel to exactly 1. On the 160x120 screen, (80, 90) becomes x = 80 /
        // 159 = 0.503 and y = 1 - 90 / 119 = 0.244.
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = screen.x / float(sizes.drawable.x - 1);
        e.tfinger.y = 1 - screen.y / float(sizes.drawable.y - 1);
        return e;
    }
    // A tap on a button: its key (or pointer button) goes down, then up again.
    void tap(TouchOverlay& touch, std::string_view label, std::optional<Key> key, int pointer) {
        // The centre is looked up at each call, so it follows the current layout and screen size.
        // Press and release get a frame each, which lets the two edges be checked apart and leaves
        // the control free for the next tap.
        const Vec2 at = touch.area(label).centre;
        EXPECT_TRUE(touch.handle(finger(SDL_FINGERDOWN, 3, at)));
        frame();
        // A key takes precedence when one is given, and the pointer number is then ignored. That
        // is why the tables of cases can carry -1 beside a key.
        EXPECT_TRUE(key ? input.getKeyDown(*key) : input.getMouseButtonDown(pointer));
        touch.handle(finger(SDL_FINGERUP, 3, at));
        frame();
        EXPECT_TRUE(key ? input.getKeyUp(*key) : input.getMouseButtonUp(pointer));
    }
    // Flips y for mouse events: on a 120 pixel high screen, y = 20 from the bottom becomes 99 from
    // the top. No density scale is applied, so this holds only while window and drawable sizes are
    // equal. Fractions of a pixel are cut off.
    IVec2 windowPoint(Vec2 screen) const { return {int(screen.x), int(sizes.drawable.y - 1 - screen.y)}; }

    // Owns every source made by add.
    VirtualInput input;
    // The window size comes first and the drawable size second. They start equal, so one window
    // unit is one pixel until a test changes that.
    ScreenSizes sizes{{160, 120}, {160, 120}};
    std::uint64_t frame_ = 0;
};

// The steps build on each other: W is held through a repeat and then released, while the left
// arrow stays down until the focus is lost at the end.
TEST_F(SdlInputTest, KeysGiveAxesAndEdgesThroughTheBindings) {
    auto& source = keyboard();
    EXPECT_TRUE(source.handle(keyEvent(SDL_SCANCODE_W, true)));
    frame();
    EXPECT_TRUE(input.getKeyDown(Key::W));
    EXPECT_TRUE(input.getKey(Key::W));
    EXPECT_EQ(input.getAxis("Vertical"), 1);

    // Auto-repeat neither repeats the edge nor releases the key.
    source.handle(keyEvent(SDL_SCANCODE_W, true, true));
    frame();
    EXPECT_FALSE(input.getKeyDown(Key::W));
    EXPECT_TRUE(input.getKey(Key::W));

    source.handle(keyEvent(SDL_SCANCODE_W, false));
    // W goes up and the arrow goes down within the same frame. Vertical must return to 0 while
    // Horizontal already reads -1, so one axis must not disturb the other.
    source.handle(keyEvent(SDL_SCANCODE_LEFT, true));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::W));
    EXPECT_EQ(input.getAxis("Vertical"), 0);
    EXPECT_EQ(input.getAxis("Horizontal"), -1);

    // A tap inside one frame keeps both edges.
    source.handle(keyEvent(SDL_SCANCODE_F, true));
    source.handle(keyEvent(SDL_SCANCODE_F, false));
    frame();
    EXPECT_TRUE(input.getKeyDown(Key::F));
    EXPECT_TRUE(input.getKeyUp(Key::F));
    EXPECT_FALSE(input.getKey(Key::F));

    // Releases are lost while the window has no focus, so losing it lets go of everything.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // The source reports the focus event as not consumed although it acts on it, so the return
    // value says nothing about whether keys were released.
    EXPECT_FALSE(source.handle(focus));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::LeftArrow));
    EXPECT_EQ(input.getAxis("Horizontal"), 0);
}

TEST(SdlKeyTable, EveryKeyHasAScancode) {
    // Two checks together prove a one-to-one table. A failed insert means two scancodes lead to
    // the same key, and a final count below kKeyCount means some key cannot be reached.
    std::set<Key> reached;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
        if (auto key = keyFromScancode(SDL_Scancode(s))) {
            EXPECT_TRUE(reached.insert(*key).second) << s;
        }
    EXPECT_EQ(reached.size(), kKeyCount);

    const std::pair<SDL_Scancode, Key> cases[] = {
        {SDL_SCANCODE_A, Key::A},
        {SDL_SCANCODE_Z, Key::Z},
        {SDL_SCANCODE_0, Key::Alpha0},
        {SDL_SCANCODE_1, Key::Alpha1},
        {SDL_SCANCODE_9, Key::Alpha9},
        {SDL_SCANCODE_F12, Key::F12},
        {SDL_SCANCODE_KP_0, Key::Keypad0},
        {SDL_SCANCODE_KP_9, Key::Keypad9},
        {SDL_SCANCODE_GRAVE, Key::BackQuote},
        {SDL_SCANCODE_LCTRL, Key::LeftControl},
        {SDL_SCANCODE_APOSTROPHE, Key::Quote},
    };
    for (const auto& [scancode, key] : cases)
        EXPECT_EQ(keyFromScancode(scancode), key) << keyName(key);
    // A scancode with no key of ours gives nullopt and not some default key.
    EXPECT_EQ(keyFromScancode(SDL_SCANCODE_CAPSLOCK), std::nullopt);
}

TEST_F(SdlInputTest, MouseButtonsPositionAndMotion) {
    auto& source = keyboard();
    // SDL numbers the middle button before the right one, while the engine counts left 0, right 1,
    // middle 2, so the mapping is not a plain subtraction of one.
    const std::pair<int, int> buttons[] = {{SDL_BUTTON_LEFT, 0},
                                           {SDL_BUTTON_RIGHT, 1},
                                           {SDL_BUTTON_MIDDLE, 2},
                                           {SDL_BUTTON_X1, 3},
                                           {SDL_BUTTON_X2, 4}};
    for (const auto& [sdl, ours] : buttons) {
        EXPECT_TRUE(source.handle(mouseButton(sdl, true, 10, 20)));
        frame();
        EXPECT_TRUE(input.getMouseButtonDown(ours)) << ours;
        // The window's y = 20 is turned round on the 120 pixel high screen: 119 - 20 = 99.
        EXPECT_EQ(input.pointerPosition(), Vec2(10, 99));
        source.handle(mouseButton(sdl, false, 10, 20));
        frame();
        EXPECT_TRUE(input.getMouseButtonUp(ours)) << ours;
    }

    // Each unit of mouse motion counts 0.1 on the axis, so 3 to the right gives 0.3. SDL's 2
    // downwards gives -0.2, because the engine's y points up.
    source.handle(mouseMotion(30, 0, 3, 2));
    frame();
    EXPECT_EQ(input.pointerPosition(), Vec2(30, 119));
    EXPECT_FLOAT_EQ(input.getAxis("Mouse X"), 0.3f);
    EXPECT_FLOAT_EQ(input.getAxis("Mouse Y"), -0.2f);

    // A high-density display: window units are two drawable pixels.
    sizes = {{80, 60}, {160, 120}};
    // The point is scaled by two before it is flipped: x = 10 * 2 = 20 and y = 119 - 20 * 2 = 79.
    source.handle(mouseMotion(10, 20, 0, 0));
    frame();
    EXPECT_EQ(input.pointerPosition(), Vec2(20, 79));
}

TEST_F(SdlInputTest, TouchEmulatedMouseIsLeftToAShownOverlay) {
    auto& touch = overlay();
    auto& source = keyboard();
    source.setTouchOverlay(&touch);

    // Before the overlay shows, SDL's emulated mouse is the only way touches arrive.
    EXPECT_TRUE(source.handle(mouseButton(SDL_BUTTON_LEFT, true, 80, 60, SDL_TOUCH_MOUSEID)));
    // The overlay is shown while an emulated press is still held. From here on new emulated events
    // are refused, but the release of that press has to get through or button 0 would stay down.
    touch.setEnabled(true);
    EXPECT_FALSE(source.handle(mouseMotion(81, 60, 1, 0, SDL_TOUCH_MOUSEID)));
    // The press taken earlier still gets its release.
    EXPECT_TRUE(source.handle(mouseButton(SDL_BUTTON_LEFT, false, 80, 60, SDL_TOUCH_MOUSEID)));
    EXPECT_FALSE(source.handle(mouseButton(SDL_BUTTON_LEFT, true, 80, 60, SDL_TOUCH_MOUSEID)));
    // Press and release both fell before this frame, so both edges show and the button is not
    // held. The refused motion must not have added to the delta either.
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_TRUE(input.getMouseButtonUp(0));
    EXPECT_FALSE(input.getMouseButton(0));
    EXPECT_EQ(input.mouseDelta(), Vec2(0));
    // A real mouse has another device id and is still accepted while the overlay is shown.
    EXPECT_TRUE(source.handle(mouseButton(SDL_BUTTON_LEFT, true, 80, 60)));

    // The game asks for a locked and hidden cursor throughout. The checks that follow show that an
    // enabled overlay overrides the request, and that it takes effect again once the overlay is
    // off.
    input.setCursorLock(CursorLock::Locked);
    input.setCursorVisible(false);
    EXPECT_FALSE(cursorMode(input, &touch).locked);
    EXPECT_TRUE(cursorMode(input, &touch).visible);
    touch.setEnabled(false);
    EXPECT_TRUE(cursorMode(input, &touch).locked);
    EXPECT_FALSE(cursorMode(input, &touch).visible);
    // A held game (a pause panel, an ad) frees the cursor for its buttons.
    EXPECT_FALSE(cursorMode(input, &touch, true).locked);
    EXPECT_TRUE(cursorMode(input, &touch, true).visible);
}

TEST_F(SdlInputTest, LeftStickGivesAxesPastTheDeadZoneAndKeysPastTheThreshold) {
    // Order matters in this table, since whether W is held depends on the rows before it. At 0.4
    // it stays held because it was pressed at full push, yet 0.45 does not press it after the
    // release at 0.3.
    auto& pad = gamepad();
    struct Case {
        float up; // stick pushed forward, 0..1
        float vertical;
        bool w;
    };
    // Out of the dead zone, past the key threshold, then back down through the hysteresis band
    // and up again short of the threshold.
    const Case cases[] = {{0.1f, 0, false},    {1, 1, true},          {0.5f, 0.375f, true},
                          {0.4f, 0.25f, true}, {0.3f, 0.125f, false}, {0.45f, 0.3125f, false},
                          {0, 0, false}};
    // The expected axis rescales what lies beyond a dead zone of 0.2, so it starts from 0 without
    // a jump: (0.5 - 0.2) / 0.8 = 0.375. The minus sign is there because SDL counts forward as
    // negative. The tolerance covers the cut to a whole number, such as -16383.5 to -16383.
    for (const auto& c : cases) {
        EXPECT_TRUE(pad.handle(padAxis(7, SDL_CONTROLLER_AXIS_LEFTY, Sint16(-c.up * 32767))));
        frame();
        EXPECT_NEAR(input.getAxis("Vertical"), c.vertical, 1e-3) << c.up;
        EXPECT_EQ(input.getKey(Key::W), c.w) << c.up;
    }

    pad.handle(padAxis(7, SDL_CONTROLLER_AXIS_LEFTX, 32767));
    frame();
    EXPECT_EQ(input.getAxis("Horizontal"), 1);
    EXPECT_TRUE(input.getKeyDown(Key::D));

    // Back at rest the axis is cleared, so the keyboard drives it again.
    pad.handle(padAxis(7, SDL_CONTROLLER_AXIS_LEFTX, 0));
    // A is fed straight into the input, past any source. If the stick still wrote its resting
    // value, Horizontal would read 0 instead of -1.
    input.feedKey(Key::A, true);
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::D));
    EXPECT_EQ(input.getAxis("Horizontal"), -1);
}

TEST_F(SdlInputTest, RightStickTurnsLikeTheMouse) {
    auto& pad = gamepad();
    pad.handle(padAxis(1, SDL_CONTROLLER_AXIS_RIGHTX, 32767));
    pad.handle(padAxis(1, SDL_CONTROLLER_AXIS_RIGHTY, 2000));
    // No event arrives between the two frames, yet both must show the full turn: a held stick
    // keeps turning every frame, unlike a mouse, which reports each motion once. The vertical
    // value of 2000 is about 6% of the travel and must add almost nothing.
    for (int i = 0; i < 2; ++i) {
        frame();
        EXPECT_NEAR(input.getAxis("Mouse X"), GamepadSettings{}.lookSpeed * 0.1f, 0.01);
        EXPECT_NEAR(input.getAxis("Mouse Y"), 0, 0.1);
    }
    // A stick rarely rests at exactly 0, so a leftover of 100 has to count as rest, or the view
    // would creep.
    pad.handle(padAxis(1, SDL_CONTROLLER_AXIS_RIGHTX, 100));
    frame();
    EXPECT_EQ(input.getAxis("Mouse X"), 0);
}

TEST_F(SdlInputTest, TriggerHoldsTheRifleWithHysteresis) {
    auto& pad = gamepad();
    // As parts of the full travel, the three values are about 0.61, 0.37 and 0.15. The first
    // presses, the middle one only keeps the press alive, and the last lets go. A trigger
    // trembling around a single limit would otherwise fire repeatedly.
    pad.handle(padAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 20000));
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0));
    pad.handle(padAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 12000));
    frame();
    EXPECT_TRUE(input.getMouseButton(0));
    EXPECT_FALSE(input.getMouseButtonDown(0));
    pad.handle(padAxis(3, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 5000));
    frame();
    EXPECT_TRUE(input.getMouseButtonUp(0));
    EXPECT_FALSE(input.getMouseButton(0));
    EXPECT_FALSE(input.getButton("Fire1"));

    // The left trigger drives pointer button 1 in the same way, and the named button bound to it
    // follows.
    pad.handle(padAxis(3, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(1));
    EXPECT_TRUE(input.getButtonDown("Fire2"));
}

TEST_F(SdlInputTest, FaceButtonsAndRemoval) {
    auto& pad = gamepad();
    struct Case {
        SDL_GameControllerButton button;
        std::optional<Key> key;
        int pointer;
    };
    // Some buttons share a control, such as Y and the right shoulder on F. Each row is released
    // and given a frame before the next, so every press here is a fresh edge.
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_A, Key::Space, -1},      {SDL_CONTROLLER_BUTTON_B, std::nullopt, 1},
        {SDL_CONTROLLER_BUTTON_Y, Key::F, -1},          {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::F, -1},
        {SDL_CONTROLLER_BUTTON_START, Key::Escape, -1}, {SDL_CONTROLLER_BUTTON_BACK, Key::Escape, -1}};
    for (const auto& c : cases) {
        pad.handle(padButton(2, c.button, true));
        frame();
        EXPECT_TRUE(c.key ? input.getKeyDown(*c.key) : input.getMouseButtonDown(c.pointer)) << c.button;
        pad.handle(padButton(2, c.button, false));
        frame();
        EXPECT_TRUE(c.key ? input.getKeyUp(*c.key) : input.getMouseButtonUp(c.pointer)) << c.button;
    }

    // Two buttons on one control: it stays held until both let go.
    pad.handle(padButton(2, SDL_CONTROLLER_BUTTON_Y, true));
    pad.handle(padButton(2, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true));
    pad.handle(padButton(2, SDL_CONTROLLER_BUTTON_Y, false));
    frame();
    // Y's release came after the shoulder's press, within the same frame. F must be held with no
    // release edge, so the holders have to be tracked per button and not just by the last event.
    EXPECT_TRUE(input.getKey(Key::F));
    EXPECT_FALSE(input.getKeyUp(Key::F));

    // A pad pulled out mid-press lets go of what it held.
    pad.handle(padButton(2, SDL_CONTROLLER_BUTTON_A, true));
    pad.handle(padAxis(2, SDL_CONTROLLER_AXIS_LEFTY, -32767));
    frame();
    ASSERT_TRUE(input.getKey(Key::Space) && input.getKey(Key::W));
    // For a removal SDL puts the instance id in which, the same number the button events carry. F
    // is still held by the shoulder button at this point, so three keys and the stick's axis have
    // to be let go at once.
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 2;
    EXPECT_TRUE(pad.handle(removed));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::Space));
    EXPECT_TRUE(input.getKeyUp(Key::F));
    EXPECT_TRUE(input.getKeyUp(Key::W));
    EXPECT_EQ(input.getAxis("Vertical"), 0);
}

TEST_F(SdlInputTest, GamepadWithTheRealSubsystemStartsWithoutDevices) {
    // Default settings are used here, unlike in gamepad(), so the source works with SDL's own
    // controller subsystem.
    auto& pad = add<GamepadSource>();
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // For an added device, which is a device index and not an instance id. The event is consumed
    // even though nothing can be opened, and the count of open pads stays at 0.
    added.cdevice.which = 99; // no such device index
    EXPECT_TRUE(pad.handle(added));
    EXPECT_EQ(pad.openCount(), 0);
    // Pad 5 was never opened by this source, and its events still count: they are told apart by id
    // alone.
    pad.handle(padButton(5, SDL_CONTROLLER_BUTTON_A, true));
    frame();
    EXPECT_TRUE(input.getKey(Key::Space));
}

TEST_F(SdlInputTest, FingerOnFireHoldsTheRifleAndIsConsumed) {
    auto& touch = overlay();
    // The overlay starts disabled. The first finger both enables it and already presses the button
    // under it, so that first touch is not lost.
    EXPECT_FALSE(touch.enabled());
    const Vec2 fire = touch.area("Fire").centre;
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERDOWN, 1, fire)));
    EXPECT_TRUE(touch.enabled());
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_TRUE(touch.pressed("Fire"));
    // Sliding off the button keeps it held until the finger lifts.
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERMOTION, 1, fire - Vec2(40, 0))));
    frame();
    EXPECT_TRUE(input.getMouseButton(0));
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERUP, 1, fire - Vec2(40, 0))));
    frame();
    EXPECT_TRUE(input.getMouseButtonUp(0));
}

TEST_F(SdlInputTest, StickAndButtonsWithTwoFingers) {
    auto& touch = overlay();
    // Two fingers with ids 10 and 11 each own a control. The stick finger lands on the centre and
    // then moves one radius up, the full push forward, while the other holds Fire.
    const auto stick = touch.area("Stick");
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERDOWN, 10, stick.centre)));
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERMOTION, 10, stick.centre + Vec2(0, stick.radius))));
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERDOWN, 11, touch.area("Fire").centre)));
    frame();
    EXPECT_GT(input.getAxis("Vertical"), 0.5f);
    EXPECT_TRUE(input.getKeyDown(Key::W));
    EXPECT_TRUE(input.getMouseButton(0));

    // Lifting one finger must release only its own control, so W stays held until finger 10 goes
    // up.
    touch.handle(finger(SDL_FINGERUP, 11, touch.area("Fire").centre));
    frame();
    EXPECT_TRUE(input.getMouseButtonUp(0));
    EXPECT_TRUE(input.getKey(Key::W));

    touch.handle(finger(SDL_FINGERUP, 10, stick.centre + Vec2(0, stick.radius)));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::W));
    EXPECT_EQ(input.getAxis("Vertical"), 0);
}

TEST_F(SdlInputTest, OverlayButtonsGiveTheirControls) {
    auto& touch = overlay();
    struct Case {
        const char* control;
        std::optional<Key> key;
        int pointer;
    };
    const Case cases[] = {{"Missile", std::nullopt, 1},
                          {"Jump", Key::Space, -1},
                          {"Target", Key::F, -1},
                          {"Back", Key::Escape, -1}};
    for (const auto& c : cases) {
        tap(touch, c.control, c.key, c.pointer);
    }
}

TEST_F(SdlInputTest, TouchOutsideTheControlsActsAsThePointer) {
    auto& touch = overlay();
    // This point lies clear of the controls on the 160x120 screen. The handler returns false
    // because no control took the finger, although the touch does drive the pointer and button 0.
    const Vec2 middle(80, 90);
    EXPECT_FALSE(touch.handle(finger(SDL_FINGERDOWN, 4, middle)));
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_NEAR(input.pointerPosition().x, middle.x, 0.01);
    EXPECT_NEAR(input.pointerPosition().y, middle.y, 0.01);
    // Holding Fire meanwhile: the tap's release does not cut the rifle off.
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERDOWN, 5, touch.area("Fire").centre)));
    EXPECT_FALSE(touch.handle(finger(SDL_FINGERUP, 4, middle)));
    // Button 0 has two holders, the tap and Fire. The tap ended after Fire was pressed, so the
    // button must stay down until finger 5 lifts as well.
    frame();
    EXPECT_TRUE(input.getMouseButton(0));
    touch.handle(finger(SDL_FINGERUP, 5, touch.area("Fire").centre));
    frame();
    EXPECT_TRUE(input.getMouseButtonUp(0));
}

TEST_F(SdlInputTest, MouseWorksTheOverlay) {
    auto& touch = overlay();
    auto& mouse = keyboard();
    mouse.setTouchOverlay(&touch);
    // The overlay is asked first, and the mouse source sees only what the overlay leaves. In the
    // other order a click on a control would also press the pointer button.
    auto route = [&](const SDL_Event& e) { return touch.handle(e) || mouse.handle(e); };

    const IVec2 jump = windowPoint(touch.area("Jump").centre);
    // Unlike a finger, a mouse click does not enable a hidden overlay.
    EXPECT_FALSE(touch.handle(mouseButton(SDL_BUTTON_LEFT, true, jump.x, jump.y))) << "hidden overlay";
    route(mouseButton(SDL_BUTTON_LEFT, false, jump.x, jump.y));
    touch.setEnabled(true);
    frame();

    EXPECT_TRUE(touch.handle(mouseButton(SDL_BUTTON_LEFT, true, jump.x, jump.y)));
    frame();
    EXPECT_TRUE(input.getKeyDown(Key::Space));
    // The click was consumed as Space, so it must not count as a left button press too.
    EXPECT_FALSE(input.getMouseButton(0));
    EXPECT_TRUE(touch.handle(mouseButton(SDL_BUTTON_LEFT, false, jump.x, jump.y)));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::Space));

    // Dragging the stick with the mouse does not turn the view.
    const auto stick = touch.area("Stick");
    // The drag goes one radius to the right, which is full deflection, so both the axis and the D
    // key respond.
    const IVec2 from = windowPoint(stick.centre), to = windowPoint(stick.centre + Vec2(stick.radius, 0));
    EXPECT_TRUE(route(mouseButton(SDL_BUTTON_LEFT, true, from.x, from.y)));
    EXPECT_TRUE(touch.handle(mouseMotion(to.x, to.y, to.x - from.x, 0)));
    frame();
    EXPECT_GT(input.getAxis("Horizontal"), 0.5f);
    EXPECT_TRUE(input.getKey(Key::D));
    // The overlay consumed the motion, so the mouse source never received it and no turn was
    // added.
    EXPECT_EQ(input.mouseDelta(), Vec2(0));
    route(mouseButton(SDL_BUTTON_LEFT, false, to.x, to.y));

    // Elsewhere the click is the mouse source's.
    EXPECT_FALSE(touch.handle(mouseButton(SDL_BUTTON_LEFT, true, 80, 10)));
    // The stick was let go just before this press, with no frame in between, so the next frame
    // shows both D going up and button 0 going down.
    EXPECT_TRUE(mouse.handle(mouseButton(SDL_BUTTON_LEFT, true, 80, 10)));
    frame();
    EXPECT_TRUE(input.getKeyUp(Key::D));
    EXPECT_TRUE(input.getMouseButtonDown(0));
}

// Over the title, menus and panels the game wants no touch controls: the overlay is not drawn and
// its places are the screen's, so a finger there is the pointer (a menu button under the Fire
// button can be tapped). In play it shows, and the mouse passing onto a control leaves the pointer
// (and the crosshair on it) where it was.
TEST_F(SdlInputTest, TheOverlayShowsOnlyWhileTheGameWantsItAndKeepsThePointerOffItsControls) {
    auto& touch = overlay();
    auto& mouse = keyboard();
    mouse.setTouchOverlay(&touch);
    touch.setEnabled(true);
    // Being enabled is not enough: the overlay is shown only when the game wants it too.
    touch.setWanted(false);
    EXPECT_FALSE(touch.shown());
    EXPECT_TRUE(touch.shapes().empty());
    const Vec2 fire = touch.area("Fire").centre;
    EXPECT_FALSE(touch.handle(finger(SDL_FINGERDOWN, 1, fire))) << "a menu under it takes the tap";
    frame();
    EXPECT_NEAR(glm::distance(input.pointerPosition(), fire), 0, 0.01f);
    EXPECT_TRUE(input.getMouseButtonDown(0));
    EXPECT_FALSE(touch.pressed("Fire"));
    touch.handle(finger(SDL_FINGERUP, 1, fire));
    frame();

    touch.setWanted(true);
    EXPECT_TRUE(touch.shown());
    EXPECT_FALSE(touch.shapes().empty());
    EXPECT_TRUE(mouse.handle(mouseMotion(80, 60, 1, 0)));
    frame();
    // The pointer now stands at (80, 59), clear of the controls, since 119 - 60 = 59. The next
    // motion ends on Fire and must leave it there while its relative part still turns the view.
    const Vec2 aimed = input.pointerPosition();
    const IVec2 onFire = windowPoint(fire);
    mouse.handle(mouseMotion(onFire.x, onFire.y, 5, 0));
    frame();
    EXPECT_EQ(input.pointerPosition(), aimed) << "the crosshair stays where it was";
    EXPECT_NE(input.mouseDelta(), Vec2(0));
    EXPECT_TRUE(touch.handle(finger(SDL_FINGERDOWN, 2, fire)));
    frame();
    EXPECT_TRUE(touch.pressed("Fire"));

    // Leaving play lets go of what the overlay held.
    touch.setWanted(false);
    frame();
    EXPECT_FALSE(input.getMouseButton(0));
}

TEST_F(SdlInputTest, FingersMadeUpFromTheMouseAreIgnored) {
    auto& touch = overlay();
    SDL_Event e = finger(SDL_FINGERDOWN, 1, touch.area("Fire").centre);
    // SDL can make up finger events from the mouse and marks them with this touch id. Taking them
    // would count a click twice and would bring up the overlay for someone using only a mouse.
    e.tfinger.touchId = SDL_MOUSE_TOUCHID;
    EXPECT_FALSE(touch.handle(e));
    EXPECT_FALSE(touch.enabled());
    frame();
    EXPECT_FALSE(input.getMouseButton(0));
}

// The shipped "controls" of settings.json, read as the program reads them.
DeviceProfiles shippedControls() {
    std::string error;
    auto doc = loadJsonDoc(std::string(IRONPULSE_CONTENT_DIR) + "/settings.json", "settings.json", error);
    DeviceProfiles p;
    // The document is tested first, so its root is not read when loading failed. This is an EXPECT
    // because ASSERT cannot be used in a function that returns a value; after a failure the caller
    // still gets the profiles as they stand.
    EXPECT_TRUE(doc && parseDeviceProfiles(doc->root.at("controls"), p, error)) << error;
    return p;
}

// The built-in buttons, the shipped general ones and the soldier range's: all on screen and apart,
// from a small window to an upright phone.
TEST_F(SdlInputTest, LayoutFitsEveryScreenShape) {
    auto& touch = overlay();
    const DeviceProfiles shipped = shippedControls();
    const std::pair<const char*, TouchLayout> layouts[] = {{"built in", TouchOverlay::builtInLayout()},
                                                           {"shipped", *shipped.forScene(0).touch},
                                                           {"soldier range", *shipped.forScene(7).touch}};
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        touch.setLayout(layout);
        for (IVec2 screen : {IVec2(160, 120), IVec2(1280, 720), IVec2(720, 1280), IVec2(300, 300)}) {
            // The layout is worked out from the current sizes, so a new screen needs no new
            // overlay.
            sizes = {screen, screen};
            const auto areas = touch.layout();
            // The stick has an area of its own besides the buttons, hence one more.
            ASSERT_EQ(areas.size(), layout.buttons.size() + 1);
            for (std::size_t i = 0; i < areas.size(); ++i) {
                const auto& a = areas[i];
                EXPECT_GT(a.radius, 0);
                EXPECT_GE(a.centre.x - a.radius, 0) << screen.x << " " << a.label;
                EXPECT_GE(a.centre.y - a.radius, 0) << screen.x << " " << a.label;
                EXPECT_LE(a.centre.x + a.radius, screen.x) << screen.x << " " << a.label;
                EXPECT_LE(a.centre.y + a.radius, screen.y) << screen.x << " " << a.label;
                // Starting at i + 1 checks each pair once. Two circles are apart when their
                // centres lie further from each other than the sum of their radii; touching is
                // already a failure, while touching the screen's edge is allowed.
                for (std::size_t j = i + 1; j < areas.size(); ++j)
                    EXPECT_GT(glm::distance(a.centre, areas[j].centre), a.radius + areas[j].radius)
                        << screen.x << "x" << screen.y << ": " << a.label << " overlaps " << areas[j].label;
            }
        }
    }
}

// On the soldier range every touch button and pad input presses what the soldier reads, and the
// robot game's scenes keep theirs.
TEST_F(SdlInputTest, TheSoldierRangeHasItsOwnTouchButtonsAndPadMap) {
    const DeviceProfiles shipped = shippedControls();
    // Scene 7 has settings of its own. Scene 6 is checked beside it to show that they do not leak
    // into the other scenes.
    const DeviceControls soldier = shipped.forScene(7);
    EXPECT_EQ(shipped.forScene(6).touch->buttons.front().label, "Fire");
    EXPECT_EQ(shipped.forScene(6).gamepad->at("Y").key, Key::F);

    auto& touch = overlay();
    touch.setEnabled(true);
    touch.setLayout(*soldier.touch);
    struct Press {
        const char* label;
        std::optional<Key> key;
        int pointer;
    };
    const Press touches[] = {
        {"Fire", std::nullopt, 0}, {"Aim", std::nullopt, 1},  {"Roll", Key::Space, -1},
        {"Use", Key::E, -1},       {"Cover", Key::X, -1},     {"Run", Key::LeftShift, -1},
        {"Reload", Key::R, -1},    {"Heal", Key::G, -1},      {"Crouch", Key::C, -1},
        {"Prev", Key::Alpha1, -1}, {"Next", Key::Alpha2, -1}, {"Bag", Key::I, -1},
        {"Pause", Key::Escape, -1}};
    // Matching counts make sure that a button added to the shipped layout cannot go untested: it
    // fails here until it has a row in the table.
    ASSERT_EQ(soldier.touch->buttons.size(), std::size(touches));
    sizes = {{1280, 720}, {1280, 720}};
    for (const auto& c : touches) {
        SCOPED_TRACE(c.label);
        // A button without a usable area stops the test before tap presses at its centre.
        ASSERT_GT(touch.area(c.label).radius, 0);
        tap(touch, c.label, c.key, c.pointer);
    }

    auto& pad = gamepad();
    pad.setMap(*soldier.gamepad);
    struct Button {
        SDL_GameControllerButton button;
        std::optional<Key> key;
        int pointer;
    };
    // The left of the pad and Back both give I. This works as a table because each button is
    // released, with a frame of its own, before the next one goes down.
    const Button buttons[] = {{SDL_CONTROLLER_BUTTON_A, Key::Space, -1},
                              {SDL_CONTROLLER_BUTTON_B, Key::X, -1},
                              {SDL_CONTROLLER_BUTTON_X, Key::E, -1},
                              {SDL_CONTROLLER_BUTTON_Y, Key::R, -1},
                              {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Key::Alpha1, -1},
                              {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, Key::Alpha2, -1},
                              {SDL_CONTROLLER_BUTTON_LEFTSTICK, Key::LeftShift, -1},
                              {SDL_CONTROLLER_BUTTON_RIGHTSTICK, std::nullopt, 2},
                              {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::G, -1},
                              {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::C, -1},
                              {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::I, -1},
                              {SDL_CONTROLLER_BUTTON_BACK, Key::I, -1},
                              {SDL_CONTROLLER_BUTTON_START, Key::Escape, -1}};
    for (const auto& c : buttons) {
        pad.handle(padButton(2, c.button, true));
        frame();
        EXPECT_TRUE(c.key ? input.getKeyDown(*c.key) : input.getMouseButtonDown(c.pointer)) << c.button;
        pad.handle(padButton(2, c.button, false));
        frame();
    }
    // This trigger stays pulled to the end of the test, so the right trigger is checked beside it
    // and the change of map has a pointer button to let go.
    pad.handle(padAxis(2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    frame();
    EXPECT_TRUE(input.getMouseButton(1)) << "the left trigger aims";
    pad.handle(padAxis(2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767));
    frame();
    EXPECT_TRUE(input.getButton("Fire1")) << "the right trigger fires";
    EXPECT_TRUE(input.getButton("Fire2")) << "while the left one still aims";
    pad.handle(padAxis(2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0));
    frame();
    EXPECT_FALSE(input.getButton("Fire1"));

    // Changing maps lets go of what the old one held.
    pad.handle(padButton(2, SDL_CONTROLLER_BUTTON_X, true));
    frame();
    ASSERT_TRUE(input.getKey(Key::E));
    // The X button and the left trigger are both still physically held. The new map must not leave
    // E or pointer button 1 stuck, since their releases would now be looked up under other
    // controls.
    pad.setMap(GamepadSource::builtInMap());
    frame();
    EXPECT_FALSE(input.getKey(Key::E));
    EXPECT_FALSE(input.getMouseButton(1));
}

// With looking by drag on, a finger away from the buttons turns the view and presses nothing.
TEST_F(SdlInputTest, AFreeFingerTurnsTheViewWhileLookingByDrag) {
    auto& touch = overlay();
    touch.setEnabled(true);
    touch.setLookByDrag(true);
    // The finger is not consumed, just like a free finger that acts as the pointer, but it presses
    // nothing in this mode.
    EXPECT_FALSE(touch.handle(finger(SDL_FINGERDOWN, 4, {80, 90})));
    frame();
    EXPECT_FALSE(input.getMouseButton(0));
    touch.handle(finger(SDL_FINGERMOTION, 4, {92, 86}));
    frame();
    // From (80, 90) to (92, 86) is 12 to the right and 4 down, with y pointing up. The tolerance
    // allows for the way through SDL's fractions and back.
    EXPECT_NEAR(input.mouseDelta().x, 12, 0.6f);
    EXPECT_NEAR(input.mouseDelta().y, -4, 0.6f);
    touch.handle(finger(SDL_FINGERUP, 4, {92, 86}));
    frame();
    // No press was ever given, so lifting the finger must not produce a release either.
    EXPECT_FALSE(input.getMouseButtonUp(0));

    touch.setLookByDrag(false);
    touch.handle(finger(SDL_FINGERDOWN, 5, {80, 90}));
    frame();
    EXPECT_TRUE(input.getMouseButtonDown(0)) << "the pointer again";
}

// Bad "controls" are one error at the place, and change nothing.
TEST_F(SdlInputTest, BadControlsNameThePlace) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({"gamepad": {"Z": {"key": "E"}}})", "/gamepad/Z: unknown gamepad input"},
        {R"({"gamepad": {"A": {"key": "Kick"}}})", "/gamepad/A/key: unknown key"},
        {R"({"gamepad": {"A": {"key": "E", "pointer": 0}}})", "/gamepad/A: give either"},
        {R"({"touch": {"buttons": [{"label": "Go", "key": "E"}]}})", "/touch/buttons/0/at:"},
        {R"({"touch": {"buttons": [{"label": "Stick", "key": "E", "at": [0.1, 0.1]}]}})",
         "/touch/buttons/0:"},
        {R"({"touch": {"stick": {"at": [-1, 0.2]}, "buttons": []}})", "/touch/stick/at:"},
        {R"({"touch": {"stick": {"radius": 0}, "buttons": []}})", "/touch/stick/radius:"},
        {R"({"touch": {"stick": {"size": 1}, "buttons": []}})", "/touch/stick/size: unknown stick setting"},
        {R"({"scenes": {"seven": {}}})", "/scenes/seven:"},
        {R"({"scenes": {"7": {"scenes": {}}}})", "/scenes/7/scenes: unknown section"},
        {R"({"keyboard": {}})", "/keyboard: unknown section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DeviceProfiles p;
        // One entry is put in beforehand, so that a failed parse which cleared or extended the map
        // would show in the size check below.
        p.all.gamepad = GamepadMap{{"A", DevicePress{}}};
        std::string error;
        EXPECT_FALSE(parseDeviceProfiles(nlohmann::json::parse(c.text), p, error));
        // With a start position of 0, rfind can match only at the beginning, so this is a test for
        // the prefix. The error must open with the path of the bad setting, and what follows the
        // given text is left free.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << error;
        EXPECT_EQ(p.all.gamepad->size(), 1u);
    }
    // A key name that is not text (a damaged file) is named in the error too, not thrown on.
    nlohmann::json damaged;
    // The byte 0xff can never occur in valid UTF-8, so the value is set directly instead of being
    // parsed from text. The literal is split because a hex escape takes in every hex digit after
    // it, and a, c and e are all hex digits.
    damaged["gamepad"]["A"]["key"] = std::string("S\xff"
                                                 "ace");
    DeviceProfiles p;
    std::string error;
    EXPECT_FALSE(parseDeviceProfiles(damaged, p, error));
    EXPECT_EQ(error.rfind("/gamepad/A/key: unknown key", 0), 0u) << error;
}

TEST_F(SdlInputTest, ShapesShowPressesAndTheKnob) {
    auto& touch = overlay();
    EXPECT_TRUE(touch.shapes().empty());
    touch.setEnabled(true);
    auto shapes = touch.shapes();
    // The stick gives two shapes, its ring at index 0 and its knob at index 1, and the five
    // built-in buttons give one each.
    ASSERT_EQ(shapes.size(), 7u);
    // A label that is not found gives a default shape, whose label then differs from the one asked
    // for in the comparison below.
    auto find = [](const std::vector<OverlayShape>& all, const std::string& label) {
        for (const auto& s : all)
            if (s.label == label) return s;
        return OverlayShape{};
    };
    // This is a copy, so it keeps the resting colour for comparison after shapes is filled again.
    const auto idle = find(shapes, "Fire");
    const auto stick = touch.area("Stick");
    EXPECT_EQ(shapes[0].kind, OverlayShape::Kind::Ring);
    EXPECT_EQ(shapes[1].centre, stick.centre);

    touch.handle(finger(SDL_FINGERDOWN, 1, touch.area("Fire").centre));
    touch.handle(finger(SDL_FINGERDOWN, 2, stick.centre + Vec2(-stick.radius, 0)));
    shapes = touch.shapes();
    const auto held = find(shapes, "Fire");
    // A held button is drawn both brighter and more opaque than at rest.
    EXPECT_GT(held.color.r, idle.color.r);
    EXPECT_GT(held.color.a, idle.color.a);
    // The knob follows the finger out to the rim, one radius to the left of the centre.
    EXPECT_NEAR(shapes[1].centre.x, stick.centre.x - stick.radius, 0.5);
    for (const char* label : {"Missile", "Jump", "Target", "Back"})
        EXPECT_EQ(find(shapes, label).label, label);

    // Hiding the overlay lets go of everything it held.
    frame();
    // The presses must have reached the input in a frame before the overlay is hidden, or there
    // would be nothing held and the release edges below would prove nothing.
    ASSERT_TRUE(input.getMouseButton(0) && input.getKey(Key::A));
    touch.setEnabled(false);
    frame();
    EXPECT_TRUE(input.getMouseButtonUp(0));
    EXPECT_TRUE(input.getKeyUp(Key::A));
    EXPECT_EQ(input.getAxis("Horizontal"), 0);
}

} // namespace
} // namespace ip
