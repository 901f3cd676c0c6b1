// Cameras: the main camera, aspect from the screen, and the mappings between world, viewport and
// screen points, checked as round trips and against the plain geometry of a view.
#include "engine/render/Camera.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "support/WorldFixture.h"

#include <cmath>

namespace ip::test {
namespace {

struct CameraSetup {
    const char* name;
    Vec3 position;
    Vec3 euler;
    float fieldOfView;
    Rect viewport;
};

const CameraSetup kSetups[] = {
    {"default", {0, 0, 0}, {0, 0, 0}, 60, {0, 0, 1, 1}},
    {"left half, narrow", {0, 0, 0}, {0, 0, 0}, 20, {0, 0, 0.5f, 1}},
    {"inset viewport", {0, 0, 0}, {0, 0, 0}, 60, {0.25f, 0.5f, 0.5f, 0.25f}},
    {"moved and turned", {3, 2, -5}, {10, 40, 0}, 45, {0, 0, 1, 1}},
    {"turned and rolled, inset", {-4, 1, 8}, {-20, 200, 15}, 75, {0.6f, 0.1f, 0.3f, 0.8f}},
};

class CameraTest : public WorldFixture {
protected:
    Camera& makeCamera(const CameraSetup& s) {
        SceneObject& o = make(s.name);
        o.transform().setPosition(s.position);
        o.transform().setEulerAngles(s.euler);
        Camera& c = o.addComponent<Camera>();
        c.fieldOfView = s.fieldOfView;
        c.viewport = s.viewport;
        return c;
    }
};

void expectNear(Vec3 a, Vec3 b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledActiveTaggedOne) {
    SceneObject& plain = make("Plain");
    plain.addComponent<Camera>();
    SceneObject& a = make("A");
    Camera& ca = a.addComponent<Camera>();
    a.setTag("MainCamera");
    SceneObject& b = make("B");
    Camera& cb = b.addComponent<Camera>();
    b.setTag("MainCamera");

    EXPECT_EQ(Camera::main(world), &ca);
    EXPECT_EQ(Camera::allEnabled(world).size(), 3u);
    ca.setEnabled(false);
    EXPECT_EQ(Camera::main(world), &cb);
    b.setActive(false);
    EXPECT_EQ(Camera::main(world), nullptr);
    EXPECT_EQ(Camera::allEnabled(world), std::vector<Camera*>{plain.getComponent<Camera>()});
    ca.setEnabled(true);
    EXPECT_EQ(Camera::main(world), &ca);
    world.destroyImmediate(a);
    EXPECT_EQ(Camera::main(world), nullptr);
}

TEST_F(CameraTest, AspectAndPixelRectFollowTheScreenAndViewport) {
    world.device().setScreenSize({800, 600});
    Camera& c = makeCamera(kSetups[0]);
    EXPECT_FLOAT_EQ(c.aspect(), 800.0f / 600.0f);
    c.viewport = {0.5f, 0.25f, 0.5f, 0.5f};
    EXPECT_EQ(c.pixelRect(), (Rect{400, 150, 400, 300}));
    EXPECT_FLOAT_EQ(c.aspect(), 400.0f / 300.0f);
    world.device().setScreenSize({1000, 300});
    EXPECT_FLOAT_EQ(c.aspect(), 500.0f / 150.0f);
}

// The view as geometry: the centre ray is the camera's forward axis starting on the near plane, the
// top and right edges lie half the vertical and horizontal field of view away from it, and +x of
// the viewport is the camera's right, +y its up.
TEST_F(CameraTest, RaysFollowTheFieldOfViewAndTheCameraAxes) {
    for (const CameraSetup& s : kSetups) {
        SCOPED_TRACE(s.name);
        Camera& c = makeCamera(s);
        const Transform& t = c.transform();
        Ray centre = c.viewportPointToRay({0.5f, 0.5f, 0});
        expectNear(centre.direction, t.forward(), 1e-5f, "centre direction");
        EXPECT_NEAR(glm::dot(centre.origin - t.position(), t.forward()), c.nearClip, 1e-5f);

        float halfV = s.fieldOfView * 0.5f;
        float halfH = std::atan(std::tan(halfV * math::kDegToRad) * c.aspect()) * math::kRadToDeg;
        Ray top = c.viewportPointToRay({0.5f, 1, 0});
        Ray right = c.viewportPointToRay({1, 0.5f, 0});
        EXPECT_NEAR(math::angleBetween(top.direction, t.forward()), halfV, 1e-2f);
        EXPECT_NEAR(math::angleBetween(right.direction, t.forward()), halfH, 1e-2f);
        EXPECT_GT(glm::dot(top.direction, t.up()), 0);
        EXPECT_GT(glm::dot(right.direction, t.right()), 0);
        EXPECT_NEAR(glm::length(right.direction), 1, 1e-5f);

        // The screen point at the viewport's centre pixel gives the same ray.
        Rect px = c.pixelRect();
        Ray fromScreen = c.screenPointToRay({px.x + px.width / 2, px.y + px.height / 2, 0});
        expectNear(fromScreen.direction, centre.direction, 1e-5f, "centre pixel");
        world.destroyImmediate(c.object());
    }
}

// Whatever lies on the ray through a screen point maps back to that point, with z its depth along
// the view axis; and a screen point with a depth maps back to the world point it came from.
TEST_F(CameraTest, ScreenAndViewportMappingsRoundTrip) {
    const Vec2 viewportPoints[] = {{0.5f, 0.5f}, {0, 0}, {1, 1}, {0.1f, 0.8f}, {0.93f, 0.2f}, {-0.2f, 1.3f}};
    for (const CameraSetup& s : kSetups) {
        SCOPED_TRACE(s.name);
        Camera& c = makeCamera(s);
        const Transform& t = c.transform();
        Rect px = c.pixelRect();
        for (Vec2 v : viewportPoints) {
            Ray ray = c.viewportPointToRay({v.x, v.y, 0});
            Vec3 onRay = ray.pointAt(12);
            Vec3 back = c.worldToViewportPoint(onRay);
            EXPECT_NEAR(back.x, v.x, 1e-4f);
            EXPECT_NEAR(back.y, v.y, 1e-4f);
            EXPECT_NEAR(back.z, glm::dot(onRay - t.position(), t.forward()), 1e-3f);

            Vec3 screen{px.x + v.x * px.width, px.y + v.y * px.height, 0};
            Ray sray = c.screenPointToRay(screen);
            Vec3 sback = c.worldToScreenPoint(sray.pointAt(30));
            EXPECT_NEAR(sback.x, screen.x, 2e-2f);
            EXPECT_NEAR(sback.y, screen.y, 2e-2f);

            Vec3 world = c.screenToWorldPoint({screen.x, screen.y, 7.5f});
            expectNear(c.worldToScreenPoint(world), {screen.x, screen.y, 7.5f}, 2e-2f,
                       "screen -> world -> screen");
            expectNear(c.viewportToWorldPoint({v.x, v.y, 7.5f}), world, 1e-3f, "viewport and screen agree");
        }
        world.destroyImmediate(c.object());
    }
}

TEST_F(CameraTest, WorldToScreenOfKnownPoints) {
    Camera& c = makeCamera(kSetups[0]); // 1280x720, looking down +z from the origin
    expectNear(c.worldToScreenPoint({0, 0, 7}), {640, 360, 7}, 1e-3f, "straight ahead");
    // Left-handed: +x is to the right of the picture, +y up.
    Vec3 upRight = c.worldToScreenPoint({1, 1, 5});
    EXPECT_GT(upRight.x, 640);
    EXPECT_GT(upRight.y, 360);
    // Half the vertical field of view up, at any depth, is the top edge.
    float top = 5 * std::tan(30 * math::kDegToRad);
    EXPECT_NEAR(c.worldToScreenPoint({0, top, 5}).y, 720, 1e-2f);
    // Behind the camera the depth is negative.
    EXPECT_LT(c.worldToScreenPoint({0, 0, -3}).z, 0);
}

// Degenerate cameras still give finite answers: a point in the camera's own plane is off screen, and
// a near plane of 0 (set in code; level data refuses it) still gives unit rays.
TEST_F(CameraTest, DegenerateCamerasGiveFiniteAnswers) {
    Camera& c = makeCamera(kSetups[0]);
    auto finite = [](Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (Vec3 p :
         {Vec3{1e38f, 0, 0}, Vec3{-1e38f, 5, 0}, Vec3{0, 0, 0}, Vec3{3, -2, 0}, Vec3{1e38f, 1e38f, 1e-30f}}) {
        Vec3 v = c.worldToViewportPoint(p);
        EXPECT_TRUE(finite(v)) << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(v.x < 0 || v.x > 1 || v.y < 0 || v.y > 1) << "a point at depth 0 is off screen";
        EXPECT_TRUE(finite(c.worldToScreenPoint(p)));
    }
    c.transform().setPosition({-1e38f, 0, 0});
    EXPECT_TRUE(finite(c.worldToViewportPoint({0, 0, 0})));

    c.transform().setPosition({0, 0, 0});
    c.nearClip = 0;
    for (Vec3 v : {Vec3{0.5f, 0.5f, 0}, Vec3{0, 1, 0}, Vec3{1, 0, 0}}) {
        Ray ray = c.viewportPointToRay(v);
        EXPECT_TRUE(finite(ray.direction) && finite(ray.origin));
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
    }
    expectNear(c.viewportPointToRay({0.5f, 0.5f, 0}).direction, {0, 0, 1}, 1e-6f, "centre ray");
}

TEST_F(CameraTest, LevelDataRefusesANearPlaneAtOrBehindTheEye) {
    for (const char* near : {"0", "-0.5"}) {
        std::string error = loadError(
            std::string(R"([{"name": "Eye", "components": [{"type": "Camera", "near": )") + near + "}]}]");
        EXPECT_NE(error.find("/Eye"), std::string::npos) << error;
        EXPECT_NE(error.find("\"near\" must be above 0"), std::string::npos) << error;
    }
    EXPECT_EQ(loadError(R"([{"name": "Eye", "components": [{"type": "Camera", "near": 0.01}]}])"), "");
}

TEST_F(CameraTest, FitAspectKeepsTheSidesInViewOnNarrowScreens) {
    Camera& c = makeCamera(kSetups[0]);
    c.fitAspect = 16.0f / 9;
    // The right edge of a 16:9 view at depth 5, and its top edge.
    const float tanHalf = std::tan(30 * math::kDegToRad);
    const Vec3 side{5 * tanHalf * 16 / 9, 0, 5}, top{0, 5 * tanHalf, 5};
    struct Case {
        IVec2 screen;
        float sideX, fov; // where the 16:9 side lands, and the field of view in use
    };
    const Case cases[] = {
        {{1280, 720}, 1280, 60},                                          // the shape itself: unchanged
        {{2560, 1080}, 1280 + 1280 * (16.0f / 9) / (2560.0f / 1080), 60}, // wider: unchanged, sees more
        {{800, 600}, 800, 2 * std::atan(tanHalf * (16.0f / 9) / (4.0f / 3)) * math::kRadToDeg},
        {{720, 1280}, 720, 2 * std::atan(tanHalf * (16.0f / 9) / (9.0f / 16)) * math::kRadToDeg},
    };
    for (const Case& k : cases) {
        world.device().setScreenSize(k.screen);
        EXPECT_NEAR(c.verticalFieldOfView(), k.fov, 1e-3f) << k.screen.x << "x" << k.screen.y;
        EXPECT_NEAR(c.worldToScreenPoint(side).x, k.sideX, 0.05f) << k.screen.x << "x" << k.screen.y;
        // Rays and projections agree on the widened view.
        Ray r = c.screenPointToRay({float(k.screen.x), float(k.screen.y) / 2, 1});
        EXPECT_NEAR(r.direction.x / r.direction.z,
                    float(k.screen.x) / 2 / (k.sideX - float(k.screen.x) / 2) * side.x / 5, 1e-3f);
    }
    c.fitAspect = 0;
    world.device().setScreenSize({720, 1280});
    EXPECT_NEAR(c.worldToScreenPoint(top).y, 1280, 0.05f) << "off: the vertical field holds";
}

} // namespace
} // namespace ip::test
