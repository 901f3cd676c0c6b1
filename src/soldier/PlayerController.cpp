/*
 * Turns input into animator parameters and soldier flags once a frame, then lets the physics step
 * and the after-frame pass act on the result. The frame runs in a fixed order: speeds are
 * smoothed, the weapon pose is chosen, input starts actions, the wait calls follow up on actions
 * under way, and the flags are copied to the animator, arm solver, aim controller and camera. The
 * ground test comes near the end, so input handling works with the previous frame's answer while
 * later physics steps use the new one. Falling and landing flags set in the physics step close the
 * gate that new actions must pass.
 */
#include "soldier/PlayerController.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"
#include "soldier/AimController.h"
#include "soldier/IKArmSolver.h"
#include "soldier/PlayerInventory.h"
#include "soldier/WeaponController.h"

#include <algorithm>
#include <cmath>

namespace ip {

namespace {

// Per-frame smoothing factors of the speeds; applied once a frame, not scaled by the frame time.
constexpr float kSpeedLerp = 0.09f;
// Running builds up far more slowly than walking: from speed 1.0 it takes 57 frames of this factor
// to pass 1.3, the speed at which Space slides instead of rolling.
constexpr float kRunLerp = 0.016f;
// With the mouse axis held at 1, the turn rate goes 0.1, 0.19, 0.271 over the first three frames.
constexpr float kTurnRateLerp = 0.1f;
// Serves both as the raised upper limit of the axes and as the value the run eases toward.
constexpr float kRunSpeed = 1.5f;
// Below this the smoothed speeds snap to exactly 0, which the turning and slide rules test for.
constexpr float kSpeedRest = 0.01f;
// Stepping out of cover to aim, and back.
constexpr float kAimInCoverTime = 0.28f;

// A value exactly on the limit counts as inside. The limit must not be negative, or all values
// would be outside.
bool outside(float v, float limit) {
    return v < -limit || v > limit;
}

} // namespace

// Binds text names to members, plus three operations and one message. A name is a separate string,
// so renaming a member does not rename its entry. PTransform and PRigidBody are left out because
// onCreate and onStart look them up on the object.
void VESK_PlayerController::describe(Fields<VESK_PlayerController>& f) {
    using T = VESK_PlayerController;
    f.field("PCollider", &T::PCollider)
        .field("AimController", &T::AimController)
        .field("IKArmSolverLeft", &T::IKArmSolverLeft)
        .field("IKArmSolverRight", &T::IKArmSolverRight)
        .field("PWController", &T::PWController)
        .field("PCamera", &T::PCamera)
        .field("PInventory", &T::PInventory)
        .field("PAnimator", &T::PAnimator)
        .field("RagDoll", &T::RagDoll)
        .field("WalkableLayer", &T::WalkableLayer)
        .field("Health", &T::Health)
        .field("MaxHealth", &T::MaxHealth)
        .field("CurrentSpeed", &T::CurrentSpeed)
        .field("CurrentHorizontalSpeed", &T::CurrentHorizontalSpeed)
        .field("TurnRate", &T::TurnRate)
        .field("GravityForce", &T::GravityForce)
        .field("WeaponId", &T::WeaponId)
        .field("CanControll", &T::CanControll)
        .field("IsDead", &T::IsDead)
        .field("IsAimed", &T::IsAimed)
        .field("IsAimedInCover", &T::IsAimedInCover)
        .field("IsCrouched", &T::IsCrouched)
        .field("CanTurn", &T::CanTurn)
        .field("CanPickup", &T::CanPickup)
        .field("IsHoldingWeapon", &T::IsHoldingWeapon)
        .field("IsShooting", &T::IsShooting)
        .field("IsReloading", &T::IsReloading)
        .field("IsGrounded", &T::IsGrounded)
        .field("IsAttacking", &T::IsAttacking)
        .field("IsHealing", &T::IsHealing)
        .field("UseMelee", &T::UseMelee)
        .field("IsInCover", &T::IsInCover)
        .field("IsHoldingGrenade", &T::IsHoldingGrenade)
        .field("IsPushing", &T::IsPushing)
        .field("PredictionLine", &T::PredictionLine)
        .field("jumpType", &T::jumpType)
        .field("startedJump", &T::startedJump)
        .field("isPassingOver", &T::isPassingOver)
        .field("isRolling", &T::isRolling)
        .field("RollingStarted", &T::RollingStarted)
        .field("isPickingObject", &T::isPickingObject)
        .field("wasFalling", &T::wasFalling)
        .field("wasHealing", &T::wasHealing)
        .field("wasUncovering", &T::wasUncovering)
        .field("objectToPickup", &T::objectToPickup)
        .field("lastShootTime", &T::lastShootTime)
        .field("oldColliderHeight", &T::oldColliderHeight)
        .field("oldColliderVector", &T::oldColliderVector)
        .field("jumpHeight", &T::jumpHeight)
        .field("landed", &T::landed)
        .field("processCharRotation", &T::processCharRotation)
        .field("reachCoverLimit", &T::reachCoverLimit)
        .field("isSliding", &T::isSliding)
        .field("isAimingTransitionInCover", &T::isAimingTransitionInCover)
        .field("pTop", &T::pTop)
        .field("pMiddle", &T::pMiddle)
        .field("pDown", &T::pDown)
        .field("currentVerticalInput", &T::currentVerticalInput)
        .field("currentHorizontalInput", &T::currentHorizontalInput)
        .field("lookWeight", &T::lookWeight)
        .field("wasPushing", &T::wasPushing)
        .field("pushObject", &T::pushObject)
        .field("wasCrouched", &T::wasCrouched)
        .field("coverPositionBeforeAim", &T::coverPositionBeforeAim)
        .field("startingVelocity", &T::startingVelocity)
        .field("lob", &T::lob)
        .operation("ReloadWeapon", &T::ReloadWeapon)
        .operation("ThrowGrenade", &T::ThrowGrenade)
        .operation("Heal", &T::Heal)
        .message("ReceiveDamage", &T::ReceiveDamage);
}

// Fills in only the links that are still empty, so an animator or aim controller assigned
// beforehand is kept.
void VESK_PlayerController::onCreate() {
    if (!PAnimator) PAnimator = Handle<Animator>(getComponent<Animator>());
    if (!AimController) AimController = getComponent<VESK_AimController>();
    PTransform = &transform();
    setPlayerPoints();
}

void VESK_PlayerController::onStart() {
    if (PCollider) {
        oldColliderVector = PCollider->center();
        oldColliderHeight = PCollider->height();
    }
    // May stay null when the object has no rigid body; onPhysicsStep tests for that before any
    // force is added.
    if (!PRigidBody) PRigidBody = getComponent<RigidBody>();
    PTransform = &transform();
    if (PredictionLine) PredictionLine->startWidth = PredictionLine->endWidth = 0.2f;
    startingVelocity = transform().position();
    // Overrides whatever value the field held before the start.
    CanControll = true;
    // The physics step can run before the first frame's ground test; a soldier placed on the ground
    // must not start the scene with a fall.
    IsGrounded = checkIsGrounded();
}

VESK_PlayerCamera* VESK_PlayerController::camera() const {
    return PCamera.get();
}

int VESK_PlayerController::currentStateInfoTag(int layer) const {
    return PAnimator ? PAnimator->currentStateTag(layer) : 0;
}

float VESK_PlayerController::currentAnimationTime(int layer) const {
    return PAnimator ? PAnimator->currentStateTime(layer) : 0;
}

// Uses PAnimator without a null test. onFrame returns before its helpers run when there is no
// animator, and FallLand makes its own test; a new caller has to do the same.
void VESK_PlayerController::syncBool(std::string_view name, bool value) {
    if (PAnimator->boolOf(name) != value) PAnimator->setBool(name, value);
}

// With a vertical scale of 1 the points lie 3, 2 and 0.5 above the object's origin; with a scale
// of 2 they lie 4, 2.5 and 0.5 above it. The lowest point ignores the scale. The points are
// snapshots and go stale once the soldier moves, until this runs again.
void VESK_PlayerController::setPlayerPoints() {
    const Vec3 p = transform().position();
    const float s = transform().lossyScale().y;
    pTop = p + math::kUp + Vec3(0, s + 1, 0);
    pMiddle = p + math::kUp + Vec3(0, 0.5f + 0.5f * s, 0);
    pDown = p + math::kUp - Vec3(0, 0.5f, 0);
}

void VESK_PlayerController::onFrame() {
    // Death latches: raising Health above zero later does not clear IsDead here.
    if (Health <= 0) IsDead = true;
    if (IsDead) {
        if (VESK_PlayerCamera* cam = camera()) cam->CanControll = false;
        takeControls(false);
        return;
    }
    if (!PAnimator) return;
    Animator& a = *PAnimator;
    // Losing control zeroes the animator's parameters but not the members behind them, so
    // smoothing resumes from the old CurrentSpeed and TurnRate when control returns.
    if (!CanControll) {
        a.setFloat("VerticalSpeed", 0);
        a.setFloat("HorizontalSpeed", 0);
        a.setFloat("TurnRate", 0);
        a.setBool("Turn", false);
        takeControls(false);
        return;
    }
    takeControls(true);

    // Speeds come first because handleInput picks between slide and roll, and decides CanTurn,
    // from the values computed here.
    updateSpeed();
    updateWeaponPosture();
    handleInput();

    // These run after the input, so an action begun in this frame is already looked at in the same
    // frame.
    WaitStartCover();
    WaitPickObject();
    WaitStepOver();
    WaitUncover();
    waitSlide();
    waitRoll();
    WaitHeal();
    WaitHit();

    syncBool("Aim", IsAimed);
    syncBool("CoverAim", IsAimedInCover);
    syncBool("Grenade", IsHoldingGrenade);
    syncBool("Push", IsPushing);
    updateGrenadePreview();
    syncBool("Turn", CanTurn);

    // The result is stored for the physics steps and for the next frame's input, which both read
    // the flag instead of probing again.
    IsGrounded = checkIsGrounded();

    if (VESK_AimController* aim = AimController.get()) aim->Active = IsAimed || IsAimedInCover;
    if (VESK_IKArmSolver* arm = IKArmSolverLeft.get()) arm->IsActive = IsHoldingWeapon;

    if (VESK_PlayerCamera* cam = camera()) {
        cam->IsAimed = IsAimed || IsAimedInCover;
        cam->IsCrouched = IsCrouched;
    }

    LimitCoverMovement();
    checkPush();
}

void VESK_PlayerController::takeControls(bool take) {
    // Mouse motion turns the camera, so the cursor is held while the soldier is being controlled;
    // the touch buttons are on screen for the same time.
    VirtualInput& in = world().input();
    in.setCursorLock(take ? CursorLock::Locked : CursorLock::None);
    in.setCursorVisible(!take);
    in.setTouchControlsWanted(take);
}

// Limits the axes by mode, then eases both speeds toward them. The vertical speed is worked out
// before the horizontal one, so its run test sees last frame's sideways speed.
void VESK_PlayerController::updateSpeed() {
    const VirtualInput& in = world().input();
    float lo = -1, hi = 1;
    bool running = false;
    // Mouse button 2 is tested first and therefore beats both aiming and running: the axes are
    // held to half range even with Shift down.
    if (in.getMouseButton(2)) {
        lo = -0.5f;
        hi = 0.5f;
    } else if (IsAimed) {
        // While aiming, Shift only restores the full walking range; it does not start a run.
        const bool wide = in.getKey(Key::LeftShift);
        lo = wide ? -1.0f : -0.5f;
        hi = wide ? 1.0f : 0.5f;
    } else if (in.getKey(Key::LeftShift)) {
        running = true;
        // Only the upper limit rises; the lower one stays at -1, so there is no faster backward
        // speed.
        hi = kRunSpeed;
    }

    float v = in.getAxis("Vertical");
    float h = in.getAxis("Horizontal");
    // Stored before clamping and smoothing, so onAfterFrame can tell at once that the keys were
    // released while the smoothed speeds are still fading.
    currentVerticalInput = v;
    currentHorizontalInput = h;
    if (v != 0) v = std::clamp(v, lo, hi);
    if (h != 0) h = std::clamp(h, lo, hi);

    // CanTurn still holds last frame's answer: turning on the spot takes the axis as it is.
    if (CanTurn) {
        CurrentSpeed = v;
    } else if (v == 0) {
        // From 1.0 the speed shrinks by 9 percent a frame, is about 0.0098 after 49 frames, and is
        // set to 0 on the 50th. Without the snap it would linger near zero and the exact
        // comparisons with 0 would fail for much longer.
        CurrentSpeed = outside(CurrentSpeed, kSpeedRest) ? math::lerp(CurrentSpeed, 0, kSpeedLerp) : 0;
    } else if (running && CurrentHorizontalSpeed == 0 && CurrentSpeed > 0.1f) {
        // The run ramp needs some forward speed and no sideways speed at all; a start from rest
        // goes through the ordinary easing below until it passes 0.1.
        CurrentSpeed = math::lerp(CurrentSpeed, kRunSpeed, kRunLerp);
    } else {
        CurrentSpeed = math::lerp(CurrentSpeed, v, kSpeedLerp);
    }

    if (h != 0)
        CurrentHorizontalSpeed = math::lerp(CurrentHorizontalSpeed, h, kSpeedLerp);
    else
        CurrentHorizontalSpeed = outside(CurrentHorizontalSpeed, kSpeedRest)
                                     ? math::lerp(CurrentHorizontalSpeed, 0, kSpeedLerp)
                                     : 0;

    Animator& a = *PAnimator;
    a.setFloat("VerticalSpeed", CurrentSpeed);
    a.setFloat("HorizontalSpeed", CurrentHorizontalSpeed);
    TurnRate = math::lerp(TurnRate, in.getAxis("Mouse X"), kTurnRateLerp);
    a.setFloat("TurnRate", TurnRate);
    syncBool("Crouch", IsCrouched);
}

void VESK_PlayerController::updateWeaponPosture() {
    Animator& a = *PAnimator;
    const int tag0 = currentStateInfoTag(0);
    const bool rollOrSlide = tag0 == RollHashTag || tag0 == SlideHashTag;
    if (!canInteract() || rollOrSlide || IsReloading || IsPushing)
        a.setInt("Weapon", 0);
    else if (a.intOf("Weapon") != WeaponId)
        a.setInt("Weapon", WeaponId);
    const VESK_WeaponConfig* weapon = PWController ? PWController->CurrentSelectedWeapon : nullptr;
    // Decides whether the left arm solver works this frame. The hand is released whenever a clip
    // needs it or the weapon offers no LeftHandIK point to hold.
    IsHoldingWeapon = WeaponId > 0 && currentStateInfoTag(1) != NoWeaponHashTag && !isPickingObject &&
                      !isPassingOver && !wasFalling && !IsReloading && !IsPushing && IsGrounded &&
                      !wasHealing && currentStateInfoTag(2) != HealHashTag && !RollingStarted &&
                      !rollOrSlide && weapon && weapon->LeftHandIK;
    syncBool("CantAim", PWController && PWController->ReachMinimumDistance);
}

// Settles aim and fire first, then melee and grenades, then the single key presses. The order
// matters because later parts read flags the earlier ones have just set.
void VESK_PlayerController::handleInput() {
    if (IsDead) return;
    const VirtualInput& in = world().input();
    const int tag0 = currentStateInfoTag(0);
    const int tag2 = currentStateInfoTag(2);

    // Aim and fire.
    const bool aimPermitted = in.getButton("Fire2") && WeaponId >= 1 && !wasFalling && IsGrounded &&
                              !isPassingOver && !isSliding && tag0 != RollHashTag && !isRolling &&
                              !IsReloading && tag2 != HealHashTag;
    VESK_WeaponController* wc = PWController.get();
    VESK_WeaponConfig* weapon = wc ? wc->CurrentSelectedWeapon : nullptr;
    const float now = static_cast<float>(world().time().time());
    // Stays true unless a gun is being aimed, so the fire button cannot both shoot and start an
    // attack in one frame.
    bool attackStage = true;
    if (!aimPermitted) {
        IsAimed = IsHoldingGrenade = IsShooting = false;
    } else if ((tag0 == CoverHashTag && !IsAimedInCover) || isAimingTransitionInCover) {
        // Still behind the wall or stepping out of it: no aim yet, a grenade stays in hand.
        IsAimed = false;
        IsShooting = false;
    } else if (!weapon || weapon->isMelee()) {
        IsAimed = IsHoldingGrenade = IsShooting = false;
    } else {
        if (in.getMouseButtonDown(2) && weapon->UseScope) wc->ActivateScope = !wc->ActivateScope;
        if (weapon->isGrenade()) {
            IsAimed = false;
            IsHoldingGrenade = true;
            IsShooting = false;
        } else {
            IsAimed = true;
            IsHoldingGrenade = false;
            attackStage = false;
            if (!wc->ReachMinimumDistance && in.getButton("Fire1") && tag0 != RollHashTag &&
                tag2 != HealHashTag) {
                if (weapon->BulletsLeft >= 1) {
                    // Despite its name, lastShootTime holds the moment after which the next shot
                    // may come. A shot at 10.0 with a timeout of 0.5 stores 10.5, and frames up to
                    // and including 10.5 are refused. IsShooting stays true during that wait, so
                    // the shooting pose does not flicker between shots.
                    if (lastShootTime < now) {
                        lastShootTime = now + weapon->ShootTimeout;
                        wc->WhileShooting();
                        IsShooting = true;
                    }
                } else {
                    IsShooting = false;
                    // An empty magazine starts a reload if a box is left; otherwise the weapon
                    // controller is still called, without the timeout applied to real shots.
                    if (weapon->BulletBoxCount >= 1 && !IsReloading)
                        ReloadWeapon();
                    else
                        wc->WhileShooting();
                }
            } else {
                IsShooting = IsAttacking = false;
            }
        }
    }

    // Attack: melee swings and grenade throws, with the fire button while not aiming a gun.
    if (attackStage) {
        if (weapon && UseMelee && in.getButton("Fire1")) {
            if (!weapon->isGrenade()) {
                IsAttacking = true;
            } else if (lastShootTime < now && IsHoldingGrenade) {
                // The timeout and the state tag together keep a held button from starting a second
                // throw routine while the first throw is still playing. The timeout is shared with
                // guns through lastShootTime.
                if (tag0 != GrenadeHashTag) {
                    IsAttacking = true;
                    lastShootTime = now + weapon->ShootTimeout;
                    startRoutine(waitThrowGrenade());
                }
            } else {
                IsAttacking = false;
            }
        } else {
            IsAttacking = false;
        }
    }

    // IsShooting is false while a grenade is held, so the throw drives the Shoot parameter through
    // IsAttacking instead.
    syncBool("Shoot", IsHoldingGrenade ? IsAttacking : IsShooting);
    syncBool("Attack", IsAttacking);
    syncBool("Heal", IsHealing);

    // Keys and buttons, in this order; one press may have two effects in a frame.
    if (wc && in.getKeyDown(Key::Alpha1)) wc->SelectPrevWeapon();
    if (wc && in.getKeyDown(Key::Alpha2)) wc->SelectNextWeapon();
    // canInteract is asked afresh on each of these lines, so a flag raised by one action can block
    // the next one in the same frame.
    if (in.getKeyDown(Key::E) && CanPickup && canInteract()) PickObject();
    if (in.getKeyDown(Key::E) && canInteract()) stepOver();
    if (in.getKeyDown(Key::X) && canInteract()) Cover();
    if (in.getKeyDown(Key::R) && canInteract()) ReloadWeapon();
    if (in.getMouseButton(1) && (IsCrouched || reachCoverLimit)) {
        // The crouch and position are saved on the first frame only, before IsCrouched is cleared
        // below; saving them later would lose the stance to return to. Away from a cover limit,
        // clearing the crouch also closes this branch, and the aim then holds until the button is
        // released.
        if (!IsAimedInCover) {
            wasCrouched = IsCrouched;
            coverPositionBeforeAim = transform().position();
            isAimingTransitionInCover = true;
            startRoutine(waitAimInCoverStart(kAimInCoverTime));
        }
        IsAimedInCover = true;
        IsCrouched = false;
    } else if (IsAimedInCover && !in.getMouseButton(1)) {
        // Letting go of the button ends aiming out of cover: the crouch comes back and, behind a
        // wall, the soldier steps back to where it stood.
        IsAimedInCover = false;
        IsCrouched = wasCrouched;
        if (IsInCover) startRoutine(waitAimInCoverEnd(kAimInCoverTime));
    }
    if (in.getKeyDown(Key::S)) Uncover(false);
    if (in.getKeyDown(Key::W) && reachCoverLimit) Uncover(false);
    // W pressed in the same frame is excluded because the line above has already called Uncover
    // for it.
    if (in.getKeyDown(Key::Space) && reachCoverLimit && !in.getKeyDown(Key::W)) Uncover(true);
    if (in.getKeyDown(Key::G) && canInteract()) Heal();
    if (in.getKeyDown(Key::C) && canInteract() && !IsInCover) IsCrouched = !IsCrouched;
    if (in.getKeyDown(Key::Space) && canInteract()) {
        // Walking is limited to 1, so 1.3 can be reached only by running. The exact zero test
        // works because the sideways speed snaps to rest.
        if (CurrentSpeed >= 1.3f && CurrentHorizontalSpeed == 0)
            slide();
        else
            roll();
    }

    // TurnRate has no snap to zero, so a dead band of 0.1 on either side keeps a fading mouse
    // motion from turning the soldier on the spot.
    CanTurn = !IsAimed && (TurnRate > 0.1f || TurnRate < -0.1f) && !IsAttacking && CurrentSpeed == 0 &&
              CurrentHorizontalSpeed == 0;
}

bool VESK_PlayerController::canInteract() const {
    if (IsDead || isPickingObject || isPassingOver || wasFalling || !IsGrounded || wasHealing || IsHealing ||
        isSliding || IsReloading)
        return false;
    // The tags are tested besides the flags, so the gate stays shut while a pick-up or heal state
    // is still playing after its flag has dropped.
    return currentStateInfoTag(0) != PickObjectHashTag && currentStateInfoTag(2) != HealHashTag;
}

// Probes from the collider's center to a point 0.98 below its bottom: with the bottom at height 2,
// the lower end is at 1.02. The soldier therefore still counts as grounded over small gaps and
// steps. Without a collider the answer is false.
bool VESK_PlayerController::checkIsGrounded() const {
    if (!PCollider) return false;
    const Bounds b = PCollider->bounds();
    const Vec3 start = b.center;
    const Vec3 end{b.center.x, b.min().y - 0.98f, b.center.z};
    // A trigger (a pick-up's reach, say) is not something to stand on.
    return physics::checkCapsule(world(), start, end, 0.22f, WalkableLayer, QueryTriggers::Ignore);
}

void VESK_PlayerController::onPhysicsStep() {
    if (IsDead || !CanControll || !PRigidBody) return;
    bool atForwardGravity = false;
    // During a jump, gravity waits until 65 percent of the clip has played, and FallLand is
    // skipped so that the jump is not taken for a fall. The first step after the Jump state ends
    // clears the flag and skips FallLand once more.
    if (startedJump) {
        if (currentStateInfoTag(0) != JumpHashTag) {
            startedJump = false;
            atForwardGravity = true;
        } else {
            if (currentAnimationTime(0) > 0.65f) ApplyGravity();
            return;
        }
    }
    if (!atForwardGravity) {
        if (!IsGrounded) ApplyGravity();
        FallLand();
    }
    // Moving forward keeps the soldier pressed onto slopes and steps.
    if (CurrentSpeed > 0 && currentStateInfoTag(0) != SlideHashTag) ApplyGravity();
}

void VESK_PlayerController::ApplyGravity() {
    RigidBody& body = *PRigidBody;
    if (currentStateInfoTag(0) == FallHashTag) {
        const Vec3 f = Vec3(body.velocity().x, -1, CurrentSpeed * 3) * GravityForce;
        body.addForce(f);
        body.addRelativeForce(f);
        return;
    }
    const Vec3 f = Vec3(0, -1, 0) * GravityForce;
    body.addForce(f);
    // Moving forward adds the same force again in the body's own axes. With GravityForce at 70, an
    // upright body gets 140 downward from one call.
    if (CurrentSpeed > 0) body.addRelativeForce(f);
}

// Walks through fall, touchdown and recovery. Leaving the ground raises wasFalling, touching it
// sets Land once, and reaching the Land state clears both. Until the animator gets there,
// wasFalling keeps canInteract false and blocks aiming.
void VESK_PlayerController::FallLand() {
    if (!PAnimator) return;
    Animator& a = *PAnimator;
    const int tag0 = currentStateInfoTag(0);
    // Rolls and slides are exempt, so losing the ground for a moment during one does not break
    // into the fall animation.
    const bool falling = !IsGrounded && tag0 != RollHashTag && tag0 != SlideHashTag;
    if (falling) {
        landed = false;
        wasFalling = true;
    }
    syncBool("Fall", falling);
    if (wasFalling && IsGrounded) {
        if (!landed && !a.boolOf("Land")) {
            landed = true;
            a.setBool("Land", true);
        }
        if (tag0 == LandHashTag) {
            a.setBool("Land", false);
            wasFalling = false;
        }
    }
}

void VESK_PlayerController::onAfterFrame() {
    VESK_PlayerCamera* cam = camera();
    if (IsDead || !CanControll || !cam || !cam->MCamera || !processCharRotation) return;
    Transform& t = transform();
    const Quat body = t.rotation();
    const Quat view = cam->MCamera->rotation();
    // Keep the body's lean, take the camera's heading; the mix is not unit length when the camera is
    // pitched, and a turn toward a scaled quaternion would shrink the body.
    Quat q(view.w, body.x, view.y, body.z);
    // For example, an upright body and a camera pitched by 60 degrees with no turn give w = 0.866
    // and zeros elsewhere; dividing by the length 0.866 yields the identity, so the pitch is
    // dropped.
    const float len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // Written as a negation so that a NaN length is rejected along with zero, leaving the rotation
    // untouched.
    if (!(len > 0)) return;
    q = Quat(q.w / len, q.x / len, q.y / len, q.z / len);

    const float dt = world().time().deltaTime();
    float rate = 0;
    if (IsAimed) {
        // At 50 frames a second this covers 0.56 of the remaining angle each frame, so the body
        // follows the aim closely.
        rate = dt * 28;
    } else {
        // With no movement key down the body keeps its heading, which lets the camera circle a
        // standing soldier.
        if (currentHorizontalInput == 0 && currentVerticalInput == 0) return;
        // Faster forward motion turns more slowly: at 50 frames a second the share is 0.07 at
        // speed 1 and 0.06 at 1.5. Sideways speed counts only when there is no forward or backward
        // speed.
        rate =
            CurrentSpeed != 0 ? (4.5f - CurrentSpeed) * dt : (4.5f + std::abs(CurrentHorizontalSpeed)) * dt;
    }
    t.setRotation(math::slerp(body, q, rate));
}

void VESK_PlayerController::onIkPass(int /*layer*/) {
    if (!PAnimator) return;
    // The head follows the aim point except while the body leans on a wall or a crate.
    const bool look = (!IsPushing && !IsInCover) || (IsAimed && IsAimedInCover);
    // The weight eases instead of switching: at 50 frames a second it closes 4 percent of the gap
    // per pass, so the head drifts back when the soldier takes cover.
    lookWeight = math::lerp(lookWeight, look ? 0.51f : 0.0f, 2 * world().time().deltaTime());
    VESK_PlayerCamera* cam = camera();
    if (cam && cam->AimTarget) PAnimator->lookToward(cam->AimTarget->position(), lookWeight);
    if (IsPushing && pushObject) {
        if (pushObject->LeftHandPosition)
            PAnimator->reachFor(Limb::LeftHand, pushObject->LeftHandPosition->position(), 1);
        // The right hand also takes the marker's rotation, while the left takes only its position.
        // Either marker may be absent without affecting the other hand.
        if (Transform* right = pushObject->RightHandPosition.get()) {
            PAnimator->reachFor(Limb::RightHand, right->position(), 1);
            PAnimator->orientLimb(Limb::RightHand, right->rotation(), 1);
        }
    }
}

} // namespace ip
