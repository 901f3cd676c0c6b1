// The soldier controller's side of the weapons: reloading, melee hits, grenade throws and the
// grenade's predicted flight line.
#include "soldier/PlayerController.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "soldier/InventoryItem.h"
#include "soldier/Utils.h"
#include "soldier/WeaponController.h"

#include <cmath>

namespace ip {

namespace {
const Vec3 kGrenadeGravity{0, -9.8f, 0};
constexpr float kReloadPoll = 0.1f;
// Time in the reload state that must have passed before a transition is taken for the way out.
constexpr float kReloadDoneAt = 0.15f;
constexpr float kThrowDelay = 0.09f;
} // namespace

// Only starts the reload; the magazine is filled later, when waitReload sees the animation leave
// its state. Nothing starts during a reload, with a full magazine, or without a bullet box for
// this weapon.
void VESK_PlayerController::ReloadWeapon() {
    VESK_WeaponController* wc = PWController.get();
    VESK_WeaponConfig* weapon = wc ? wc->CurrentSelectedWeapon : nullptr;
    if (IsReloading || !weapon || !weapon->canReload() || weapon->BulletsLeft >= weapon->MaxBullets) return;
    const VESK_InventoryItem* box = wc->BulletBoxFor(weapon->WeaponId);
    if (!box || box->Qtd <= 0) return;
    // Held until waitReload ends, so a second press in between is turned away above.
    IsReloading = true;
    PAnimator->setBool("Reload", true);
    if (Transform* muzzle = weapon->MuzzleFlashPosition.get())
        VESK_Utils::PlaySoundAtPosition(world(), weapon->ReloadSound, muzzle->position(), 0.6f, muzzle, 1);
    startRoutine(waitReload());
}

Routine VESK_PlayerController::waitReload() {
    for (;;) {
        if (currentStateInfoTag(2) == ReloadHashTag) {
            if (PAnimator->boolOf("Reload")) PAnimator->setBool("Reload", false);
            // Blending into the state is a transition too; the time test keeps that from being
            // taken for the blend out.
            if (currentAnimationTime(2) > kReloadDoneAt && PAnimator->isInTransition(2)) break;
        }
        co_await wait(kReloadPoll);
    }
    if (PWController) PWController->UseBulletBox();
    IsReloading = false;
}

// Passes a strike on during an attack only: either the flag is set, or layer 0 is in an attack
// state and not blending.
void VESK_PlayerController::HitEnemyWithMelee(SceneObject& target, const RaycastHit& hit) {
    if (!PWController) return;
    const bool attacking =
        IsAttacking || (currentStateInfoTag(0) == AttackHashTag && !PAnimator->isInTransition(0));
    if (attacking) PWController->MeleeAttack(target, hit);
}

Routine VESK_PlayerController::waitThrowGrenade() {
    co_await wait(kThrowDelay);
    ThrowGrenade();
}

// For a Trajectory weapon this ends in TrajectoryFire, which launches with the startingVelocity
// last worked out by updateGrenadePreview.
void VESK_PlayerController::ThrowGrenade() {
    if (PWController) PWController->WhileShooting();
}

// Solves for the velocity that reaches the target after n physics steps, with gravity added step
// by step, hence n + n * n. At a step of 0.02 and lob 1, n is 50; a target 10 ahead at equal
// height needs 10 forward and 4.998 up. A lob of zero would divide by zero.
Vec3 VESK_PlayerController::GetTrajectoryVelocity(Vec3 start, Vec3 target, float lob, Vec3 gravity,
                                                  float fixedStep) {
    const float n = std::ceil(1.0f / fixedStep) * lob;
    const Vec3 a = fixedStep * fixedStep * gravity;
    return (target - start - (n + n * n) * a / 2.0f) / n / fixedStep;
}

// The same stepwise sum at step t, so t = n of GetTrajectoryVelocity lands on its target and t = 0
// gives the start.
Vec3 VESK_PlayerController::GetTrajectoryPoint(Vec3 start, Vec3 velocity, int t, Vec3 gravity,
                                               float fixedStep) {
    const float s = static_cast<float>(t);
    return start + s * (velocity * fixedStep) + (s + s * s) * (gravity * fixedStep * fixedStep) / 2.0f;
}

void VESK_PlayerController::updateGrenadePreview() {
    LineRenderer* line = PredictionLine.get();
    if (!IsHoldingGrenade) {
        if (line && line->enabled()) line->setEnabled(false);
        return;
    }
    if (line && !line->enabled()) line->setEnabled(true);
    VESK_PlayerCamera* cam = camera();
    if (cam && cam->LookAt && cam->AimTarget)
        startingVelocity = GetTrajectoryVelocity(cam->LookAt->position(), cam->AimTarget->position(), lob,
                                                 kGrenadeGravity, world().time().fixedDeltaTime());
    // At a 0.02 step these bounds keep the step count between 5 and 75.
    lob = std::clamp(lob, 0.1f, 1.5f);
    UpdatePredictionLine();
}

void VESK_PlayerController::UpdatePredictionLine() {
    LineRenderer* line = PredictionLine.get();
    VESK_PlayerCamera* cam = camera();
    if (!line || !cam || !cam->LookAt) return;
    World& w = world();
    const float step = w.time().fixedDeltaTime();
    const Vec3 start = cam->LookAt->position();
    // Written in place: the line keeps its storage from frame to frame. The whole flight goes to
    // the physics in one path cast, which passes over open air in runs; the line ends at the first
    // thing the flight meets.
    line->setPositionCount(kPredictionPoints);
    for (int t = 0; t < kPredictionPoints; ++t)
        line->setPosition(t, GetTrajectoryPoint(start, startingVelocity, t, kGrenadeGravity, step));
    RaycastHit hit;
    // With cut at 12, point 12 moves to the hit and 13 points remain.
    if (const int cut = physics::linecastPath(w, start, line->positions(), &hit); cut >= 0) {
        line->setPosition(cut, hit.point);
        line->setPositionCount(cut + 1);
    }
}

} // namespace ip
