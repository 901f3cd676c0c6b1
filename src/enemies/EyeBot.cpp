/*
 * Runs the three drones from one shared body of code, steered by the `state` text and a model
 * table per drone. Each frame settles death first, then acts on the present state, then looks for
 * the robot and may change that state, so a newly chosen "shoot" fires from the next frame on.
 * Sound requests and the place on the robot's target list are handled after that. The list and the
 * selected index are static members of Robot, so what one drone does there is seen by the others.
 */
#include "enemies/EyeBot.h"

#include "enemies/Walkers.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "flow/LevelCounter.h"
#include "presentation/LockOnn.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <string>

namespace ip {

namespace {
constexpr std::string_view kGun = "lookAtMesh/gun";
constexpr std::string_view kMuzzle = "bulletSpawn";
} // namespace

// clang-format off
//                                  movement                 bar    sight  range cone loss list walkerList first
const EyeBotModel EyeBot::kModel{ EyeBotMovement::OwnPath, true,  false, 30,   30,  35,  30,  false,     false};
// With the robot at 18, this drone may shoot, being inside its range of 20, yet CheckTargetStatus
// takes it off the target list, being beyond 15.
const EyeBotModel EyeBot1::kModel{EyeBotMovement::None,    false, true,  20,   20,  20,  15,  false,     false};
// The one row with the last two flags set: its walker stops and starts with its list and cursor
// state, and its death takes the `robot` object along.
const EyeBotModel EyeBot2::kModel{EyeBotMovement::Walker,  false, true,  20,   20,  20,  20,  true,      true};
// clang-format on

template <class T> void EyeBotBase::describeShared(Fields<T>& f) {
    describeTarget(f);
    f.field("audioState", &T::audioState)
        .field("bullet", &T::bullet)
        .field("explosion", &T::explosion)
        .field("fireRate", &T::fireRate)
        .field("state", &T::state)
        .field("theTarget", &T::theTarget);
    f.operation("ShootAtJ3", &T::ShootAtJ3)
        .operation("PatrolArea", &T::PatrolArea)
        .operation("Fire", &T::Fire)
        .operation("AudioState", &T::AudioState)
        .operation("CheckTargetStatus", &T::CheckTargetStatus)
        .operation("AddToJ3EnemyList", &T::AddToJ3EnemyList)
        .operation("IsCurrentTarget", &T::IsCurrentTarget)
        .operation("MissleDamage", &T::MissleDamage)
        .operation("DestroyEyeBot", &T::DestroyEyeBot);
}

void EyeBot::describe(Fields<EyeBot>& f) {
    describeShared(f);
    // The member sits in the base so that shared code can reach it, but level data may set it on
    // this drone alone.
    f.field("healthImage", &EyeBot::healthImage);
}
void EyeBot1::describe(Fields<EyeBot1>& f) {
    describeShared(f);
}
void EyeBot2::describe(Fields<EyeBot2>& f) {
    describeShared(f);
    f.field("prowler", &EyeBot2::prowler).field("script", &EyeBot2::script).field("robot", &EyeBot2::robot);
}

AudioSource* EyeBotBase::audioAt(std::string_view path) const {
    Transform* t = transform().find(path);
    return t ? t->object().getComponent<AudioSource>() : nullptr;
}

// A drone without a Drawable counts as unseen, which keeps CheckTargetStatus from listing it.
bool EyeBotBase::visible() const {
    auto* r = own(ownDrawable);
    return r && r->isVisible();
}

void EyeBotBase::setMovement(bool on) {
    switch (model_.movement) {
    case EyeBotMovement::None:
        break;
    case EyeBotMovement::OwnPath:
        if (auto* s = own(ownScript)) s->setEnabled(on);
        break;
    case EyeBotMovement::Walker:
        if (CharterScript* s = script.get()) s->setEnabled(on);
        if (ClipPlayer* p = prowler.get()) p->setEnabled(on);
        break;
    }
}

// An absent part counts as moving, since setMovement(true) would have nothing to change there.
// ShootAtJ3 relies on this to know that its early return while patrolling loses nothing.
bool EyeBotBase::moving() const {
    switch (model_.movement) {
    case EyeBotMovement::None:
        return true;
    case EyeBotMovement::OwnPath: {
        auto* s = own(ownScript);
        return !s || s->enabled();
    }
    case EyeBotMovement::Walker: {
        CharterScript* s = script.get();
        ClipPlayer* p = prowler.get();
        return (!s || s->enabled()) && (!p || p->enabled());
    }
    }
    return true;
}

void EyeBotBase::countKill() {
    level::countDestroyed(world());
}

void EyeBotBase::onStart() {
    if (model_.healthBar)
        if (Image* bar = healthImage.get()) bar->setFillAmount(1);
    // Replaces any value from level data. If there is no robot at this point it is null, and
    // ShootAtJ3 then has nothing to aim at.
    theTarget = findRobotBody();
}

void EyeBotBase::onFrame() {
    // Goes first because "die" makes the patrol, shooting and list steps below do nothing for the
    // rest of the frame.
    DestroyEyeBot();
    PatrolArea();
    ShootAtJ3();
    AudioState();
    CheckTargetStatus();
    IsCurrentTarget();
}

void EyeBotBase::ShootAtJ3() {
    if (state == "die") return;
    SceneObject* j3 = world().find(names::J3);
    if (!j3) {
        state = "patrol";
        setMovement(true);
        return;
    }
    Transform& self = transform();
    Transform* target = theTarget.get();
    if (model_.needsSight) {
        // Unseen or not below: the drone carries on as it was.
        if (!target) return;
        // Out of range and already patrolling: seen or not, nothing would change, so the ray
        // (the dearest test here) is left out.
        if (state == "patrol" && math::distance(self.position(), j3->transform().position()) > model_.range &&
            moving())
            return;
        // Cleared so that nothing from an earlier cast remains. The line has to strike something,
        // and the first thing struck must bear the robot's name, so a wall in between ends the
        // attempt.
        hit = {};
        if (!physics::linecast(world(), self.position(), target->position(), &hit)) return;
        SceneObject* seen = hit.object();
        if (!seen || seen->name() != names::J3) return;
        if (!(target->position().y < self.position().y)) return;
    }

    const float distance = math::distance(self.position(), j3->transform().position());
    // Range is measured to the robot's origin, while aiming uses its body. At exactly the range
    // neither branch runs and the state stays as it is.
    if (distance < model_.range) {
        setMovement(false);
        if (!target) return;
        const Quat toward = math::lookRotation(target->position() - self.position());
        // Closes a share of the remaining turn each frame: at 0.02 s that is 2 * 0.02, or 4%, so
        // the turn starts fast and eases in.
        self.setRotation(math::slerp(self.rotation(), toward, 2 * world().time().deltaTime()));
        // Measured after this frame's turn. Leaving the cone later does not end the shooting;
        // distance, a missing robot or death does.
        if (math::angleBetween(target->position() - self.position(), self.forward()) < model_.aimCone) {
            state = "shoot";
            // This is a request, which AudioState carries out later in the same frame. None is
            // made while the gun still sounds.
            if (AudioSource* gun = audioAt(kGun); gun && !gun->isPlaying()) audioState = "play";
        }
    } else if (distance > model_.range) {
        state = "patrol";
        setMovement(true);
    }
}

void EyeBotBase::PatrolArea() {
    auto* clips = own(ownClips);
    if (state == "patrol") {
        if (clips) clips->play("idle");
        setMovement(true);
    } else if (state == "shoot") {
        if (clips) clips->play("shoot");
        Fire();
        setMovement(false);
        SceneObject* j3 = world().find(names::J3);
        // ShootAtJ3 leaves the state alone when the robot is out of sight, so this check ends the
        // shooting of a drone that needs sight: for EyeBot1, once the robot is more than 20 away.
        if (j3 && math::distance(transform().position(), j3->transform().position()) > model_.rangeLoss) {
            state = "patrol";
            setMovement(true);
        }
    }
}

void EyeBotBase::Fire() {
    // Fires a little over six steps' worth of sixths apart in time: at 0.02 s a frame adds 0.12,
    // so eight frames give 0.96 and the ninth, at 1.08, fires, which is a shot every 0.18 s.
    fireRate += world().time().deltaTime() * 6;
    if (fireRate <= 1) return;
    fireRate = 0; // the surplus is dropped: one shot per call at most
    Transform* muzzle = transform().find(kMuzzle);
    if (!muzzle) return;
    SceneObject* shot = world().spawn(bullet, muzzle->position(), muzzle->rotation());
    if (!shot) return;
    shot->setTag(std::string(tags::bulletEnemy));
    if (auto* b = shot->getComponent<Bullet>()) b->theTarget = world().find(names::Bullettarget);
}

// Carries out one request, then holds at "wait" until ShootAtJ3 finds the gun silent and asks
// again.
void EyeBotBase::AudioState() {
    if (audioState != "play") return;
    if (AudioSource* gun = audioAt(kGun)) gun->play();
    audioState = "wait";
}

void EyeBotBase::CheckTargetStatus() {
    if (state == "die") return;
    SceneObject* j3 = world().find(names::J3);
    if (!j3) return;
    // The list is shared, so the index noted last frame may be out of date, and it is compared
    // with Robot::currentTarget below.
    for (std::size_t i = 0; i < Robot::enemys.size(); ++i)
        if (Robot::enemys[i].refersTo(&object())) enemyTargetIndex = static_cast<int>(i);

    const float distance = math::distance(transform().position(), j3->transform().position());
    const float edge = model_.listRange;
    const bool walkerFollows = model_.listMovesWalker;
    if (distance > edge) {
        if (inTargetList) {
            DeleteFromJ3EnemyList();
            if (walkerFollows) setMovement(true);
        }
        return;
    }
    if (!(distance < edge)) return; // exactly on the edge: nothing changes

    if (inTargetList) {
        // Listed but not selected: a cursor left from an earlier selection goes, and a walker
        // moves on.
        if (enemyTargetIndex != Robot::currentTarget) {
            if (hasLockOn) {
                DestroyCursor();
                if (walkerFollows) setMovement(true);
            }
        } else if (visible()) {
            if (!hasLockOn) {
                MakeCursor();
                if (walkerFollows) {
                    if (auto* carrier = object().getComponentInParent<CharterScript>())
                        carrier->setEnabled(false);
                    if (ClipPlayer* p = prowler.get()) p->setEnabled(false);
                }
            }
        } else {
            DeleteFromJ3EnemyList();
        }
    } else if (visible()) {
        AddToJ3EnemyList();
        if (walkerFollows) setMovement(false);
    } else {
        DeleteFromJ3EnemyList();
    }
}

void EyeBotBase::AddToJ3EnemyList() {
    Robot::enemys.emplace_back(&object());
    // Searching from the back finds the entry just added.
    for (std::size_t i = Robot::enemys.size(); i-- > 0;)
        if (Robot::enemys[i].refersTo(&object())) {
            enemyTargetIndex = static_cast<int>(i);
            break;
        }
    inTargetList = true;
}

// MakeCursor and DestroyCursor change both flags together, so this acts when isTarget was set on
// its own, by level data or other code.
void EyeBotBase::IsCurrentTarget() {
    if (hasLockOn || !isTarget) return;
    MakeCursor();
    setMovement(false);
}

void EyeBotBase::MissleDamage() {
    // The death routine pays for it, once, however many missiles strike.
    state = "die";
}

void EyeBotBase::DestroyEyeBot() {
    if (health <= 0) state = "die";
    if (state != "die") return;
    // EyeBot2 counts before anything is destroyed, the other two at the end; the two branches
    // exclude each other, so one pass counts once.
    if (model_.scoresFirst) countKill();
    world().spawn(explosion, transform().position(), transform().rotation());
    // Done before the drone is destroyed, so that its list entry and cursor go with it.
    DeleteFromJ3EnemyList();
    world().destroy(object());
    if (model_.scoresFirst) {
        if (SceneObject* walker = robot.get()) world().destroy(*walker);
    } else {
        countKill();
    }
}

void EyeBotBase::onTriggerEnter(Collider& other) {
    if (other.object().tag() != tags::bullet) return;
    if (AudioSource* hitSound = audioAt(names::lookAtMesh)) hitSound->play();
    health -= 1;
    // The first hit leaves 29 / 30, about 0.967. Without the casts, integer division would give 0.
    if (model_.healthBar)
        if (Image* bar = healthImage.get())
            bar->setFillAmount(static_cast<float>(health) / static_cast<float>(kFullHealth));
}

// Joins at whatever distance; CheckTargetStatus takes the drone off again if the robot is beyond
// listRange.
void EyeBotBase::onBecameVisible() {
    AddToJ3EnemyList();
}

// The drone leaves the list first, so the new selection is made from what remains.
void EyeBotBase::onBecameInvisible() {
    DeleteFromJ3EnemyList();
    // The robot's selection falls to the last entry still alive.
    for (std::size_t i = 0; i < Robot::enemys.size(); ++i)
        if (Robot::enemys[i]) Robot::SetCurrentTarget(static_cast<int>(i));
}

} // namespace ip
