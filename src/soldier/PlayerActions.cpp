// The soldier's actions that the controller starts from its input: the roll and the slide.
#include "soldier/PlayerController.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"

#include <algorithm>

namespace ip {

namespace {
// How far the camera's look-at point drops while the soldier slides, in the look-at point's own
// parent space: level data fits it to the rig by the scale of that parent.
constexpr float kSlideLookDrop = 2.5f;
constexpr float kSlideColliderHeight = 0.15f;
} // namespace

void VESK_PlayerController::roll() {
    if (isRolling || IsInCover || !PAnimator) return;
    const VirtualInput& in = world().input();
    const float h = in.getAxis("Horizontal");
    const float v = in.getAxis("Vertical");
    if (v < 0) return; // no backward roll
    isRolling = true;
    RollingStarted = true;
    int side = 0;
    if (h != 0) {
        // A sideways roll takes the gun off target.
        IsHoldingWeapon = false;
        IsAimed = false;
        if (h < 0)
            side = v > 0 ? -2 : -1;
        else
            side = v > 0 ? 2 : 1;
    }
    PAnimator->setInt("RollSide", side);
    PAnimator->setBool("Roll", true);
}

void VESK_PlayerController::waitRoll() {
    if (!isRolling) return;
    // Until the roll state plays, the request stands (and blocks a second one).
    if (currentStateInfoTag(0) != RollHashTag) return;
    isRolling = false;
    RollingStarted = false;
    PAnimator->setBool("Roll", false);
}

void VESK_PlayerController::slide() {
    if (isSliding || isRolling || IsInCover || !PAnimator) return;
    isSliding = true;
    PAnimator->setBool("Slide", true);
}

void VESK_PlayerController::waitSlide() {
    if (currentStateInfoTag(0) != SlideHashTag || currentAnimationTime(0) <= 0.1f) return;
    if (PAnimator->boolOf("Slide")) PAnimator->setBool("Slide", false);
    Transform* look = PCamera ? PCamera->LookAt.get() : nullptr;
    if (currentAnimationTime(0) <= 0.75f) {
        // Once, while the collider still stands: duck under whatever the slide passes below.
        if (PCollider && PCollider->height() == oldColliderHeight) {
            processCharRotation = false;
            PCollider->setHeight(kSlideColliderHeight);
            // Our soldier's origin is at its feet: a centre at 0 would sink half the capsule into the
            // floor and throw the body up, so the low capsule rests on the feet instead.
            Vec3 c = PCollider->center();
            c.y = std::max(PCollider->radius(), kSlideColliderHeight * 0.5f);
            PCollider->setCenter(c);
            if (look) look->setLocalPosition(look->localPosition() - Vec3(0, kSlideLookDrop, 0));
        }
        return;
    }
    isSliding = false;
    if (PCollider && PCollider->height() != oldColliderHeight) {
        if (look) look->setLocalPosition(look->localPosition() + Vec3(0, kSlideLookDrop, 0));
        PCollider->setHeight(oldColliderHeight);
        PCollider->setCenter(oldColliderVector);
        processCharRotation = true;
    }
}

} // namespace ip
