// VESK_AI_ZombieBehaviour: the zombie's brain. It stands muttering until its eyes or ears catch the
// soldier (or a first hit makes it scream), then knows where the soldier is for good and chases it
// over the navigation mesh, stops within reach to strike and pauses after each strike. Its life is
// spent by "ReceiveDamage" messages: a healthy heavy zombie blocks, the first hit that leaves it at
// 100 or less wounds it (immune until it recovers), and at 0 it collapses, lets shots through and
// is removed 13 seconds later. The animator's parameters and state tags are its only link to the
// body's motion: it raises requests and reads the tags back to learn what the body is doing.
#pragma once

#include "engine/anim/Animator.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"
#include "soldier/WeaponConfig.h"

#include <vector>

namespace ip {

class AudioSource;
class NavAgent;
class RigidBody;
class VESK_AI_Ears;
class VESK_AI_Eyes;

namespace VESK_AI_ZombieStatus {
enum class Status { Idle = 0, Following = 1 };
}

template <> struct EnumNames<VESK_AI_ZombieStatus::Status> {
    static constexpr std::pair<VESK_AI_ZombieStatus::Status, const char*> values[] = {
        {VESK_AI_ZombieStatus::Status::Idle, "Idle"}, {VESK_AI_ZombieStatus::Status::Following, "Following"}};
};

class VESK_AI_ZombieBehaviour final : public Behaviour {
    IP_COMPONENT(VESK_AI_ZombieBehaviour)
public:
    using Status = VESK_AI_ZombieStatus::Status;

    float Life = 60;
    bool IsDead = false;
    Handle<Transform> SelfTransform;
    Status status = Status::Idle;
    Handle<AudioSource> Mounth;
    Handle<RigidBody> AIRigidBody;
    Handle<Transform> AttackTarget;
    float CurrentSpeed = 0;
    float RunSpeed = 3.5f;
    float WalkSpeed = 1;
    float AttackDistance = 3;
    float GravityForce = 70;
    float idleTimeAfterAttack = 10;
    float Damage = 20;
    bool SawOrHeardTarget = false;
    std::vector<Handle<Collider>> Colliders;
    Handle<Transform> targetInSight;
    AudioClipRef HitAudio;
    AudioClipRef DieAudio;
    AudioClipRef AttackAudio;
    AudioClipRef ScreamAudio;
    std::vector<AudioClipRef> IdleAudio;

    static constexpr int AttackHashTag = Animator::hashOf("Attack");
    static constexpr int ScreamHashTag = Animator::hashOf("Scream");
    static constexpr int HitHashTag = Animator::hashOf("Hit");
    static constexpr int DieHashTag = Animator::hashOf("Die");
    static constexpr int WoundedHashTag = Animator::hashOf("Wounded");

    void ReceiveDamage(const VESK_Damage& dmg);
    void Attack(SceneObject& pl);
    void ProtectHead();
    void Die();

    void onStart() override;
    void onFrame() override;
    void onPhysicsStep() override;

    // What the brain keeps to itself, read by tests and the dump.
    Vec3 believedTargetPosition() const { return targetPosition; }
    float attackPauseLeft() const { return idleAfterAttackTimeCounter; }
    bool wounded() const { return isWounded; }
    bool attacking() const { return isAttacking; }
    bool hasScreamed() const { return screamed; }
    bool chasing() const { return goFindPlayer; }
    int damagesReceived() const { return howManyDamages; }
    // Fallen, or struck to no life this frame before its death has played out.
    bool down() const { return IsDead || Life <= 0; }

private:
    void statusUpdate(float dt);
    bool TargetIsInSight(int count);
    void moveToTarget();
    void halt(float dt);
    void playVoice(const AudioClipRef& clip);
    bool inState(int layer, int tag) const;
    Routine WaitRecoverTime();
    Routine WaitProjectHead();

    Handle<VESK_AI_Eyes> Eyes;
    Handle<VESK_AI_Ears> Ears;
    // The striking limbs' volumes: solid only while a strike plays, so a strike's contact with the
    // soldier starts with the swing even when the hands already rest against it.
    std::vector<Handle<Collider>> strikeVolumes;
    // Both hands turn solid together, so one swing reaching with both still deals one strike.
    bool struckThisSwing = false;
    Vec3 targetPosition{0};
    Handle<NavAgent> agent;
    Handle<Animator> animator;
    float idleAfterAttackTimeCounter = 0;
    bool checkScream = false;
    bool screamed = false;
    bool activateScreamAndFollow = false;
    bool goFindPlayer = false;
    bool isAttacking = false;
    bool isWounded = false;
    bool wasWounded = false;
    int howManyDamages = 0;
    float idleAudioTime = 0;
};

} // namespace ip
