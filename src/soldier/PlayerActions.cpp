// The soldier's actions that the controller starts from its input: cover, stepping over obstacles,
// picking things up, pushing, the roll and the slide.
#include "soldier/PlayerController.h"

#include "soldier/JumpObject.h"
#include "soldier/PlayerGUI.h"
#include "soldier/WeaponController.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"

#include <algorithm>

namespace ip {

namespace {
// How far the camera's look-at point drops while the soldier slides, in the look-at point's own
// parent space: level data fits it to the rig by the scale of that parent.
constexpr float kSlideLookDrop = 2.5f;
constexpr float kSlideColliderHeight = 0.15f;
// Reach of the cover rays: the wall in front of the knees or the waist, the open edge beside either
// shoulder, and keeping contact with the wall.
constexpr float kCoverReach = 0.5f;
constexpr float kEdgeReach = 1.0f;
constexpr float kEdgeOffset = 0.9f;
constexpr float kContactReach = 1.7f;
constexpr float kContactDistance = 2.878f;
constexpr float kContactSpeed = 1.2f;
constexpr float kObstacleReach = 1.0f;
// The push probe looks this far ahead, a push needs the surface within kPushContact, a walk faster
// than kPushSpeed, and hands the soldier's velocity over only while the body has slowed against it.
constexpr float kPushReach = 1.8f;
constexpr float kPushContact = 1.0f;
constexpr float kPushSpeed = 0.4f;
constexpr float kPushHandOver = 0.9f;
// The hand closes on a pick-up this far into the reach.
constexpr float kPickUpTaken = 0.42f;
} // namespace

void VESK_PlayerController::Cover() {
    if (IsInCover || !PAnimator) return;
    setPlayerPoints();
    const Vec3 ahead = transform().forward();
    RaycastHit knee;
    if (!physics::raycast(world(), {pDown, ahead}, &knee, kCoverReach)) return;
    RaycastHit waist;
    const bool tall = physics::raycast(world(), {pMiddle, ahead}, &waist, kCoverReach);
    if (!tall) IsCrouched = true; // low cover; a tall one keeps the soldier as it stands
    coverHit = tall ? waist : knee;
    transform().setForward(-coverHit.normal);
    IsInCover = true;
    processCharRotation = false;
    reachCoverLimit = false;
    Animator& a = *PAnimator;
    a.setBool("Crouch", IsCrouched);
    a.setBool("StartCover", true);
    a.setBool("InCover", true);
    a.setInt("EvadeSide", 0);
}

void VESK_PlayerController::WaitStartCover() {
    if (!IsInCover || IsDead || currentStateInfoTag(0) != StartCoverHashTag) return;
    Animator& a = *PAnimator;
    a.setFloat("VerticalSpeed", 0, 5, world().time().deltaTime());
    if (a.boolOf("StartCover")) a.setBool("StartCover", false);
}

void VESK_PlayerController::LimitCoverMovement() {
    if (!IsInCover || wasUncovering || !PAnimator) return;
    Animator& a = *PAnimator;
    Transform& t = transform();
    const float dt = world().time().deltaTime();
    const Vec3 ahead = t.forward();
    const Vec3 shoulder(0, 0.8f, 0);
    bool atEdge = false;
    if (!physics::raycast(world(), {t.position() + t.right() * kEdgeOffset + shoulder, ahead}, nullptr,
                          kEdgeReach)) {
        a.setFloat("HorizontalSpeed", 0, 1, dt);
        a.setInt("CoverSide", 1);
        // Moving back left lets go of the edge. Each open edge decides on its own, so on a narrow
        // pillar with both open the left one has the last word.
        atEdge = !(CurrentHorizontalSpeed < -0.05f);
    }
    if (!physics::raycast(world(), {t.position() - t.right() * kEdgeOffset + shoulder, ahead}, nullptr,
                          kEdgeReach)) {
        a.setFloat("HorizontalSpeed", 0, 1, dt);
        a.setInt("CoverSide", -1);
        atEdge = !(CurrentHorizontalSpeed > 0.05f);
    }
    setPlayerPoints();
    if (physics::raycast(world(), {pMiddle, ahead}, &coverHit, kContactReach) &&
        math::distance(t.position(), coverHit.point) > kContactDistance)
        t.setPosition(t.position() + ahead * (kContactSpeed * dt));
    if (!atEdge) a.setInt("CoverSide", 0);
    reachCoverLimit = atEdge;
}

void VESK_PlayerController::Uncover(bool Evade) {
    if (!IsInCover || !PAnimator) return;
    IsInCover = false;
    wasUncovering = true;
    int side = 0;
    if (Evade) side = currentHorizontalInput > 0.1f ? 1 : currentHorizontalInput < -0.1f ? -1 : 0;
    PAnimator->setInt("EvadeSide", side);
    PAnimator->setBool("InCover", false);
}

void VESK_PlayerController::WaitUncover() {
    if (IsInCover || !wasUncovering || IsDead) return;
    if (currentStateInfoTag(0) == CoverHashTag && currentAnimationTime(0) > 0.15f) {
        processCharRotation = true;
        wasUncovering = false;
    }
}

bool VESK_PlayerController::checkOrPassOverObstacle() {
    if (isPassingOver) return false;
    const float s = transform().lossyScale().y;
    setPlayerPoints();
    const Vec3 ahead = transform().forward();
    RaycastHit face;
    if (!physics::raycast(world(), {pDown, ahead}, &face, kObstacleReach)) return false;
    Transform* obstacle = face.transform();
    VESK_JumpObject* mark = obstacle ? obstacle->getComponent<VESK_JumpObject>() : nullptr;
    if (!mark) return false;
    const VESK_Jump::Type kind = mark->JumpType;
    float height = transform().position().y + 0.5f * s - 0.5f * obstacle->lossyScale().y;
    const bool waist = physics::raycast(world(), {pMiddle, ahead}, nullptr, kObstacleReach);
    if (!waist && kind == VESK_Jump::Type::JumpOver) {
        height += 0.8f;
    } else if (!waist && kind == VESK_Jump::Type::StepUp) {
        height += 0.2f;
    } else {
        // Only a wall climb passes an obstacle that reaches the waist, and only below head height.
        const bool head = physics::raycast(world(), {pTop, ahead}, nullptr, kObstacleReach);
        if (head || !waist || kind != VESK_Jump::Type::JumpWall) return false;
        height += 4.6f;
    }
    jumpHeight = height;
    jumpType = VESK_Jump::nameOf(kind);
    transform().setForward(-face.normal);
    return true;
}

void VESK_PlayerController::stepOver() {
    if (isPassingOver || !PAnimator || !checkOrPassOverObstacle()) return;
    isPassingOver = true;
    processCharRotation = false;
    PAnimator->setBool(jumpType, true);
    IsInCover = false;
}

void VESK_PlayerController::WaitStepOver() {
    if (currentStateInfoTag(0) != JumpHashTag || !PAnimator) return;
    ApplyJumpHeight();
    const float t = currentAnimationTime(0);
    if (jumpType == "JumpOver" || t > 0) startedJump = true;
    isPassingOver = true;
    if (!jumpType.empty()) PAnimator->setBool(jumpType, false);
    StepOverEnd();
}

void VESK_PlayerController::ApplyJumpHeight() {
    const float t = currentAnimationTime(0);
    if (!(t > 0 && t < 0.1f)) return;
    const float rate = jumpType == "JumpWall" ? 0.02f : 0.09f;
    Transform& tr = transform();
    const Vec3 p = tr.position();
    tr.setPosition(math::lerp(p, Vec3(p.x, jumpHeight, p.z), rate));
}

void VESK_PlayerController::StepOverEnd() {
    const float t = currentAnimationTime(0);
    if (t > 0 && t < 0.3f && PCollider) PCollider->setHeight(kSlideColliderHeight);
    if (t > 0.6f) {
        isPassingOver = false;
        if (PCollider) PCollider->setHeight(oldColliderHeight);
        processCharRotation = true;
    }
}

void VESK_PlayerController::SetPickObject(VESK_PickObject* obj) {
    // A reach under way keeps the object it reaches for.
    if (!isPickingObject && obj) objectToPickup = Handle<VESK_PickObject>(obj);
}

void VESK_PlayerController::PickObject() {
    if (!CanPickup || !objectToPickup || !PAnimator) return;
    const std::string request = std::string("Pick") + VESK_PickPosition::nameOf(objectToPickup->PickPosition);
    if (!PAnimator->boolOf(request)) PAnimator->setBool(request, true);
}

void VESK_PlayerController::WaitPickObject() {
    if (currentStateInfoTag(0) != PickObjectHashTag) {
        isPickingObject = false;
        return;
    }
    isPickingObject = true;
    for (const char* request : {"PickDown", "PickMiddle", "PickUp"})
        PAnimator->setBool(request, false);
    PickUpEnd();
}

void VESK_PlayerController::PickUpEnd() {
    if (currentAnimationTime(0) <= kPickUpTaken) return;
    if (VESK_PickObject* obj = objectToPickup.get()) {
        VESK_PlayerInventory* inventory = PInventory.get();
        if (VESK_PlayerGUI* gui = VESK_PlayerGUI::Instance.get(); gui && obj->ShowPickupMessage)
            gui->ShowPickupObject(obj->Texture, obj->Name);
        switch (obj->Type) {
        case VESK_Object::Type::Weapon:
            if (VESK_WeaponController* wc = PWController.get()) {
                wc->DeactivateAllWeapons();
                wc->PickUpWeapon(obj->Id);
            }
            if (inventory) inventory->AddWeapon(obj->Id, obj->Description, obj->Texture, "");
            break;
        case VESK_Object::Type::BulletBox: {
            // A box counts for the first record of its kind, owned or not; for a kind without a
            // record it is taken and adds nothing.
            const VESK_WeaponConfig* weapon =
                PWController ? PWController->SelectWeaponByType(obj->BulletType) : nullptr;
            if (inventory && weapon)
                inventory->AddItem(obj->Name, weapon->WeaponId, VESK_Object::Type::BulletBox,
                                   obj->Description, obj->Quantity, obj->Texture, true);
            break;
        }
        case VESK_Object::Type::Key:
        case VESK_Object::Type::Bandage:
            if (inventory)
                inventory->AddItem(obj->Name, obj->Id, obj->Type, obj->Description, obj->Quantity,
                                   obj->Texture, true);
            break;
        }
        world().destroy(obj->object());
        objectToPickup = nullptr;
    }
    CanPickup = false;
}

Routine VESK_PlayerController::waitAimInCoverStart(float time) {
    co_await wait(time);
    isAimingTransitionInCover = false;
    processCharRotation = true;
}

Routine VESK_PlayerController::waitAimInCoverEnd(float time) {
    co_await wait(time);
    transform().setPosition(coverPositionBeforeAim);
    if (coverHit.normal != Vec3(0)) transform().setForward(-coverHit.normal);
    // Back behind the wall, the body stays turned to it.
    if (IsInCover) processCharRotation = false;
}

void VESK_PlayerController::checkPush() {
    if (isPassingOver || IsInCover || !IsGrounded || IsAimed || IsAimedInCover || IsAttacking) return;
    setPlayerPoints();
    RaycastHit hit;
    if (physics::raycast(world(), {pMiddle, transform().forward()}, &hit, kPushReach) &&
        CurrentSpeed > kPushSpeed) {
        if (!hit.collider || hit.distance > kPushContact) return;
        if (auto* push = hit.collider->getComponent<VESK_PushObject>()) {
            if (PRigidBody && math::magnitude(PRigidBody->velocity()) <= kPushHandOver &&
                push->ParentRigidbody)
                push->ParentRigidbody->setVelocity(PRigidBody->velocity());
            transform().setForward(-hit.normal);
            IsPushing = true;
            processCharRotation = false;
            wasPushing = true;
            if (!pushObject) pushObject = Handle<VESK_PushObject>(push);
            return;
        }
    }
    IsPushing = false;
    if (wasPushing) processCharRotation = true;
    pushObject = nullptr;
}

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
