// The lock-on cursor's flight and attachment, the pointer crosshair, the camera-bound canvas, glow
// planes facing the camera, and the pointer-steered ship with its engine flames.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/UiService.h"
#include "presentation/CameraFacing.h"
#include "presentation/LockOnn.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace ip;

namespace {

// Loads small JSON scenes, feeds pointer and axis input, steps the world by a fixed frame time and
// reads back transforms, drawn pictures and component fields. The fixtures derive from one empty
// base, build their scene in the constructor or a helper, and keep raw pointers into it that hold
// only while those objects live. Computed poses are compared with a tolerance, while exact
// equality is kept for values that must not have changed or are simply assigned. Order within a
// frame matters: the cursor acts before the visibility pass, so a camera turn reaches it one frame
// late and the tests step once more to allow for it.
void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Same orientation, whichever sign the quaternion takes.
void expectSameRotation(Quat actual, Quat expected) {
    // A quaternion and its negative are the same rotation, hence the absolute value. The dot
    // product is the cosine of half the angle between the two, so this bound lets through about
    // 0.16 degrees, well under the smallest turn tested here, 0.54 degrees.
    EXPECT_GT(std::fabs(glm::dot(actual, expected)), 1 - 1e-6f)
        << "got " << actual.w << " " << actual.x << " " << actual.y << " " << actual.z;
}

// Adds nothing to WorldFixture. It names the suite for tests that load their own scene and is the
// common base of the fixtures below.
class PresentationTest : public test::WorldFixture {};

// The camera at the origin looking down +z, an enemy box 20 units ahead and a cursor made away from
// the camera (it must start at the camera all the same). Stepped at 100 frames a second.
class LockOnTest : public PresentationTest {
protected:
    // At 15 units a second one frame moves the cursor 0.15 units, which the flight test uses to
    // predict the distance at each frame.
    static constexpr float kDt = 0.01f;

    // The scene must be loaded before the lookups. The pointers are not handles: after a test
    // destroys the turret, target and left() must not be used again.
    LockOnTest() {
        load(R"([
            {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "Turret", "transform": {"position": [0, 0, 20]},
             "components": [{"type": "MeshRenderer", "mesh": "box"}]},
            {"name": "Cursor", "transform": {"position": [5, 5, 5]},
             "components": [{"type": "LockOnn", "theTarget": "/Turret"}]}])");
        camera = &world.find("Main Camera")->transform();
        target = &world.find("Turret")->transform();
        cursorObject = world.find("Cursor");
        cursor = cursorObject->getComponent<LockOnn>();
        cursorAt = &cursorObject->transform();
    }

    // Distance still to fly, measured from the live transforms. In flight this is also the scale
    // the cursor should have.
    float left() const { return math::distance(target->position(), cursorAt->position()); }
    // Half a turn about the vertical axis puts the turret, 20 units down +z, behind the camera
    // without moving either of them.
    void turnCameraAway() { camera->setEulerAngles({0, 180, 0}); }
    void turnCameraBack() { camera->setEulerAngles({0, 0, 0}); }

    Transform* camera = nullptr;
    Transform* target = nullptr;
    SceneObject* cursorObject = nullptr;
    LockOnn* cursor = nullptr;
    Transform* cursorAt = nullptr;
};

TEST_F(LockOnTest, FliesFromTheCameraShrinkingToTheDistanceLeftAndAttachesAfterAbout127Seconds) {
    // Its first frame: moved to the camera; the target has not been through a visibility pass yet.
    step(1, kDt);
    expectNear(cursorAt->position(), {0, 0, 0});
    ASSERT_EQ(cursor->state, "follow");

    int flightFrames = 0;
    // The cap of 1000 frames ends the loop if the cursor never attaches; the count of 127 checked
    // afterwards then fails instead of the test hanging.
    while (cursor->state == "follow" && flightFrames < 1000) {
        step(1, kDt);
        ++flightFrames;
        // The state is read again because the step just taken may have attached the cursor, and
        // from then on its size is no longer the distance left.
        if (cursor->state == "follow") {
            EXPECT_NEAR(cursorAt->localScale().x, left(), 1e-3f) << "frame " << flightFrames;
            EXPECT_EQ(cursorAt->localScale(), Vec3(cursorAt->localScale().x)) << "uniform";
            // Attaching happens once less than 1 unit is left, so a cursor still following has at
            // least that much to go.
            EXPECT_GE(left(), 1.0f);
            // Frame 1 leaves 19.85 and frame 126 leaves 1.10; frame 127 would leave 0.95, which is
            // below 1 and so attaches.
            EXPECT_NEAR(left(), 20 - 0.15f * static_cast<float>(flightFrames), 1e-3f) << "15 units a second";
        }
    }
    // 20 - 15 t < 1 first holds at t = 1.27 s.
    EXPECT_EQ(flightFrames, 127);
    EXPECT_NEAR(flightFrames * kDt, 1.27f, 1e-4f);
    EXPECT_EQ(cursor->state, "attatch");
    expectNear(cursorAt->position(), target->position());
    EXPECT_EQ(cursorAt->localScale(), Vec3(0.5f)) << "the attach step runs in the frame it attaches";
    // Clinging, it faces the camera behind it.
    expectNear(cursorAt->forward(), {0, 0, -1});
}

