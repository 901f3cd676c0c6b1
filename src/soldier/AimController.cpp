/*
 * Adjusts the soldier's pose once per frame, after animation. The camera's pitch becomes a factor
 * that scales parts of the spine's local quaternion, and the result is blended halfway with the
 * animated pose. The right hand is then turned toward the aim target, unless the weapon controller
 * reports that its minimum distance is reached. The spine goes first because a hand hanging below
 * it moves along, and the hand's position is read afterwards.
 */
#include "soldier/AimController.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/WeaponController.h"

#include <cfenv>
#include <cmath>

namespace ip {

void VESK_AimController::describe(Fields<VESK_AimController>& f) {
    using T = VESK_AimController;
    f.field("Active", &T::Active)
        .field("RotateTorso", &T::RotateTorso)
        .field("PCamera", &T::PCamera)
        .field("Character", &T::Character)
        .field("MiddleSpine", &T::MiddleSpine)
        .field("RightHand", &T::RightHand)
        .field("AimTarget", &T::AimTarget)
        .field("SpineRotationAdjust", &T::SpineRotationAdjust)
        .field("Spine1RotationAxis", &T::Spine1RotationAxis)
        .field("RightHandRotationAdjust", &T::RightHandRotationAdjust)
        .field("AimY", &T::AimY)
        .field("Spine1Rotation", &T::Spine1Rotation)
        .field("x", &T::x)
        .field("xSpeed", &T::xSpeed)
        .field("xMinLimit", &T::xMinLimit)
        .field("xMaxLimit", &T::xMaxLimit);
}

// For example, a pitch of 20 with adjust 8.5 gives 2.3529, which becomes 235.29, then 235, then
// 2.35.
float VESK_AimController::SpineRotationFor(float aimY, float adjust) {
    // nearbyint follows the default rounding mode, which sends halves to the even neighbour.
    return static_cast<float>(std::nearbyint(static_cast<double>(aimY / adjust) * 100.0) / 100.0);
}

void VESK_AimController::onCreate() {
    // A controller that is already set is kept; otherwise it is looked up on the object that
    // Character belongs to.
    if (!pController && Character) pController = Character->object().getComponent<VESK_PlayerController>();
}

void VESK_AimController::onAfterFrame() {
    if (!PCamera) return;
    // Copied before the Active test, so AimY follows the camera even while the aiming is switched
    // off.
    AimY = PCamera->AimY();
    if (!Active || std::isnan(AimY)) return;
    Spine1Rotation = SpineRotationFor(AimY, SpineRotationAdjust);
    // With xSpeed 13 a mouse movement of 2 changes x by -0.26. The sum carries over between frames
    // and is held to the limits, but only the RotateTorso branch below uses it.
    x += world().input().getAxis("Mouse X") * xSpeed * -0.01f;
    x = VESK_PlayerCamera::ClampAngle(x, xMinLimit, xMaxLimit);

    if (Transform* spine = MiddleSpine.get()) {
        const Quat q = spine->localRotation();
        const float s = Spine1Rotation;
        Quat target = q;
        if (RotateTorso) {
            // Quat takes w first. The x part is replaced rather than scaled, so at the limit of
            // 1.2 it becomes 0.4, while z is scaled by the pitch factor.
            target = Quat(q.w, x / 3, q.y, q.z * s);
        } else if (Spine1RotationAxis == RotationAxis::Z) {
            // The factor scales a raw quaternion component, not an angle: 1 keeps the animated
            // value and 0 removes it. The result is no longer of unit length.
            target.z *= s;
        } else if (Spine1RotationAxis == RotationAxis::Y) {
            target.y *= s;
        } else {
            target.x *= s;
        }
        // Leaves the whole method, so the hand keeps its animated rotation this frame too.
        if (std::isnan(target.x) || std::isnan(target.y) || std::isnan(target.z) || std::isnan(target.w))
            return;
        // Averaging the components does not give a unit quaternion, so the sum is divided by its
        // length; a length near zero has no usable direction and the spine stays as it was.
        const Quat mixed = q + (target - q) * 0.5f;
        const float len = glm::length(mixed);
        if (len > 1e-6f) spine->setLocalRotation(mixed / len);
    }

    const VESK_PlayerController* pc = pController.get();
    const VESK_WeaponController* wc = pc ? pc->PWController.get() : nullptr;
    if (wc && wc->ReachMinimumDistance) return;
    if (Transform* hand = RightHand.get(); hand && AimTarget) {
        const Vec3 toward = AimTarget->position() - hand->position();
        // A target at the hand's own position gives no direction to look in. The adjustment is
        // multiplied on the right, so it turns the hand about its own axes.
        if (glm::length(toward) > 1e-5f)
            hand->setRotation(math::lookRotation(toward) * RightHandRotationAdjust);
    }
}

} // namespace ip
