// VESK_PlayerController: the hub of the soldier package. It sits on the soldier's object next to a
// capsule collider, a rigid body and an Animator. It never moves the body itself: it reads the
// controls, keeps the soldier's flags and writes the animator's parameters every frame, and the
// clips' root motion carries the body. It reads back the tags of the playing states to learn when an
// action has started or ended, adds gravity forces in the physics step and turns the body toward the
// camera's heading after the frame.
//
// The source is split by concern: PlayerController.cpp (locomotion, input, ground, physics, state
// queries), PlayerActions.cpp (cover, stepping over, picking up, pushing, roll and slide),
// PlayerWeaponsUse.cpp (reload, melee hits, grenade throws and their flight line) and
// PlayerHealth.cpp (damage, the hit reaction, healing and death).
#pragma once

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/core/TemplateRef.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"
#include "engine/scene/Describe.h"
#include "soldier/PickObject.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerInventory.h"
#include "soldier/PushObject.h"
#include "soldier/WeaponConfig.h"

#include <string>

namespace ip {

class RigidBody;
class VESK_PlayerInventory;
class VESK_AimController;
class VESK_IKArmSolver;
class VESK_WeaponController;

class VESK_PlayerController final : public Behaviour {
    IP_COMPONENT(VESK_PlayerController)
public:
    // Links and settings.
    Handle<CapsuleCollider> PCollider;
    Handle<VESK_AimController> AimController;
    Handle<VESK_IKArmSolver> IKArmSolverLeft;
    Handle<VESK_IKArmSolver> IKArmSolverRight;
    Handle<VESK_WeaponController> PWController;
    Handle<VESK_PlayerCamera> PCamera;
    Handle<VESK_PlayerInventory> PInventory;
    Handle<Animator> PAnimator;
    TemplateRef RagDoll;
    unsigned WalkableLayer = kDefaultQueryMask;
    float Health = 100;
    float MaxHealth = 100;
    float CurrentSpeed = 0;
    float CurrentHorizontalSpeed = 0;
    float TurnRate = 0;
    float GravityForce = 70;
    int WeaponId = 0;
    bool CanControll = true;
    bool IsDead = false;
    bool IsAimed = false;
    bool IsAimedInCover = false;
    bool IsCrouched = false;
    bool CanTurn = false;
    bool CanPickup = false;
    bool IsHoldingWeapon = false;
    bool IsShooting = false;
    bool IsReloading = false;
    bool IsGrounded = false;
    bool IsAttacking = false;
    bool IsHealing = false;
    bool UseMelee = false;
    bool IsInCover = false;
    bool IsHoldingGrenade = false;
    bool IsPushing = false;
    Handle<LineRenderer> PredictionLine;

    // The interaction gate: false while anything is under way that a new action must not cut into.
    bool canInteract() const;
    // Tag hash and normalized time of the current state of an animator layer (0 without an animator).
    int currentStateInfoTag(int layer) const;
    float currentAnimationTime(int layer) const;
    // Probe points of the obstacle and cover rays, from the current position and scale.
    void setPlayerPoints();

    void onCreate() override;
    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;
    void onAfterFrame() override;
    void onIkPass(int layer) override;

    // Part of the soldier's state that other behaviours and the dump read; kept here so the class
    // stays one object of plain fields.
    Transform* PTransform = nullptr;
    RigidBody* PRigidBody = nullptr;
    std::string jumpType;
    bool startedJump = false;
    bool isPassingOver = false;
    bool isRolling = false;
    bool RollingStarted = false;
    bool isPickingObject = false;
    bool wasFalling = false;
    bool wasHealing = false;
    bool wasUncovering = false;
    Handle<VESK_PickObject> objectToPickup;
    float lastShootTime = 0;
    float oldColliderHeight = 0;
    Vec3 oldColliderVector{0};
    float jumpHeight = 0;
    bool landed = false;
    bool processCharRotation = true;
    bool reachCoverLimit = false;
    bool isSliding = false;
    bool isAimingTransitionInCover = false;
    Vec3 pTop{0};
    Vec3 pMiddle{0};
    Vec3 pDown{0};
    RaycastHit coverHit;
    float currentVerticalInput = 0;
    float currentHorizontalInput = 0;
    float lookWeight = 0;
    bool wasPushing = false;
    Handle<VESK_PushObject> pushObject;
    bool wasCrouched = false;
    Vec3 coverPositionBeforeAim{0};
    Vec3 startingVelocity{0};
    float lob = 0.75f;

