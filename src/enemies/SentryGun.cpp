/*
 * Runs a turret on two string states: `state` governs aiming, clips and walker movement, and
 * `audioState` carries sound requests from the aiming code to the code that plays them. Bullet
 * hits only lower `health` and leave the dying to the frame routine, while a missile kills
 * outright. Listing in `Robot::enemys`, and the cursor that follows from being selected there, run
 * beside the shooting with a range of their own. Variants differ through constant tables, so a
 * change to a shared method reaches all four classes.
 */
#include "enemies/SentryGun.h"

#include "enemies/Walkers.h"
#include "engine/anim/ClipPlayer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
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

#include <charconv>
#include <string>

namespace ip {

namespace {
constexpr std::string_view kGunL = "lookAtMesh/gunL";
constexpr std::string_view kMuzzleR = "lookAtMesh/gunR/gunRBarrel/bulletSpawnR";
constexpr std::string_view kMuzzleL = "lookAtMesh/gunL/gunLBarrel/bulletSpawnL";
} // namespace

// The base class keeps a reference to its table, so the table must outlive every gun; a static
// member does. With the robot 20 units away this gun can fire (20 < 30) but is not offered as a
// target (20 > 15).
const SentryGunModel SentryGun::kModel{.findsTarget = true,
                                       .lineOfSight = true,
                                       .range = 30,
                                       .aimCone = 30,
                                       .logsDistance = true,
                                       .walker = false,
                                       .cursorStopsWalker = false,
                                       .listRange = 15,
                                       .aimAt = names::J3Mesh,
                                       .healthBar = false,
                                       .scores = true,
                                       .scoresFirst = false,
                                       .explodes = true,
                                       .destroysWalker = false};
const SentryGunModel SentryGunForMechHeavy::kModel{.findsTarget = true,
                                                   .lineOfSight = false,
                                                   .range = 30,
                                                   .aimCone = 35,
                                                   .logsDistance = false,
                                                   .walker = true,
                                                   .cursorStopsWalker = false,
                                                   .listRange = 30,
                                                   .aimAt = names::Bullettarget,
                                                   .healthBar = true,
                                                   .scores = true,
                                                   .scoresFirst = true,
                                                   .explodes = false,
                                                   .destroysWalker = true};
const SentryGunModel SentryGunForMechSimple::kModel{.findsTarget = true,
                                                    .lineOfSight = false,
                                                    .range = 30,
                                                    .aimCone = 20,
                                                    .logsDistance = false,
                                                    .walker = true,
                                                    .cursorStopsWalker = true,
                                                    .listRange = 30,
                                                    .aimAt = names::Bullettarget,
                                                    .healthBar = false,
                                                    .scores = true,
                                                    .scoresFirst = true,
                                                    .explodes = true,
                                                    .destroysWalker = true};
// `theTarget` is not looked up for this one, so it has to come from level data; while it is empty
// `ShootAtJ3` returns before aiming.
const SentryGunModel SentryGuntest::kModel{.findsTarget = false,
                                           .lineOfSight = true,
                                           .range = 20,
                                           .aimCone = 20,
                                           .logsDistance = false,
                                           .walker = false,
                                           .cursorStopsWalker = false,
                                           .listRange = 15,
                                           .aimAt = names::J3Mesh,
                                           .healthBar = false,
                                           .scores = false,
                                           .scoresFirst = false,
                                           .explodes = false,
                                           .destroysWalker = false};

template <class T> void SentryGunBase::describeShared(Fields<T>& f) {
    describeTarget(f);
    f.field("audioState", &T::audioState)
        .field("bullet", &T::bullet)
        .field("explosion", &T::explosion)
        .field("fireRate", &T::fireRate)
        .field("state", &T::state)
        .field("theTarget", &T::theTarget);
    f.operation("ShootAtJ3", &T::ShootAtJ3)
        .operation("Fire", &T::Fire)
        .operation("PatrolArea", &T::PatrolArea)
        .operation("AudioState", &T::AudioState)
        .operation("CheckTargetStatus", &T::CheckTargetStatus)
        .operation("AddToJ3EnemyList", &T::AddToJ3EnemyList)
        .operation("IsCurrentTarget", &T::IsCurrentTarget)
        .operation("MissleDamage", &T::MissleDamage)
        .operation("DestroySentryGun", &T::DestroySentryGun);
}

// Already includes `describeShared`, so a concrete `describe` calls one or the other, not both.
template <class T> void SentryGunBase::describeWalker(Fields<T>& f) {
    describeShared(f);
    f.field("Prowler", &T::Prowler).field("script", &T::script).field("robot", &T::robot);
}

void SentryGun::describe(Fields<SentryGun>& f) {
    describeShared(f);
}
void SentryGunForMechHeavy::describe(Fields<SentryGunForMechHeavy>& f) {
    describeWalker(f);
    f.field("healthImage", &SentryGunForMechHeavy::healthImage);
}
void SentryGunForMechSimple::describe(Fields<SentryGunForMechSimple>& f) {
    describeWalker(f);
}
void SentryGuntest::describe(Fields<SentryGuntest>& f) {
    describeShared(f);
}

// The path is relative to the turret. A missing child gives null, and callers then skip only that
// sound or shot.
SceneObject* SentryGunBase::child(std::string_view path) const {
    Transform* t = transform().find(path);
    return t ? &t->object() : nullptr;
}

SceneObject* SentryGunBase::head() const {
    Transform* t = head_.get(transform(), names::lookAtMesh);
    return t ? &t->object() : nullptr;
}

void SentryGunBase::playAt(std::string_view path) {
    if (SceneObject* o = child(path))
        if (auto* audio = o->getComponent<AudioSource>()) audio->play();
}

bool SentryGunBase::visible() const {
    auto* r = own(ownDrawable);
    return r && r->isVisible();
}

// The script moves the walker and the clip player animates it; either may be missing. Without a
// walker in the table this does nothing, so shared code calls it unasked.
void SentryGunBase::setWalker(bool on) {
    if (!model_.walker) return;
    if (CharterScript* s = script.get()) s->setEnabled(on);
    if (ClipPlayer* p = Prowler.get()) p->setEnabled(on);
}

// Uses the same strict comparison from the head as `ShootAtJ3`, so a robot at exactly the range is
// not yet out of it. For a walker, a part that is switched off gives false, because patrol still
// has to restart it; a missing part counts as running.
bool SentryGunBase::restsOutOfRange(const SceneObject& j3) const {
    SceneObject* headObject = head();
    if (!headObject) return false;
    if (!(math::distance(headObject->transform().position(), j3.transform().position()) > model_.range))
        return false;
    if (!model_.walker) return true;
    CharterScript* s = script.get();
    ClipPlayer* p = Prowler.get();
    return (!s || s->enabled()) && (!p || p->enabled());
}

void SentryGunBase::countKill() {
    level::countDestroyed(world());
}

void SentryGunBase::onStart() {
    if (model_.findsTarget) theTarget = findRobotBody();
    if (model_.healthBar)
        if (Image* bar = healthImage.get()) bar->setFillAmount(1);
}

// Death comes first so that aiming and the list check already see "die" and return. Aiming follows
// `PatrolArea`, so a switch to "shoot" shows its clip one frame later, but it precedes
// `AudioState`, so its sound starts in the same frame.
void SentryGunBase::onFrame() {
    DestroySentryGun();
    PatrolArea();
    ShootAtJ3();
    AudioState();
    CheckTargetStatus();
    IsCurrentTarget();
}

void SentryGunBase::ShootAtJ3() {
    if (state == "die") return;
    SceneObject* j3 = world().find(names::J3);
    Transform* target = theTarget.get();
    if (!j3 || !target) return;

    if (model_.lineOfSight) {
        // Out of range and already patrolling quietly: seen or not, nothing would change, so the
        // ray (the dearest test here) is left out.
        if (state == "patrol" && audioState == "stop" && restsOutOfRange(*j3)) return;
        hit = {};
        // A line that meets nothing has not met the robot's collider either, so the turret returns
        // to patrol. A line stopped by another object leaves `state` as it was.
        if (!physics::linecast(world(), transform().position(), target->position(), &hit)) {
            state = "patrol";
            return;
        }
        SceneObject* seen = hit.object();
        if (!seen || seen->name() != names::J3) return; // hidden behind something
    }

    SceneObject* headObject = head();
    if (!headObject) return;
    Transform& head = headObject->transform();
    const float distance = math::distance(head.position(), j3->transform().position());
    if (distance < model_.range) {
        setWalker(false);
        if (model_.logsDistance) {
            char buf[32];
            // `to_chars` writes no terminating zero, so the string is built up to the returned
            // end.
            auto end = std::to_chars(buf, buf + sizeof buf, distance).ptr;
            Log::info("num " + std::string(buf, end));
        }
        const Vec3 toTarget = target->position() - head.position();
        // The frame time serves as the fraction of the remaining turn: at 0.02 s the head closes
        // 2% of the gap, so it eases toward the robot. The angle below is taken after this turn;
        // with a cone of 30, a robot still 40 degrees off is followed but not fired at.
        head.setRotation(
            math::slerp(head.rotation(), math::lookRotation(toTarget), world().time().deltaTime()));
        if (!(math::angleBetween(target->position() - head.position(), head.forward()) < model_.aimCone))
            return;
        state = "shoot";
        Fire();
        // Requested only while the source is silent, so the sound starts again when it has run out
        // and not on every frame.
        if (auto* audio = own(ownAudio); audio && !audio->isPlaying()) audioState = "play";
    } else if (model_.walker) {
        // A walker turret gives up at the edge already and walks on.
        state = "patrol";
        // At exactly the range the walker resumes but the sound is left alone. A stand-alone gun
        // at that distance changes nothing.
        setWalker(true);
        if (distance > model_.range) audioState = "stop";
    } else if (distance > model_.range) {
        state = "patrol";
        audioState = "stop";
    }
}

void SentryGunBase::spawnBullet(std::string_view muzzle, SceneObject* aim) {
    SceneObject* at = child(muzzle);
    if (!at) return;
    SceneObject* shot = world().spawn(bullet, at->transform().position(), at->transform().rotation());
    if (!shot) return;
    shot->setTag(std::string(tags::bulletEnemy));
    if (auto* b = shot->getComponent<Bullet>()) b->theTarget = aim;
}

void SentryGunBase::Fire() {
    // `fireRate` is an accumulator. At 0.02 s a frame it grows by 0.12, reaching 0.96 after eight
    // calls and passing 1 on the ninth, so about 0.18 s per volley. Losing the aim pauses it
    // without resetting it.
    fireRate += world().time().deltaTime() * 6;
    if (fireRate <= 1) return;
    fireRate = 0; // the surplus is dropped: one volley per call at most
    SceneObject* aim = world().find(model_.aimAt);
    spawnBullet(kMuzzleR, aim);
    spawnBullet(kMuzzleL, aim);
}

// Measures from the turret's own position, not the head. This check also ends "shoot" when
// `ShootAtJ3` returned early because of cover. "idle" and "die" match neither branch, so clips and
// walker stay as they are.
void SentryGunBase::PatrolArea() {
    auto* clips = own(ownClips);
    if (state == "patrol") {
        if (clips) clips->play("idle");
        setWalker(true);
    } else if (state == "shoot") {
        if (clips) clips->play("fire");
        setWalker(false);
        SceneObject* j3 = world().find(names::J3);
        if (j3 && math::distance(transform().position(), j3->transform().position()) > model_.range) {
            state = "patrol";
            setWalker(true);
        }
    }
}

// "play" is used up here: it starts both sources once and becomes "wait". "stop" stays set, and
// `ShootAtJ3` reads it to know that the turret is already quiet.
void SentryGunBase::AudioState() {
    auto* ownSource = own(ownAudio);
    SceneObject* headObject = head();
    auto* headSource = headObject ? headAudio_.get(*headObject) : nullptr;
    if (audioState == "play") {
        if (ownSource) ownSource->play();
        if (headSource) headSource->play();
        audioState = "wait";
    } else if (audioState == "stop") {
        if (headSource) headSource->stop();
        if (ownSource) ownSource->stop();
    }
    // Set after the branches above, so with the robot gone the sources stop on the next call.
    if (!world().find(names::J3)) audioState = "stop";
}

void SentryGunBase::CheckTargetStatus() {
    if (state == "die") return;
    SceneObject* j3 = world().find(names::J3);
    if (!j3) return;
    // Searched afresh each frame because the list is shared and an older index may be out of date.
    // If the turret is listed twice the last index wins; if it is not listed the old value stays,
    // so it is used only under `inTargetList`.
    for (std::size_t i = 0; i < Robot::enemys.size(); ++i)
        if (Robot::enemys[i].refersTo(&object())) enemyTargetIndex = static_cast<int>(i);

    const float distance = math::distance(transform().position(), j3->transform().position());
    const float edge = model_.listRange;
    if (distance > edge) {
        if (inTargetList) {
            DeleteFromJ3EnemyList();
            setWalker(true);
        }
        return;
    }
    if (!(distance < edge)) return; // exactly on the edge: nothing changes

    if (inTargetList) {
        if (enemyTargetIndex != Robot::currentTarget) {
            if (hasLockOn) {
                DestroyCursor();
                setWalker(true);
            }
        } else if (visible()) {
            if (!hasLockOn) {
                MakeCursor();
                // With `cursorStopsWalker` both movement and animation halt; another walker halts
                // only its clip, and its script is left as it was.
                if (model_.cursorStopsWalker) {
                    setWalker(false);
                } else if (model_.walker) {
                    if (ClipPlayer* p = Prowler.get()) p->setEnabled(false);
                }
            }
        } else {
            DeleteFromJ3EnemyList();
        }
    } else if (visible()) {
        // The index search has already run this frame, so a newly listed turret is compared with
        // the selection from the next frame on.
        AddToJ3EnemyList();
        setWalker(false);
    } else {
        DeleteFromJ3EnemyList();
    }
}

void SentryGunBase::AddToJ3EnemyList() {
    Robot::enemys.emplace_back(&object());
    inTargetList = true;
}

// Goes by the `isTarget` flag and asks for neither index nor range. The whole walker stops here,
// whatever `cursorStopsWalker` says.
void SentryGunBase::IsCurrentTarget() {
    if (hasLockOn || !isTarget) return;
    MakeCursor();
    setWalker(false);
}

// Kills whatever `health` is left. Unlike `DestroySentryGun` it spawns no explosion and sends no
// "Explode".
void SentryGunBase::MissleDamage() {
    // The robot's missiles come in pairs and often strike in the same step; a turret pays once.
    if (object().destroyRequested()) return;
    // Dead from here on, so this frame's own routine neither fires nor rejoins the robot's list.
    state = "die";
    if (model_.scores) countKill();
    DeleteFromJ3EnemyList();
    world().destroy(object());
    if (model_.destroysWalker)
        if (SceneObject* walker = robot.get()) world().destroy(*walker);
}

// Acts on spent `health` and on a "die" set elsewhere alike. `scoresFirst` only decides whether
// the single payment comes before or after the rest.
void SentryGunBase::DestroySentryGun() {
    if (health <= 0) state = "die";
    if (state != "die") return;
    // Already paid for by a missile earlier in this frame.
    if (object().destroyRequested()) return;
    if (model_.scores && model_.scoresFirst) countKill();
    world().spawn(explosion, transform().position(), transform().rotation());
    DeleteFromJ3EnemyList();
    world().destroy(object());
    if (model_.destroysWalker)
        if (SceneObject* walker = robot.get()) world().destroy(*walker);
    if (model_.scores && !model_.scoresFirst) countKill();
    // `destroy` is only a request, so the children are still there to receive this. `Shatter`
    // answers it by creating debris as separate objects.
    if (model_.explodes) object().sendMessageToChildren("Explode");
    world().destroy(object());
}

// Each round costs one point, so from 40 the fortieth hit brings `health` to 0.
void SentryGunBase::onTriggerEnter(Collider& other) {
    if (other.object().tag() != tags::bullet) return;
    playAt(kGunL);
    health -= 1;
    if (model_.healthBar)
        if (Image* bar = healthImage.get()) bar->setFillAmount(static_cast<float>(health) / 30.0f);
}

// Joins at any distance; if the robot is beyond `listRange`, the next `CheckTargetStatus` takes
// the turret off again.
void SentryGunBase::onBecameVisible() {
    AddToJ3EnemyList();
}

// With entries 0 and 2 alive and 1 gone, the selection is set to 0 and then to 2, so the last call
// stands. With none alive it is not set here.
void SentryGunBase::onBecameInvisible() {
    DeleteFromJ3EnemyList();
    // The robot's selection falls to the last entry still alive.
    for (std::size_t i = 0; i < Robot::enemys.size(); ++i)
        if (Robot::enemys[i]) Robot::SetCurrentTarget(static_cast<int>(i));
}

} // namespace ip
