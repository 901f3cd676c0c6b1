/*
 * Orbits a third-person camera around the LookAt point. Mouse input builds up pitch and yaw, these
 * give a rotation, and the camera is set off from the orbit point by a pivot scaled with the
 * distance; avoidObstacles then shortens that way if something blocks it. The aim and crouch flags
 * choose the pitch limits and the pivot. diffPivot, AdjustAimVector and obstacleFraction carry
 * their smoothing from one frame to the next, so an extra call of ThirdPersonCamera within a frame
 * would speed up every transition.
 */
#include "soldier/PlayerCamera.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Fields.h"

#include <algorithm>

namespace ip {

void VESK_PlayerCamera::describe(Fields<VESK_PlayerCamera>& f) {
    f.field("IsAimed", &VESK_PlayerCamera::IsAimed)
        .field("IsAimedInCoverLeft", &VESK_PlayerCamera::IsAimedInCoverLeft)
        .field("IsCrouched", &VESK_PlayerCamera::IsCrouched)
        .field("CanControll", &VESK_PlayerCamera::CanControll)
        .field("LookAt", &VESK_PlayerCamera::LookAt)
        .field("MCamera", &VESK_PlayerCamera::MCamera)
        .field("CameraObject", &VESK_PlayerCamera::CameraObject)
        .field("AimTarget", &VESK_PlayerCamera::AimTarget)
        .field("targetHeight", &VESK_PlayerCamera::targetHeight)
        .field("distance", &VESK_PlayerCamera::distance)
        .field("maxDistance", &VESK_PlayerCamera::maxDistance)
        .field("minDistance", &VESK_PlayerCamera::minDistance)
        .field("xSpeed", &VESK_PlayerCamera::xSpeed)
        .field("ySpeed", &VESK_PlayerCamera::ySpeed)
        .field("yMinLimit", &VESK_PlayerCamera::yMinLimit)
        .field("yMaxLimit", &VESK_PlayerCamera::yMaxLimit)
        .field("yAimMinLimit", &VESK_PlayerCamera::yAimMinLimit)
        .field("yAimMaxLimit", &VESK_PlayerCamera::yAimMaxLimit)
        .field("Pivot", &VESK_PlayerCamera::Pivot)
        .field("PivotCrouch", &VESK_PlayerCamera::PivotCrouch)
        .field("AimPivot", &VESK_PlayerCamera::AimPivot)
        .field("AimCrouchPivot", &VESK_PlayerCamera::AimCrouchPivot)
        .field("AimInCoverLeftPivot", &VESK_PlayerCamera::AimInCoverLeftPivot)
        .field("AdjustAimUpAfter", &VESK_PlayerCamera::AdjustAimUpAfter)
        .field("AdjustAimUp", &VESK_PlayerCamera::AdjustAimUp)
        .field("AdjustAimDownAfter", &VESK_PlayerCamera::AdjustAimDownAfter)
        .field("AdjustAimDown", &VESK_PlayerCamera::AdjustAimDown)
        .field("rotationDampening", &VESK_PlayerCamera::rotationDampening)
        .field("zoomDampening", &VESK_PlayerCamera::zoomDampening)
        .field("timer", &VESK_PlayerCamera::timer)
        .field("bobbingSpeed", &VESK_PlayerCamera::bobbingSpeed)
        .field("bobbingAmount", &VESK_PlayerCamera::bobbingAmount)
        .field("midpoint", &VESK_PlayerCamera::midpoint)
        .field("obstacleMargin", &VESK_PlayerCamera::obstacleMargin)
        .field("x", &VESK_PlayerCamera::x)
        .field("y", &VESK_PlayerCamera::y)
        .field("yAim", &VESK_PlayerCamera::yAim)
        .field("xAim", &VESK_PlayerCamera::xAim)
        .field("currentDistance", &VESK_PlayerCamera::currentDistance)
        .field("correctedDistance", &VESK_PlayerCamera::correctedDistance)
        .field("obstacleFraction", &VESK_PlayerCamera::obstacleFraction);
}

// Takes off at most one full turn before clamping: with limits of -60 and 60, 370 becomes 10,
// while 800 becomes 440 and ends at 60. min must not be above max, as std::clamp requires.
float VESK_PlayerCamera::ClampAngle(float angle, float min, float max) {
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, min, max);
}

void VESK_PlayerCamera::onStart() {
    if (!CameraObject) CameraObject = Handle<Camera>(getComponent<Camera>());
    MCamera = Handle<Transform>(&transform());
    x = transform().eulerAngles().x;
    y = 9;
    // ThirdPersonCamera derives the other two distances from currentDistance, so it needs its
    // value before the first frame.
    currentDistance = desiredDistance = correctedDistance = distance;
    CanControll = true;
}

void VESK_PlayerCamera::onAfterFrame() {
    // ThirdPersonCamera uses LookAt without testing it, so this check has to stay in front of the
    // call.
    if (CanControll && LookAt) ThirdPersonCamera();
}