    // Weapons (PlayerWeaponsUse.cpp).
    void ReloadWeapon();
    Routine waitReload();
    void HitEnemyWithMelee(SceneObject& target, const RaycastHit& hit);
    Routine waitThrowGrenade();
    // Fires the selected weapon once at once, for a throw animation that calls it by name.
    void ThrowGrenade();
    Vec3 GetStartingVelocity() const { return startingVelocity; }
    // The start velocity that carries a body from `start` to `target` in ceil(1 / fixed step) x lob
    // physics steps under `gravity`.
    static Vec3 GetTrajectoryVelocity(Vec3 start, Vec3 target, float lob, Vec3 gravity,
                                      float fixedStep = 0.02f);
    // Where that body is after `t` physics steps.
    static Vec3 GetTrajectoryPoint(Vec3 start, Vec3 velocity, int t, Vec3 gravity, float fixedStep = 0.02f);
    void UpdatePredictionLine();
    static constexpr int kPredictionPoints = 180;

    // Tag hashes of the states the controller asks about.
    static constexpr int NoWeaponHashTag = Animator::hashOf("NoWeapon");
    static constexpr int PickObjectHashTag = Animator::hashOf("PickObject");
    static constexpr int JumpHashTag = Animator::hashOf("Jump");
    static constexpr int FallHashTag = Animator::hashOf("Fall");
    static constexpr int LandHashTag = Animator::hashOf("Land");
    static constexpr int RollHashTag = Animator::hashOf("Roll");
    static constexpr int SlideHashTag = Animator::hashOf("Slide");
    static constexpr int HealHashTag = Animator::hashOf("Heal");
    static constexpr int StartCoverHashTag = Animator::hashOf("StartCover");
    static constexpr int CoverHashTag = Animator::hashOf("Cover");
    static constexpr int HitHashTag = Animator::hashOf("Hit");
    static constexpr int GrenadeHashTag = Animator::hashOf("Grenade");
    static constexpr int AttackHashTag = Animator::hashOf("Attack");
    static constexpr int ReloadHashTag = Animator::hashOf("Reload");

    // Actions (PlayerActions.cpp).
    void Cover();
    void Uncover(bool Evade);
    void WaitStartCover();
    void WaitUncover();
    Routine waitAimInCoverStart(float time);
    Routine waitAimInCoverEnd(float time);
    void LimitCoverMovement();
    bool checkOrPassOverObstacle();
    void stepOver();
    void WaitStepOver();
    void checkPush();
    void roll();
    void waitRoll();
    void slide();
    void waitSlide();
    void SetPickObject(VESK_PickObject* obj);
    void PickObject();
    void WaitPickObject();

    // Health (PlayerHealth.cpp).
    void ReceiveDamage(const VESK_Damage& dmg);
    void Heal();
    void WaitHeal();
    void WaitHit();

private:
    void ApplyJumpHeight();
    void StepOverEnd();
    void PickUpEnd();
    void UseBandage();
    void Die();
    void updateSpeed();
    void updateWeaponPosture();
    void handleInput();
    void updateGrenadePreview();
    bool checkIsGrounded() const;
    void ApplyGravity();
    void FallLand();
    // Writes a mirrored bool only when the animator holds another value.
    void syncBool(std::string_view name, bool value);
    // Holds the cursor and shows the touch buttons while the soldier is controlled, and lets go.
    void takeControls(bool take);
    VESK_PlayerCamera* camera() const;
};

} // namespace ip
