/*
 * Runs a zombie frame by frame from its senses, its pause timer and the tags read back from its
 * animator. onFrame copies the agent's speed to the animator, lets statusUpdate choose between
 * muttering, chasing, striking and halting, and then lowers each request whose state the body has
 * entered. ReceiveDamage and Attack are called from outside: the first leaves flags that later
 * frames act on, the second counts only while onFrame has isAttacking set. onPhysicsStep runs down
 * the pause that statusUpdate starts with each strike. Once Life is 0 or less, onFrame does
 * nothing but clear requests and shut the senses.
 */
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"
#include "soldier/AI_Ears.h"
#include "soldier/PlayerController.h"
#include "soldier/zombie/AI_Eyes.h"
#include "soldier/zombie/AI_ZombieWeaponAttack.h"

#include <cmath>

namespace ip {

namespace {

// Parameters of the zombie's state machine.
constexpr int kSpeed = Animator::hashOf("Speed");
constexpr int kHitX = Animator::hashOf("Hit_x");
constexpr int kHitY = Animator::hashOf("Hit_y");
constexpr int kAttack = Animator::hashOf("Attack");
constexpr int kScream = Animator::hashOf("Scream");
constexpr int kGetHit = Animator::hashOf("GetHit");
constexpr int kBlock = Animator::hashOf("Block");
constexpr int kWounded = Animator::hashOf("Wounded");
constexpr int kRecovered = Animator::hashOf("Recovered");
constexpr int kDie = Animator::hashOf("Die");

// 0.9 is the cosine of about 26 degrees: a soldier 20 degrees off (0.94) can be struck, one 30
// degrees off (0.87) cannot.
constexpr float kFacing = 0.9f; // dot product of forward and the way to the soldier
constexpr float kIdleAudioGap = 2.5f;
constexpr float kRecoverTime = 15;
constexpr float kBlockTime = 10;
constexpr float kRemoveAfterDeath = 13;

} // namespace

void VESK_AI_ZombieBehaviour::describe(Fields<VESK_AI_ZombieBehaviour>& f) {
    using T = VESK_AI_ZombieBehaviour;
    f.field("Life", &T::Life)
        .field("IsDead", &T::IsDead)
        .field("SelfTransform", &T::SelfTransform)
        .field("status", &T::status)
        .field("Mounth", &T::Mounth)
        .field("AIRigidBody", &T::AIRigidBody)
        .field("AttackTarget", &T::AttackTarget)
        .field("CurrentSpeed", &T::CurrentSpeed)
        .field("RunSpeed", &T::RunSpeed)
        .field("WalkSpeed", &T::WalkSpeed)
        .field("AttackDistance", &T::AttackDistance)
        .field("GravityForce", &T::GravityForce)
        .field("idleTimeAfterAttack", &T::idleTimeAfterAttack)
        .field("Damage", &T::Damage)
        .field("SawOrHeardTarget", &T::SawOrHeardTarget)
        .field("Colliders", &T::Colliders)
        .field("targetInSight", &T::targetInSight)
        .field("HitAudio", &T::HitAudio)
        .field("DieAudio", &T::DieAudio)
        .field("AttackAudio", &T::AttackAudio)
        .field("ScreamAudio", &T::ScreamAudio)
        .field("IdleAudio", &T::IdleAudio)
        // The brain's own state, for dumps.
        .field("targetPosition", &T::targetPosition)
        .field("idleAfterAttackTimeCounter", &T::idleAfterAttackTimeCounter)
        .field("goFindPlayer", &T::goFindPlayer)
        .field("isAttacking", &T::isAttacking)
        .field("isWounded", &T::isWounded)
        .field("screamed", &T::screamed)
        .field("howManyDamages", &T::howManyDamages)
        .message("ReceiveDamage", &T::ReceiveDamage);
}

// Strike volumes start disabled and onFrame enables them during a swing. The agent starts out
// turning the body but not moving it; statusUpdate turns movesPosition on once a chase begins.
void VESK_AI_ZombieBehaviour::onStart() {
    SelfTransform = &transform();
    AIRigidBody = getComponent<RigidBody>();
    agent = getComponent<NavAgent>();
    animator = getComponent<Animator>();
    Eyes = object().getComponentInChildren<VESK_AI_Eyes>();
    Ears = object().getComponentInChildren<VESK_AI_Ears>();
    for (VESK_AI_ZombieWeaponAttack* limb :
         object().getComponentsInChildren<VESK_AI_ZombieWeaponAttack>(true))
        for (Collider* c : limb->object().getComponents<Collider>()) {
            strikeVolumes.push_back(c);
            c->setEnabled(false);
        }
    if (!Mounth) Mounth = object().getComponentInChildren<AudioSource>();
    targetPosition = transform().position();
    if (NavAgent* a = agent.get()) {
        a->turnsToMotion = true;
        a->movesPosition = false;
    }
}

// False without an animator, so callers need no check of their own.
bool VESK_AI_ZombieBehaviour::inState(int layer, int tag) const {
    const Animator* a = animator.get();
    return a && a->currentStateTag(layer) == tag;
}

void VESK_AI_ZombieBehaviour::playVoice(const AudioClipRef& clip) {
    if (AudioSource* m = Mounth.get(); m && !clip.empty()) m->playOneShot(clip, 1);
}

// The order matters: statusUpdate may raise kAttack, and the tag checks after it lower a request
// only once its state is playing. A request therefore stays up until the body has answered it.
void VESK_AI_ZombieBehaviour::onFrame() {
    Animator* anim = animator.get();
    const float dt = world().time().deltaTime();
    if (Life <= 0) {
        if (anim)
            for (int p : {kBlock, kWounded, kGetHit, kScream, kAttack})
                if (anim->boolOf(p)) anim->setBool(p, false);
        if (VESK_AI_Eyes* e = Eyes.get()) e->Active = false;
        if (VESK_AI_Ears* e = Ears.get()) e->Active = false;
        // Die stays raised until the fallen state is reached, then drops so that it cannot start
        // the fall a second time.
        if (anim && inState(0, DieHashTag) && anim->boolOf(kDie)) anim->setBool(kDie, false);
        return;
    }

    if (NavAgent* a = agent.get(); a && anim) {
        if (!a->pathPending() && a->remainingDistance() <= a->stoppingDistance) {
            CurrentSpeed = 0;
            // The damping time is 1.1 here against 0.2 below, so the legs wind down slowly but
            // pick up a chase quickly.
            anim->setFloat(kSpeed, 0, 1.1f, dt);
        } else {
            CurrentSpeed = glm::length(a->desiredVelocity());
            anim->setFloat(kSpeed, CurrentSpeed, 0.2f, dt);
        }
    }

    statusUpdate(dt);
    if (!anim) return;

    // An empty HitAudio silences the strike, scream, hit and death sounds together; the idle
    // mutter does not depend on it.
    const bool voice = !HitAudio.empty();
    if (inState(0, AttackHashTag)) {
        isAttacking = anim->currentStateTime(0) > 0.01f;
        // kAttack is still up on the first frame in the state and is lowered right after, so the
        // sound plays once per strike. Scream and hit work the same way.
        if (voice && anim->boolOf(kAttack)) playVoice(AttackAudio);
        anim->setBool(kAttack, false);
    } else {
        isAttacking = false;
    }
    // The end of the swing, not the contact, makes the next strike possible.
    if (!isAttacking) struckThisSwing = false;
    if (!IsDead)
        for (const Handle<Collider>& c : strikeVolumes)
            if (Collider* col = c.get(); col && col->enabled() != isAttacking) col->setEnabled(isAttacking);
    if (inState(0, ScreamHashTag)) {
        if (voice && anim->boolOf(kScream)) playVoice(ScreamAudio);
        anim->setBool(kScream, false);
        activateScreamAndFollow = false;
        screamed = true;
    }
    if (inState(2, HitHashTag)) {
        if (voice && anim->boolOf(kGetHit)) {
            checkScream = true;
            playVoice(HitAudio);
        }
        anim->setBool(kGetHit, false);
        // Set by the first hit on a zombie that had noticed nobody. It replaces the chance draw
        // below with a certain scream and starts the chase; the flag itself falls when the scream
        // state is reached.
        if (activateScreamAndFollow) {
            checkScream = false;
            anim->setBool(kScream, true);
            status = Status::Following;
            SawOrHeardTarget = true;
            goFindPlayer = true;
        }
    }
    if (isWounded && inState(0, WoundedHashTag)) {
        if (anim->boolOf(kWounded)) anim->setBool(kWounded, false);
        // WaitRecoverTime raises kRecovered, but the wound ends here, while the body is still in
        // the wounded state.
        if (anim->boolOf(kRecovered)) isWounded = false;
    }
    if (!screamed && checkScream) {
        // The upper bound is exclusive, as the idle clip pick relies on too, so the draw is 0 to 8
        // and three of nine values scream: one hit in three, until the first scream.
        const int draw = world().random().range(0, 9);
        if (draw == 0 || draw == 4 || draw == 8) anim->setBool(kScream, true);
        checkScream = false;
    }
}

// Looks first, then settles the status, then acts on it. With several player hits in frontHits the
// last one gives the target.
void VESK_AI_ZombieBehaviour::statusUpdate(float dt) {
    targetInSight = Handle<Transform>();
    int count = 0;
    VESK_AI_Eyes* eyes = Eyes.get();
    if (eyes && !eyes->frontHits.empty())
        for (std::size_t i = 0; i < eyes->frontHits.size(); ++i)
            if (const RaycastHit& h = eyes->frontHits[i]; i < eyes->frontColliders.size() &&
                                                          eyes->frontColliders[i] &&
                                                          h.collider->object().tag() == "Player") {
                ++count;
                targetInSight = h.transform();
                targetPosition = h.transform()->position();
            }
    // Once the soldier is noticed the eyes are no longer needed, because the chase below asks the
    // world for the player's position.
    if (SawOrHeardTarget && eyes) eyes->Active = false;

    NavAgent* a = agent.get();
    if (goFindPlayer) {
        if (a) a->speed = RunSpeed;
        SawOrHeardTarget = true;
        if (SceneObject* player = world().findWithTag("Player")) {
            targetInSight = &player->transform();
            targetPosition = player->transform().position();
        }
        // Nothing in this class lowers goFindPlayer, so the Idle set by a strike lasts until the
        // next frame; what really holds the zombie back is idleAfterAttackTimeCounter.
        status = Status::Following;
    } else {
        TargetIsInSight(count);
    }

    if (status == Status::Idle) {
        if (a) a->speed = WalkSpeed;
        const float now = static_cast<float>(world().time().time());
        if (!IdleAudio.empty() && now > idleAudioTime) {
            // The gap runs from the start of a mutter, not from its end.
            idleAudioTime = now + kIdleAudioGap;
            const int pick = world().random().range(0, static_cast<int>(IdleAudio.size()));
            if (AudioSource* m = Mounth.get(); m && !IdleAudio[static_cast<std::size_t>(pick)].empty())
                m->playOneShot(IdleAudio[static_cast<std::size_t>(pick)], 1);
        }
    }

    if (status == Status::Following) {
        if (a) a->speed = RunSpeed;
        Transform& self = transform();
        const Vec3 toTarget = targetPosition - self.position();
        const float d = glm::length(toTarget);
        // Standing right on the target gives no direction to divide out; falling back to forward
        // makes f 1, so the zombie counts as facing it.
        const Vec3 way = d > 1e-5f ? toTarget / d : self.forward();
        const float f = glm::dot(self.forward(), way);
        if (d <= AttackDistance) {
            // Turning keeps the body upright: only the horizontal part of the way counts.
            const Vec3 flatWay(way.x, 0, way.z);
            // Closes dt * 2 of the remaining turn, about a thirtieth per frame at 60 frames a
            // second.
            if (!isWounded && glm::length(flatWay) > 1e-4f)
                self.setRotation(
                    math::slerp(self.rotation(), math::lookRotation(glm::normalize(flatWay)), dt * 2));
            if (f > kFacing && idleAfterAttackTimeCounter <= 0) {
                if (Animator* anim = animator.get()) {
                    anim->setBool(kBlock, false);
                    anim->setBool(kAttack, true);
                }
                status = Status::Idle;
                // From here on both distance branches halt the body until the counter has run out,
                // 10 seconds by default.
                idleAfterAttackTimeCounter = idleTimeAfterAttack;
            } else if (SawOrHeardTarget) {
                // In reach but not facing the soldier: walking toward it lets the agent turn the
                // body.
                if (idleAfterAttackTimeCounter <= 0) {
                    if (a) {
                        a->turnsToMotion = a->movesPosition = true;
                        a->speed = WalkSpeed;
                    }
                    if (!isWounded) moveToTarget();
                } else {
                    halt(dt);
                }
            }
        } else if (idleAfterAttackTimeCounter > 0) {
            halt(dt);
        } else if (SawOrHeardTarget) {
            if (a) {
                a->turnsToMotion = a->movesPosition = true;
                a->speed = RunSpeed;
            }
            if (!isWounded) moveToTarget();
        }
    }

    // Must come last, since it overrides the speeds chosen above: the body stands while it strikes
    // or screams. CurrentSpeed at 0 also stops the downward push in onPhysicsStep.
    if (inState(0, AttackHashTag) || inState(0, ScreamHashTag) ||
        (inState(0, DieHashTag) && status == Status::Idle)) {
        if (a) a->speed = 0;
        CurrentSpeed = 0;
    }
}

// Sight goes before hearing. A hit only sets goFindPlayer here; the chase itself starts with the
// next statusUpdate.
bool VESK_AI_ZombieBehaviour::TargetIsInSight(int count) {
    if (count >= 1) {
        if (const Transform* seen = targetInSight.get()) targetPosition = seen->position();
        goFindPlayer = true;
        return true;
    }
    if (const VESK_AI_Ears* ears = Ears.get(); ears && ears->HearSteps) {
        targetPosition = ears->SoundSourcePosition;
        goFindPlayer = true;
        return true;
    }
    if (status == Status::Following) SawOrHeardTarget = false;
    return false;
}

// Heads for AttackTarget, not targetPosition, which serves the distance and facing tests; with no
// AttackTarget the zombie stays where it is.
void VESK_AI_ZombieBehaviour::moveToTarget() {
    NavAgent* a = agent.get();
    const Transform* target = AttackTarget.get();
    if (!a || !target) return;
    // A halt stopped the agent; going on after it needs it started again.
    if (a->isStopped()) a->resume();
    a->setDestination(target->position());
}

// Takes both turning and moving away from the agent, so every branch that goes on must switch them
// back on before moveToTarget.
void VESK_AI_ZombieBehaviour::halt(float dt) {
    if (NavAgent* a = agent.get()) {
        a->turnsToMotion = a->movesPosition = false;
        a->speed = 0;
        a->stop();
    }
    CurrentSpeed = math::lerp(CurrentSpeed, 0.0f, dt * 0.5f);
}

void VESK_AI_ZombieBehaviour::onPhysicsStep() {
    // The counter may end slightly below 0, which is why the tests on it compare with 0 and not
    // for equality.
    if (idleAfterAttackTimeCounter > 0) idleAfterAttackTimeCounter -= world().time().fixedDeltaTime();
    if (IsDead) return;
    if (CurrentSpeed > 0)
        if (RigidBody* body = AIRigidBody.get()) body->addForce(Vec3(0, -GravityForce, 0));
}

// Dead or wounded zombies ignore hits entirely, so those do not count in howManyDamages. With the
// default Life of 60 the very first hit wounds, since 60 or less is already under the limit of
// 100.
void VESK_AI_ZombieBehaviour::ReceiveDamage(const VESK_Damage& dmg) {
    if (IsDead || isWounded) return;
    Animator* anim = animator.get();
    if (Life <= 0) {
        if (anim) anim->setBool(kGetHit, false);
        Die();
        return;
    }
    ++howManyDamages;
    // A hit on "Metal", or one without a collider, costs no life but still counts, flinches and
    // can wound.
    if (const Collider* c = dmg.collider.get(); c && c->object().tag() != "Metal") Life -= dmg.Damage;
    if (!wasWounded) {
        if (Life <= 100) {
            if (anim) {
                anim->setBool(kWounded, true);
                anim->setBool(kRecovered, false);
            }
            isWounded = true;
            // Never cleared, so a zombie is wounded once in its life and later hits skip both this
            // branch and the block.
            wasWounded = true;
            startRoutine(WaitRecoverTime());
        } else {
            ProtectHead();
        }
    }
    // The way back to the shooter in the zombie's own axes, with some scatter. Without a ray only
    // the scatter is left, so the flinch goes a random way.
    Vec3 from = transform().inverseTransformDirection(dmg.ray ? -dmg.ray->direction : Vec3(0)) +
                world().random().insideUnitSphere() * 0.2f;
    if (glm::length(from) > 1e-6f) from = glm::normalize(from);
    if (anim) {
        anim->setFloat(kHitY, from.x);
        anim->setFloat(kHitX, from.z);
        anim->setBool(kGetHit, true);
    }
    if (howManyDamages == 1 && !SawOrHeardTarget) activateScreamAndFollow = true;
    if (Life <= 0) {
        if (anim) anim->setBool(kGetHit, false);
        Die();
    }
}

Routine VESK_AI_ZombieBehaviour::WaitRecoverTime() {
    co_await wait(kRecoverTime);
    if (Animator* anim = animator.get()) anim->setBool(kRecovered, true);
}

Routine VESK_AI_ZombieBehaviour::WaitProjectHead() {
    co_await wait(kBlockTime);
    if (Animator* anim = animator.get()) anim->setBool(kBlock, false);
}

// Works as a toggle: while healthy and aware, one hit raises the block and the next lowers it. A
// zombie that has noticed nobody does not raise it.
void VESK_AI_ZombieBehaviour::ProtectHead() {
    Animator* anim = animator.get();
    if (!anim) return;
    if (!anim->boolOf(kBlock) && SawOrHeardTarget && !IsDead && !isWounded) {
        anim->setBool(kBlock, true);
        startRoutine(WaitProjectHead());
    } else if (anim->boolOf(kBlock)) {
        anim->setBool(kBlock, false);
    }
}

void VESK_AI_ZombieBehaviour::Die() {
    if (IsDead) return;
    Animator* anim = animator.get();
    if (anim) {
        anim->setBool(kBlock, false);
        anim->setBool(kWounded, false);
    }
    if (NavAgent* a = agent.get()) a->stop();
    IsDead = true;
    // Its colliders go off just below, and a body still under gravity would then sink through the
    // ground.
    if (RigidBody* body = AIRigidBody.get()) body->setKinematic(true);
    if (anim) anim->setBool(kDie, true);
    for (const Handle<Collider>& c : Colliders)
        if (Collider* col = c.get()) col->setEnabled(false);
    if (!HitAudio.empty()) playVoice(DieAudio);
    world().destroy(object(), kRemoveAfterDeath);
}

void VESK_AI_ZombieBehaviour::Attack(SceneObject& pl) {
    if (!isAttacking || struckThisSwing) return;
    VESK_PlayerController* pc = pl.getComponent<VESK_PlayerController>();
    if (!pc) return;
    // Set after the controller is found, so touching an object without one does not use up the
    // swing.
    struckThisSwing = true;
    VESK_Damage dmg;
    dmg.collider = pl.getComponent<Collider>();
    dmg.Damage = Damage;
    dmg.Power = 0;
    dmg.ray = Ray{transform().position(), transform().forward()};
    pc->object().sendMessageUpwards("ReceiveDamage", dmg);
}

} // namespace ip