void VESK_PlayerCamera::ThirdPersonCamera() {
    const VirtualInput& in = world().input();
    const float mouseX = in.getAxis("Mouse X");
    const float mouseY = in.getAxis("Mouse Y");
    if (IsAimed) {
        // Aiming turns at half the normal pitch rate: with ySpeed 100, a mouse step of 1 changes
        // yAim by -1 but y by -2.
        yAim += mouseY * ySpeed * -0.01f;
        yAim = ClampAngle(yAim, static_cast<float>(yAimMinLimit), static_cast<float>(yAimMaxLimit));
    } else {
        y += mouseY * ySpeed * -0.02f;
        y = ClampAngle(y, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
        // Keeps the aim pitch level with the free one, so aiming starts from the current view. y
        // rests while aiming, so the view returns to its earlier pitch afterwards.
        yAim = y;
    }
    // Yaw adds up without limits in xAim, and x is overwritten from it every frame; a turn imposed
    // from outside must therefore go into xAim.
    xAim += mouseX * xSpeed * -0.01f;
    x = -xAim;
    const Quat q = math::fromEuler({IsAimed ? yAim : y, x, 0});

    // correctedDistance is provisional here: avoidObstacles replaces it with the hit distance when
    // the way is blocked.
    desiredDistance = correctedDistance = std::clamp(currentDistance, minDistance, maxDistance);
    AdjustCameraAim();

    Vec3 pivot = Pivot;
    if (IsAimed && IsCrouched)
        pivot = IsAimedInCoverLeft ? AimInCoverLeftPivot : AimCrouchPivot;
    else if (IsAimed)
        pivot = AimPivot;
    else if (IsCrouched)
        pivot = PivotCrouch;
    // Closes a tenth of the remaining gap per call, whatever the frame time: from 0 towards 1 it
    // goes 0.1, 0.19, 0.271.
    diffPivot = math::lerp(diffPivot, pivot, 0.1f);

    const Vec3 orbitPoint = LookAt->position() + Vec3(0, targetHeight, 0);
    // The distance scales the whole pivot, sideways and height parts included: a pivot of (0.5, 0,
    // 1) at distance 2 shifts the camera by 1 and 2 units along the rotated axes.
    const Vec3 position =
        avoidObstacles(orbitPoint, orbitPoint - q * (diffPivot + AdjustAimVector) * desiredDistance);
    transform().setPositionAndRotation(position, q);
    // Comes after the camera has been turned, because forward() must give this frame's direction.
    if (AimTarget) AimTarget->setPosition(position + transform().forward() * 10.0f);
}

// Returns the wanted position, or a nearer one on the same line if something stands between. The
// result is kept as a fraction of the way, so it still fits when the wanted distance changes.
Vec3 VESK_PlayerCamera::avoidObstacles(Vec3 orbitPoint, Vec3 position) {
    const Vec3 way = position - orbitPoint;
    const float length = glm::length(way);
    // Too short a way has no usable direction, and dividing by its length would spoil the ray.
    if (!(length > 1e-4f)) return position;
    const Ray ray{orbitPoint, way / length};
    float free = 1;
    // The soldier and this camera never count; nor do triggers, which stop nothing.
    for (const RaycastHit& hit :
         physics::raycastAll(world(), ray, length, kDefaultQueryMask, QueryTriggers::Ignore)) {
        const SceneObject* o = hit.object();
        if (!o || o->compareTag("Player") || o->compareTag("MainCamera")) continue;
        correctedDistance = hit.distance;
        // With a way of 4, a hit at 3 and a margin of 0.2, free is 2.8 / 4 = 0.7. A hit closer
        // than the margin gives 0, which puts the camera on the orbit point itself.
        free = std::max(0.0f, hit.distance - obstacleMargin) / length;
        break;
    }
    // In at once, so the view never shows the inside of a wall; out again smoothly.
    const float dt = world().time().deltaTime();
    // On the way out, zoomDampening 5 and a frame of 0.02 s close a tenth of the gap: 0.7 goes to
    // 0.73 when the way is clear.
    obstacleFraction =
        free < obstacleFraction ? free : math::lerp(obstacleFraction, free, zoomDampening * dt);
    return orbitPoint + way * obstacleFraction;
}

// Eases an extra pivot offset in once yAim passes a threshold, and back to zero when it returns. A
// threshold of 0 or a zero offset switches that direction off. Pitch falls as the mouse axis
// rises, hence the "less than" for up and "greater than" for down. It also works outside aiming,
// since yAim then follows y.
void VESK_PlayerCamera::AdjustCameraAim() {
    const Vec3 zero{0};
    if (AdjustAimUpAfter != 0 && AdjustAimUp != zero)
        AdjustAimVector = yAim < AdjustAimUpAfter ? math::lerp(AdjustAimVector, AdjustAimUp, 0.1f)
                                                  : math::lerp(AdjustAimVector, zero, 0.08f);
    if (AdjustAimDownAfter != 0 && AdjustAimDown != zero)
        AdjustAimVector = yAim > AdjustAimDownAfter ? math::lerp(AdjustAimVector, AdjustAimDown, 0.1f)
                                                    : math::lerp(AdjustAimVector, zero, 0.08f);
}

} // namespace ip