TEST_F(LockOnTest, SpinsAboutItsForwardAxisWhileItFlies) {
    step(2, kDt); // the start, then the first move
    // The up vector is perpendicular to the line of flight, so the angle between two of them one
    // frame apart is the whole spin. That holds only while forward stays on +z, which is checked
    // as well.
    Vec3 up0 = cursorAt->up();
    step(1, kDt);
    expectNear(cursorAt->forward(), {0, 0, 1});
    // 180 degrees a second: 1.8 degrees a frame about the line of flight.
    float turned = glm::degrees(std::acos(std::clamp(glm::dot(up0, cursorAt->up()), -1.0f, 1.0f)));
    // The clamp keeps rounding from pushing the dot product past 1, where acos would return NaN
    // and the comparison would fail for the wrong reason.
    EXPECT_NEAR(turned, 1.8f, 1e-2f);
}

TEST_F(LockOnTest, WaitsWhereItIsWhileTheTargetIsOffScreenAndGoesOnOnceSeenAgain) {
    // One starting frame and 29 moves leave 20 - 29 x 0.15 = 15.65 units, so the cursor is in
    // mid-flight when the camera turns.
    step(30, kDt);
    ASSERT_EQ(cursor->state, "follow");
    turnCameraAway();
    step(1, kDt); // the cursor acts before this frame's visibility pass has seen the turn
    const Vec3 at = cursorAt->position();
    const Vec3 size = cursorAt->localScale();
    const Quat facing = cursorAt->rotation();
    // Two seconds is longer than the whole flight of 1.27 s, so a cursor that did not wait would
    // have attached by now.
    step(200, kDt);
    EXPECT_EQ(cursorAt->position(), at);
    EXPECT_EQ(cursorAt->localScale(), size);
    EXPECT_EQ(cursorAt->rotation(), facing) << "no spin while waiting either";
    EXPECT_EQ(cursor->state, "follow");

    turnCameraBack();
    // Two frames, because the visibility pass of the first has to see the turret again before the
    // cursor can move in the second.
    step(2, kDt);
    EXPECT_LT(left(), math::distance(target->position(), at));
    EXPECT_TRUE(stepUntil([&] { return cursor->state == "attatch"; }, 200, kDt));
}

TEST_F(LockOnTest, OnceAttachedStaysOnTheTargetAtHalfSizeEvenOffScreen) {
    ASSERT_TRUE(stepUntil([&] { return cursor->state == "attatch"; }, 300, kDt));
    turnCameraAway();
    // The target jumps in one go, and the cursor has to be on it again without flying the gap.
    target->setPosition({4, 1, 20});
    step(10, kDt);
    EXPECT_EQ(cursor->state, "attatch") << "never back to follow";
    expectNear(cursorAt->position(), {4, 1, 20});
    EXPECT_EQ(cursorAt->localScale(), Vec3(0.5f));
    // Still turned toward the camera, wherever that stands.
    expectNear(cursorAt->forward(), math::normalized(camera->position() - target->position()));

    // The attached size comes from lockOnScale and is applied again while attached, so a change
    // made now shows one frame later.
    cursor->lockOnScale = 0.8f;
    step(1, kDt);
    EXPECT_EQ(cursorAt->localScale(), Vec3(0.8f));
}

TEST_F(LockOnTest, ATargetThatIsGoneLeavesTheCursorWhereItIs) {
    // Few enough frames to be still in flight, so standing still afterwards can only come from the
    // missing target.
    step(20, kDt);
    world.destroy(target->object());
    step(1, kDt); // the destruction lands at the end of this frame
    const Vec3 at = cursorAt->position();
    const Vec3 size = cursorAt->localScale();
    step(50, kDt);
    EXPECT_EQ(cursorAt->position(), at);
    EXPECT_EQ(cursorAt->localScale(), size);
    EXPECT_EQ(cursor->state, "follow");
}

