/*
 * Holds five small components, of which only the last two work together: the ship turns its
 * throttle into a flame size and writes it into each Scale it lists. The ship does its steering
 * and movement in the physics step, while the glow plane turns on every frame. The crosshair and
 * the canvas binding stand alone; the crosshair hides the pointer at start and shows it again when
 * disabled.
 */
#include "presentation/CameraFacing.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ImmediateGui.h"
#include "engine/ui/UiService.h"
#include "robot/Tags.h"

#include <algorithm>

namespace ip {

void Crosshair1::describe(Fields<Crosshair1>& f) {
    f.field("crosshairTexture", &Crosshair1::crosshairTexture);
}

void Crosshair1::onStart() {
    world().input().setCursorVisible(false);
}

void Crosshair1::onDisable() {
    world().input().setCursorVisible(true);
}

// The picture is drawn at its own size, which only a backend that loaded it knows; headless runs
// have no size to draw it at.
void Crosshair1::onGui() {
    auto size = world().ensureService<UiService>().backend().textureSize(crosshairTexture);
    if (!size) return;
    auto& gui = ImmediateGui::of(world());
    const Vec2 pointer = world().input().pointerPosition();
    // Half the size is taken off on both axes to centre the picture. A 64 by 32 picture with the
    // pointer at (400, 200) on a screen 600 high starts at x 400 - 32 = 368 and y 600 - 200 - 16 =
    // 384.
    const float w = static_cast<float>(size->x), h = static_cast<float>(size->y);
    // The pointer counts y from the bottom, the drawing rectangle from the top.
    gui.drawTexture(
        {pointer.x - w * 0.5f, static_cast<float>(gui.screenHeight()) - pointer.y - h * 0.5f, w, h},
        crosshairTexture);
}

void CameraDetect::describe(Fields<CameraDetect>&) {}

void CameraDetect::onStart() {
    Canvas* canvas = getComponent<Canvas>();
    SceneObject* main = world().findWithTag(tags::MainCamera);
    // With no canvas or no tagged camera, the canvas keeps the camera setting it has.
    if (!canvas || !main) return;
    if (Camera* camera = main->getComponent<Camera>()) canvas->camera = camera;
}

void GlowPlaneOrient::describe(Fields<GlowPlaneOrient>& f) {
    f.field("m_Camera", &GlowPlaneOrient::m_Camera);
}

void GlowPlaneOrient::onStart() {
    // A camera set in the level data wins; the main camera is looked up just this once.
    if (!m_Camera) m_Camera = Camera::main(world());
}

void GlowPlaneOrient::onFrame() {
    if (Camera* camera = m_Camera.get()) {
        const Transform& view = camera->object().transform();
        // Uses the reverse of the camera's own forward, not the line from plane to camera, so the
        // plane stays parallel to the screen wherever it stands and rolls with the view.
        transform().setRotation(math::lookRotation(-view.forward(), view.up()));
    }
    // Written on each frame, camera or not, so a colour set elsewhere does not last.
    if (Transform* first = transform().child(0))
        if (Drawable* glow = first->object().getComponent<Drawable>()) glow->material.color = {0, 0, 0, 0};
}

void Scale::describe(Fields<Scale>& f) {
    f.field("scale", &Scale::scale).field("firstUpdate", &Scale::firstUpdate);
    f.operation("UpdateScale", &Scale::UpdateScale);
}

void Scale::UpdateScale() {
    firstUpdate = false;
}

void FPSMouseFlight::describe(Fields<FPSMouseFlight>& f) {
    f.field("moveSpeed", &FPSMouseFlight::moveSpeed)
        .field("rotationSpeedX", &FPSMouseFlight::rotationSpeedX)
        .field("rotationSpeedY", &FPSMouseFlight::rotationSpeedY)
        .field("maxSpeed", &FPSMouseFlight::maxSpeed)
        .field("shipModel", &FPSMouseFlight::shipModel)
        .field("actualSpeed", &FPSMouseFlight::actualSpeed)
        .field("engineScale", &FPSMouseFlight::engineScale)
        .field("moveDirection", &FPSMouseFlight::moveDirection)
        .field("baseRotationX", &FPSMouseFlight::baseRotationX)
        .field("baseRotationY", &FPSMouseFlight::baseRotationY)
        .field("oldSpeed", &FPSMouseFlight::oldSpeed);
}

// With update false the size is written but the flame's firstUpdate flag is left alone.
void FPSMouseFlight::setFlames(float value, bool update) {
    for (const Handle<Scale>& h : engineScale)
        if (Scale* flame = h.get()) {
            flame->scale = value;
            if (update) flame->UpdateScale();
        }
}

void FPSMouseFlight::onStart() {
    setFlames(0.15f, true);
}

void FPSMouseFlight::onPhysicsStep() {
    auto& in = world().input();
    // The axis is added once per physics step with no time factor: held at 1, it takes 60 steps
    // from rest to the default maxSpeed. std::clamp needs maxSpeed to be at least 0.
    actualSpeed = std::clamp(actualSpeed + in.getAxis("Vertical"), 0.0f, maxSpeed);
    if (actualSpeed != oldSpeed) {
        // Flames run from 0.15 at rest to 0.5 at full throttle; at 30 of 60 the size is 0.15 + 0.5
        // * 0.35 = 0.325.
        setFlames(0.15f + actualSpeed / maxSpeed * 0.35f, true);
        oldSpeed = actualSpeed;
    }
    Transform& t = transform();
    // Taken before the turn below, so this step still moves along the old heading.
    moveDirection = t.transformDirection({0, 0, actualSpeed}) * moveSpeed;

    const Vec2 pointer = in.pointerPosition();
    const auto screen = world().device().screenSize();
    // The turn grows with the distance from the screen centre, where it is zero. At the default
    // speed, 300 pixels to the right give 2 * 300 * 0.001 = 0.6 per step.
    baseRotationX = rotationSpeedX * (pointer.x - static_cast<float>(screen.x) * 0.5f) * 0.001f;
    baseRotationY = rotationSpeedY * (pointer.y - static_cast<float>(screen.y) * 0.5f) * 0.001f;
    t.rotate(math::kUp, baseRotationX);
    t.rotate(-math::kRight, baseRotationY);
    // The lean is set from this step's turn, not added up, so the model levels out as the pointer
    // returns to the centre. A turn of 0.6 leans it by 18.
    if (Transform* model = shipModel.get())
        model->setLocalEulerAngles({baseRotationY * 30, 180, baseRotationX * 30});

    t.setPosition(t.position() + moveDirection * world().time().deltaTime());
}

void FPSMouseFlight::onDestroy() {
    // Puts the flames back to the size a Scale starts with.
    setFlames(1, false);
}

} // namespace ip