TEST_F(LockOnTest, SetTargetPointsTheCursorAtAnotherEnemy) {
    SceneObject& other = make("Drone");
    other.transform().setPosition({0, 0, 10});
    // The cursor moves only toward a target that has been seen, so the drone needs a renderer for
    // the visibility pass to find.
    other.addComponent<MeshRenderer>().mesh = Mesh::box();
    // Set before the first step, so the flight starts at the camera and covers 10 units instead of
    // the 20 to the turret.
    cursor->SetTarget(&other);
    EXPECT_TRUE(cursor->theTarget.refersTo(&other));
    ASSERT_TRUE(stepUntil([&] { return cursor->state == "attatch"; }, 300, kDt));
    expectNear(cursorAt->position(), {0, 0, 10});
}

// Knows the size of one picture, as a window backend that loaded it would.
class SizedBackend : public UiBackend {
public:
    // An empty result means the size is not known, which is what the crosshair gets for a picture
    // other than this one.
    std::optional<IVec2> textureSize(const TextureRef& t) const override {
        if (t.path == "textures/crosshair.png") return IVec2{32, 16};
        return std::nullopt;
    }
};

class CrosshairTest : public PresentationTest {
protected:
    Crosshair1& crosshair(const char* texture) {
        // The screen height is needed to turn the pointer's y, counted from the bottom, into a
        // rectangle counted from the top.
        world.device().setScreenSize({800, 600});
        auto& c = make("Crosshair").addComponent<Crosshair1>();
        c.crosshairTexture = {texture};
        return c;
    }
};

TEST_F(CrosshairTest, HidesThePointerAndDrawsThePictureCentredOnItOncePerFrame) {
    world.ensureService<UiService>().setBackend(std::make_unique<SizedBackend>());
    crosshair("textures/crosshair.png");
    // Checked before the first frame, so that the hidden pointer afterwards is the crosshair's
    // doing.
    ASSERT_TRUE(world.input().cursorVisible());
    world.input().feedPointerPosition({100, 50});
    step();
    EXPECT_FALSE(world.input().cursorVisible());
    // Called in the layout pass too, the picture lands only once: in the repaint.
    auto drawn = ImmediateGui::of(world).drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture.path, "textures/crosshair.png");
    // Pointer y counts from the bottom, the rectangle from the top: 600 - 50 - 16 / 2.
    EXPECT_EQ(drawn[0].rect, (Rect{84, 542, 32, 16}));

    // In the top right corner the rectangle is 800 - 16 = 784 across and 600 - 600 - 8 = -8 down:
    // it stays centred on the pointer and is not pushed back inside the screen. One entry again
    // shows that the list does not grow from frame to frame.
    world.input().feedPointerPosition({800, 600});
    step();
    drawn = ImmediateGui::of(world).drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].rect, (Rect{784, -8, 32, 16}));
}

TEST_F(CrosshairTest, APictureOfUnknownSizeIsNotDrawn) {
    crosshair("textures/crosshair.png"); // the headless backend has loaded nothing
    step();
    // Hiding the pointer does not wait for a known picture size, so here neither pointer nor
    // picture is shown.
    EXPECT_FALSE(world.input().cursorVisible());
    EXPECT_TRUE(ImmediateGui::of(world).drawn().empty());
}

TEST_F(PresentationTest, CameraDetectBindsTheCanvasToTheMainCamera) {
    // The side camera comes first in the scene and is already bound to the canvas, so neither
    // keeping the old binding nor taking the first camera found would pass.
    load(R"([
        {"name": "Side", "components": [{"type": "Camera"}]},
        {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
        {"name": "Sign", "components": [{"type": "Canvas", "mode": "world", "camera": "/Side:Camera"},
                                        {"type": "CameraDetect"}]}])");
    step();
    auto* canvas = world.find("Sign")->getComponent<Canvas>();
    EXPECT_TRUE(canvas->camera.refersTo(world.find("Main Camera")->getComponent<Camera>()));
}

TEST_F(PresentationTest, CameraDetectWithoutAMainCameraLeavesTheCanvasAlone) {
    load(R"([
        {"name": "Side", "components": [{"type": "Camera"}]},
        {"name": "Sign", "components": [{"type": "Canvas", "mode": "world", "camera": "/Side:Camera"},
                                        {"type": "CameraDetect"}]}])");
    step();
    auto* canvas = world.find("Sign")->getComponent<Canvas>();
    // With no camera tagged MainCamera the old binding is kept, not cleared.
    EXPECT_TRUE(canvas->camera.refersTo(world.find("Side")->getComponent<Camera>()));
}

TEST_F(PresentationTest, GlowPlanesTurnBackTowardTheirCameraAndClearTheirGlow) {
    // Glow names no camera and has to end up with the main one, while Glow2 is given another.
    // Glow2 also has no child plane, and must still be turned.
    load(R"([
        {"name": "Main Camera", "tag": "MainCamera", "transform": {"euler": [20, 35, 10]},
         "components": [{"type": "Camera"}]},
        {"name": "Other", "transform": {"euler": [-30, 200, 0]}, "components": [{"type": "Camera"}]},
        {"name": "Glow", "transform": {"position": [3, 0, 8]}, "components": [{"type": "GlowPlaneOrient"}],
         "children": [{"name": "Plane", "components": [{"type": "MeshRenderer", "mesh": "quad",
                                                         "material": {"color": [1, 0.5, 0, 1]}}]}]},
        {"name": "Glow2", "components": [{"type": "GlowPlaneOrient", "m_Camera": "/Other:Camera"}]}])");
    step();
    for (auto [plane, view] : {std::pair{"Glow", "Main Camera"}, std::pair{"Glow2", "Other"}}) {
        SCOPED_TRACE(plane);
        const Transform& p = world.find(plane)->transform();
        const Transform& c = world.find(view)->transform();
        // The plane takes the camera's rotation turned back to front, whatever its own position:
        // Glow stands at (3, 0, 8) and still does not aim at the camera's location. Sharing the up
        // vector carries over the camera's 10 degree roll.
        expectNear(p.forward(), -c.forward());
        expectNear(p.up(), c.up());
    }
    auto* glow = world.find("Glow")->transform().child(0)->object().getComponent<MeshRenderer>();
    EXPECT_EQ(glow->material.color, (Color{0, 0, 0, 0}));

    // It follows the camera every frame.
    Transform& cam = world.find("Main Camera")->transform();
    // Yaw -90 makes the camera look along -x, so the plane must look along +x.
    cam.setEulerAngles({0, -90, 0});
    step();
    expectNear(world.find("Glow")->transform().forward(), {1, 0, 0});
}

// A ship in a 1920x1080 screen, its model a child, two engine flames; stepped at the physics rate.
class FlightTest : public PresentationTest {
protected:
    static constexpr float kDt = 0.02f;

    FlightTest() {
        world.device().setScreenSize({1920, 1080});
        load(R"([
            {"name": "Flame1", "components": [{"type": "Scale"}]},
            {"name": "Flame2", "components": [{"type": "Scale"}]},
            {"name": "Ship", "components": [{"type": "FPSMouseFlight", "shipModel": "/Ship/Model",
                                             "engineScale": ["/Flame1:Scale", "/Flame2:Scale"]}],
             "children": [{"name": "Model"}]}])");
        ship = world.find("Ship")->getComponent<FPSMouseFlight>();
        for (const char* name : {"Flame1", "Flame2"})
            flames.push_back(world.find(name)->getComponent<Scale>());
        // Steering goes by the pointer's offset from the screen centre, so starting at (960, 540)
        // keeps the ship straight until a test moves the pointer.
        pointer({960, 540});
    }

    void pointer(Vec2 at) { world.input().feedPointerPosition(at); }
    void throttle(float value) { world.input().feedAxis("Vertical", value); }

    FPSMouseFlight* ship = nullptr;
    std::vector<Scale*> flames;
};

TEST_F(FlightTest, ThrottleStaysBetweenZeroAndTheCeilingChangingOneAStep) {
    throttle(-1);
    step(5, kDt);
    EXPECT_EQ(ship->actualSpeed, 0) << "no reverse";
    for (Scale* f : flames) {
        EXPECT_FLOAT_EQ(f->scale, 0.15f) << "flames at rest size from the start";
        EXPECT_FALSE(f->firstUpdate);
    }

    throttle(1);
    // The throttle starts from 0, since holding reverse did not take it below, and gains one a
    // step.
    step(59, kDt);
    EXPECT_EQ(ship->actualSpeed, 59);
    step(1, kDt);
    EXPECT_EQ(ship->actualSpeed, 60) << "60 physics steps to full throttle";
    step(10, kDt);
    EXPECT_EQ(ship->actualSpeed, 60);
    EXPECT_EQ(ship->oldSpeed, 60);
    for (Scale* f : flames)
        EXPECT_FLOAT_EQ(f->scale, 0.5f) << "full-throttle flames";

    throttle(-1);
    // Thirty steps down from 60 is half throttle. Flame size runs linearly from 0.15 at rest to
    // 0.5 at full, so half gives 0.15 + 0.175 = 0.325.
    step(30, kDt);
    EXPECT_EQ(ship->actualSpeed, 30);
    for (Scale* f : flames)
        EXPECT_FLOAT_EQ(f->scale, 0.15f + 0.5f * 0.35f);

    // The flames are objects of their own, not children of the ship, so their pointers outlive it;
    // the ship pointer must not be used from here on.
    world.destroy(ship->object());
    step();
    for (Scale* f : flames)
        EXPECT_EQ(f->scale, 1) << "flames back to their own size when the ship goes";
}

TEST_F(FlightTest, FliesAlongItsForwardAtThrottleTimesMoveSpeed) {
    world.find("Ship")->transform().setEulerAngles({0, 90, 0});
    throttle(1);
    step(3, kDt);
    // Throttle 1, 2, 3 at 6 units a second each, for 0.02 s a step: 0.72 units along +x.
    expectNear(world.find("Ship")->transform().position(), {0.72f, 0, 0});
    // moveDirection is a velocity, not the step's displacement: throttle 3 times 6 units a second.
    expectNear(ship->moveDirection, {18, 0, 0});
}

TEST_F(FlightTest, ThePointersOffsetFromTheCentreTurnsTheShipAndTiltsItsModel) {
    struct Case {
        Vec2 pointer;
        float yaw, pitch; // degrees a step
    };
    // In the last row the pointer is 480 right of the centre and 270 below it, giving 480 x 0.002
    // = 0.96 and -270 x 0.002 = -0.54.
    const Case cases[] = {
        {{960, 540}, 0, 0},          // the centre: no turn
        {{1920, 540}, 1.92f, 0},     // the right edge: 2 x 960 x 0.001
        {{0, 540}, -1.92f, 0},       // the left edge
        {{960, 1080}, 0, 1.08f},     // the top edge: about the left axis
        {{1440, 270}, 0.96f, -0.54f} // both at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.pointer.x << ", " << c.pointer.y);
        Transform& t = world.find("Ship")->transform();
        // Turns add up from step to step, so the ship is reset to make each case's rotation the
        // result of a single step.
        t.setRotation(math::identity());
        pointer(c.pointer);
        step(1, kDt);
        // Despite its name, baseRotationX holds the yaw, from the pointer's horizontal offset, and
        // baseRotationY the pitch.
        EXPECT_NEAR(ship->baseRotationX, c.yaw, 1e-5f);
        EXPECT_NEAR(ship->baseRotationY, c.pitch, 1e-5f);
        expectSameRotation(t.rotation(),
                           math::angleAxis(c.yaw, math::kUp) * math::angleAxis(c.pitch, -math::kRight));
        // The model leans 30 times the step's turn on top of a constant half turn: at the right
        // edge 1.92 x 30 = 57.6 degrees of roll, at the top edge 1.08 x 30 = 32.4 degrees of
        // pitch.
        expectSameRotation(world.find("Ship/Model")->transform().localRotation(),
                           math::fromEuler({c.pitch * 30, 180, c.yaw * 30}));
    }
}

TEST_F(FlightTest, HoldingThePointerAtTheRightEdgeKeepsTurning) {
    // The pointer is fed once and stays put. The turn follows its position and not its movement,
    // so ten steps give 10 x 1.92 = 19.2 degrees.
    pointer({1920, 540});
    step(10, kDt);
    const float yaw = glm::radians(19.2f);
    expectNear(world.find("Ship")->transform().forward(), {std::sin(yaw), 0, std::cos(yaw)});
}

TEST_F(PresentationTest, AShipWithoutFlamesStillFlies) {
    load(R"([{"name": "Ship", "components": [{"type": "FPSMouseFlight"}]}])");
    world.input().feedAxis("Vertical", 1);
    step(2, 0.02f);
    EXPECT_EQ(world.find("Ship")->getComponent<FPSMouseFlight>()->actualSpeed, 2);
    // No pointer or screen size is set here, so the ship may turn a little; the check is only that
    // it moves ahead.
    EXPECT_GT(world.find("Ship")->transform().position().z, 0);
}

} // namespace
