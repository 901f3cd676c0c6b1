/*
 * Plays the player robot: weapons, pick-ups, heads-up counts, refill offers and the outcome of the
 * level. onFrame settles the outcome first and then runs input, weapons and display. Counts and
 * offer flags are reached through the pointers in Stocks, so the same code changes J3's class-wide
 * values or a variant's own. An offer stops time, which also holds the weapons back, until ok()
 * starts it again. The enemy list and the selected index are static and can drift apart, so the
 * weapons check the index with isValidTarget before aiming.
 */
#include "robot/Robot.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/platform/Device.h"
#include "engine/render/Drawable.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/UiService.h"
#include "presentation/Cam.h"
#include "robot/PowerUps.h"
#include "robot/Projectiles.h"
#include "robot/Tags.h"

#include <algorithm>
#include <string>

namespace ip {

//                                 health ammo missiles text  jetpack range log    hurt   refills
const RobotModel J3::kModel{200, 1000, 10, true, false, 30, false, false, false};
const RobotModel J4::kModel{400, 1000, 8, false, true, 15, true, true, true};
const RobotModel J5::kModel{400, 1000, 6, false, true, 15, false, true, true};
const RobotModel J6::kModel{400, 1000, 6, false, true, 15, false, true, true};

template <class T> void Robot::describeShared(Fields<T>& f) {
    f.field("AdsResult", &T::AdsResult)
        .field("airborne", &T::airborne)
        .field("bullet", &T::bullet)
        .field("explosion", &T::explosion)
        .field("fireRate", &T::fireRate)
        .field("missle", &T::missle)
        .field("state", &T::state)
        .field("failedpanel", &T::failedpanel)
        .field("remainingbullets", &T::remainingbullets)
        .field("remainingmissile", &T::remainingmissile)
        .field("remaininghealth", &T::remaininghealth)
        .field("healthimage", &T::healthimage)
        .field("adPannel", &T::adPannel)
        .field("ammoadpanel", &T::ammoadpanel)
        .field("missileadpanel", &T::missileadpanel)
        .field("controls", &T::controls)
        .field("allAudioSources", &T::allAudioSources);
    f.classField("enemys", &Robot::enemys).classField("currentTarget", &Robot::currentTarget);
    // Statics outlive the robot that filled them, so a reset is registered with them; otherwise
    // handles and a selection from earlier play could remain.
    f.classReset([] {
        enemys.clear();
        currentTarget = 0;
    });
    f.operation("Stomp", &T::Stomp)
        .operation("SelectTarget", &T::SelectTarget)
        .operation("ok", &T::ok)
        .operation("StopAllAudio", &T::StopAllAudio)
        .operation("FirePulseRifle", &T::FirePulseRifle)
        .operation("FireHomingMissles", &T::FireHomingMissles)
        .operation("WinCondition", &T::WinCondition)
        .operation("DestroyJ3", &T::DestroyJ3);
}

template <class T> void VariantRobot::describeVariant(Fields<T>& f) {
    describeShared(f);
    // These are ordinary members, one set per robot, while J3 registers the same names as class
    // fields because there they are static.
    f.field("health", &T::health)
        .field("ammo", &T::ammo)
        .field("missleAmmo", &T::missleAmmo)
        .field("h", &T::h)
        .field("b", &T::b)
        .field("m", &T::m);
    f.operation("ShowJetPackFlames", &T::ShowJetPackFlames)
        .operation("WatchAdforHealth", &T::WatchAdforHealth)
        .operation("WatchAdForBullets", &T::WatchAdForBullets)
        .operation("WatchAdForMissiles", &T::WatchAdForMissiles);
}

void J3::describe(Fields<J3>& f) {
    describeShared(f);
    f.classField("health", &J3::health)
        .classField("ammo", &J3::ammo)
        .classField("missleAmmo", &J3::missleAmmo)
        .classField("h", &J3::h)
        .classField("b", &J3::b)
        .classField("m", &J3::m);
    f.classReset([] {
        health = kModel.startHealth;
        ammo = kModel.startAmmo;
        missleAmmo = kModel.startMissiles;
        h = b = m = true;
    });
}
void J4::describe(Fields<J4>& f) {
    describeVariant(f);
}
void J5::describe(Fields<J5>& f) {
    describeVariant(f);
}
void J6::describe(Fields<J6>& f) {
    describeVariant(f);
}

// Clamps at both ends: with three enemies, 7 becomes 2 and -1 becomes 0. An empty list makes last
// -1 and still ends at 0, so the result alone does not prove there is a target.
void Robot::SetCurrentTarget(int newTarget) {
    const int last = static_cast<int>(enemys.size()) - 1;
    currentTarget = newTarget > last ? last : newTarget;
    if (currentTarget < 0) currentTarget = 0;
}

bool Robot::isValidTarget(int index) {
    return index >= 0 && index < static_cast<int>(enemys.size()) &&
           static_cast<bool>(enemys[static_cast<std::size_t>(index)]);
}

void Robot::removeEnemy(const SceneObject& enemy) {
    for (auto it = enemys.begin(); it != enemys.end(); ++it)
        if (it->refersTo(&enemy)) {
            // The erase invalidates the iterator, hence the return. Later entries move down one
            // place while currentTarget keeps its number.
            enemys.erase(it);
            return;
        }
}

void Robot::onStart() {
    // Writing through the references means a starting J3 also resets the class-wide counts, while
    // a variant fills its own, which begin at 0.
    healthRef() = model_.startHealth;
    ammoRef() = model_.startAmmo;
    missleRef() = model_.startMissiles;
    hRef() = bRef() = mRef() = true;
    world().input().setCursorLock(CursorLock::Locked);
    if (SceneObject* flame = world().find(names::particleJetpackPrefab))
        if (auto* r = flame->getComponent<Drawable>()) r->setEnabled(false);
}

void Robot::onDisable() {
    world().input().setCursorLock(CursorLock::None);
    world().input().setCursorVisible(true);
    // onFrame is what renews this request, so a robot that no longer runs has to withdraw it here.
    world().input().setTouchControlsWanted(false);
}

void Robot::onFrame() {
    // Comes first because the lines below read the gameState it sets for this frame.
    WinCondition();
    // On-screen controls belong to play; panels (time scale 0) and the end of a level have none.
    world().input().setTouchControlsWanted(Cam::gameState == "play" && world().time().timeScale() > 0);
    Stomp();
    FirePulseRifle();
    FireHomingMissles();
    if (model_.jetPack) ShowJetPackFlames();
    // Runs after the weapons, so a shot in the frame that F goes down still uses the previous
    // selection.
    SelectTarget();
    VirtualInput& in = world().input();
    if (in.getKeyDown(Key::Escape) && Cam::gameState == "mainMenu") world().device().requestQuit();

    // Heads-up counts. A count can go below zero (two health lost on "High" from 1, a missile pair
    // fired from 1); it then reads 0, what the outcome was decided on, not the last value shown.
    auto count = [](int n) { return std::to_string(std::max(n, 0)); };
    if (Text* t = remainingbullets.get()) t->text = count(ammoRef());
    if (Text* t = remainingmissile.get()) t->text = count(missleRef());
    if (model_.healthText)
        if (Text* t = remaininghealth.get()) t->text = count(healthRef());

    Image* bar = healthimage.get();
    // 200 health fills the bar. A variant starting at 400 asks for 2.0, which is clamped, so its
    // bar stays full until health drops below 200. The offer below comes at 50 health, where the
    // bar reads 0.25.
    if (bar) bar->setFillAmount(static_cast<float>(healthRef()) * 0.005f);

    // Refill offers, each shown once until a refill re-arms it. The health offer reads the bar
    // back, so it follows the clamped amount.
    if (bar && bar->fillAmount() <= 0.25f && hRef()) {
        world().time().setTimeScale(0);
        if (SceneObject* p = adPannel.get()) p->setActive(true);
        // With the flag still set, the panel would return and stop time again right after ok(),
        // for as long as health stays low.
        hRef() = false;
    }
    if (ammoRef() <= 10 && bRef()) {
        world().time().setTimeScale(0);
        if (SceneObject* p = ammoadpanel.get()) p->setActive(true);
        bRef() = false;
    }
    // A launch costs two, so without pick-ups J3 gets here on its third (10, 8, 6, 4) and J5 and
    // J6 on their first (6, 4).
    if (missleRef() <= 4 && mRef()) {
        world().time().setTimeScale(0);
        if (SceneObject* p = missileadpanel.get()) p->setActive(true);
        mRef() = false;
    }
}

void Robot::Stomp() {
    VirtualInput& in = world().input();
    AudioSource* steps = getComponent<AudioSource>();
    const Key keys[] = {Key::W, Key::S, Key::A, Key::D};
    bool down = false, up = false;
    for (Key k : keys) {
        down = down || in.getKeyDown(k);
        up = up || in.getKeyUp(k);
    }
    if (!steps) return;
    // A press wins over a release in the same frame, so changing from one key to another keeps the
    // steps sounding.
    if (down)
        steps->play();
    else if (up || airborne)
        steps->stop();
}

void Robot::onCollisionEnter(Collision& collision) {
    SceneObject* other = collision.object();
    if (!other || other->tag() != tags::ground) return;
    airborne = false;
    // Stomp silences the steps in the air and restarts them only on a new press; a robot landing
    // with the key still held needs this restart.
    if (state == "run")
        if (AudioSource* steps = getComponent<AudioSource>(); steps && !steps->isPlaying()) steps->play();
}

void Robot::ShowJetPackFlames() {
    for (std::string_view name : {names::particleJetpackPrefab, names::particleJetpack2,
                                  names::particleJetpackSmoke2, names::particleJetpackSmoke})
        if (SceneObject* o = world().find(name))
            if (auto* r = o->getComponent<Drawable>()) r->setEnabled(airborne);
}

// Steps through the list and wraps: with three enemies 0, 1, 2, 0. An empty list also gives 0. It
// may stop on a destroyed enemy's entry, which the weapons do not aim at.
void Robot::SelectTarget() {
    if (!world().input().getKeyDown(Key::F)) return;
    ++currentTarget;
    if (currentTarget > static_cast<int>(enemys.size()) - 1) currentTarget = 0;
}

void Robot::ok() {
    world().time().setTimeScale(1);
}

void Robot::StopAllAudio() {
    allAudioSources.clear();
    for (AudioSource* s : world().findObjectsOfType<AudioSource>())
        allAudioSources.emplace_back(s);
    for (auto& s : allAudioSources)
        if (AudioSource* a = s.get()) a->stop();
}

bool Robot::weaponFree(int button) {
    if (world().time().timeScale() == 0) return false;
    UiService* ui = world().service<UiService>();
    return !(ui && ui->events().pressedOnInterface(button));
}

void Robot::FirePulseRifle() {
    if (!world().input().getMouseButton(0) || !weaponFree(0)) return;
    // fireRate is a charge that grows by 10 per second while the button is held and fires above 1.
    // At 0.03 seconds a frame it goes 0.3, 0.6, 0.9, 1.2, so the fourth frame shoots; the leftover
    // 0.2 is dropped by the reset to 0.
    fireRate += world().time().deltaTime() * 10;
    if (fireRate <= 1) return;
    if (ammoRef() < 1) return; // the next round available fires at once
    // The round is paid for before anything is spawned, so a missing muzzle still costs it.
    ammoRef() -= 1;
    if (enemys.empty()) {
        fireRate = 0; // a round spent into nothing
        return;
    }
    SceneObject* muzzle = world().find(names::j3BulletSpawn);
    SceneObject* shot =
        muzzle ? world().spawn(bullet, muzzle->transform().position(), muzzle->transform().rotation())
               : nullptr;
    if (shot) {
        shot->setTag(std::string(tags::bullet));
        // Aimed at the target only while it is near and its head is on screen.
        if (isValidTarget(currentTarget)) {
            SceneObject* target = enemys[static_cast<std::size_t>(currentTarget)].get();
            Transform* head = target->transform().find(names::lookAtMesh);
            Drawable* headLook = head ? head->object().getComponent<Drawable>() : nullptr;
            // The target has to be in place by the bullet's onStart, which aims once; a shot
            // without one keeps the muzzle's rotation.
            if (math::distance(transform().position(), target->transform().position()) < model_.range &&
                headLook && headLook->isVisible())
                if (auto* b = shot->getComponent<playerBullet>()) b->theTarget = target;
        }
    }
    fireRate = 0;
}

void Robot::FireHomingMissles() {
    if (enemys.empty() || !world().input().getMouseButtonDown(1) || !weaponFree(1)) return;
    if (!isValidTarget(currentTarget)) return;
    SceneObject* target = enemys[static_cast<std::size_t>(currentTarget)].get();
    if (!(math::distance(transform().position(), target->transform().position()) < model_.range)) return;
    if (missleRef() < 1) return;
    // The pair is charged at once: 10 becomes 8, and 1 becomes -1, which blocks the next launch
    // and shows as 0. A missing spawn point does not lower the price.
    missleRef() -= 2;
    if (model_.logsMissiles) Log::info(std::to_string(missleRef()));
    for (std::string_view pad : {names::missleSpawnL, names::missleSpawnR}) {
        SceneObject* at = world().find(pad);
        if (!at) continue;
        // A missile looks up theTarget in each frame, so it can be set after the spawn.
        if (SceneObject* copy = world().spawn(missle, at->transform().position(), at->transform().rotation()))
            if (auto* m = copy->getComponent<Missle>()) m->theTarget = target;
    }
}

void Robot::playPickUpSound() {
    if (Transform* look = transform().find(names::j3EnemyLookPoint))
        if (auto* audio = look->object().getComponent<AudioSource>()) audio->play();
}

void Robot::onTriggerEnter(Collider& other) {
    const std::string& tag = other.object().tag();
    if (tag == tags::powerUpHealth) {
        PowerUpMaker::healthQue -= 1;
        playPickUpSound();
        healthRef() += 50;
    } else if (tag == tags::powerUpAmmo) {
        PowerUpMaker::ammoQue -= 1;
        playPickUpSound();
        ammoRef() += 100;
    } else if (tag == tags::powerUpMissle) {
        PowerUpMaker::jetPackQue -= 1;
        playPickUpSound();
        missleRef() += 4;
    } else if (tag == tags::bulletEnemy && model_.enemyBulletsHurt) {
        healthRef() -= 1;
    }
}

void Robot::WinCondition() {
    // Tested before the enemies, so dying in the frame the last one disappears is a defeat.
    if (healthRef() <= 0) {
        Cam::gameState = "gameOver";
        DestroyJ3();
        world().input().setCursorLock(CursorLock::None);
    } else if (!world().find(names::eyeBot) && !world().find(names::SentryGun)) {
        Cam::gameState = "victory";
        world().input().setCursorLock(CursorLock::None);
    } else {
        Cam::gameState = "play";
    }
    // onCollisionEnter restarts the steps only in the run state, so leaving it keeps a late
    // landing silent.
    if (Cam::gameState == "victory" && state == "run") state = "idle";
}

void Robot::DestroyJ3() {
    // The explosion takes its place from this object, so destroying the object is the last step.
    // gameState is set here as well because the method is also registered as an operation and can
    // run without WinCondition.
    world().spawn(explosion, transform().position(), transform().rotation());
    if (SceneObject* p = failedpanel.get()) p->setActive(true);
    StopAllAudio();
    Cam::gameState = "gameOver";
    if (SceneObject* c = controls.get()) c->setActive(false);
    world().destroy(object());
}

// A message shown again from its start: off, then on.
void Robot::restart(const Handle<SceneObject>& message) {
    if (SceneObject* o = message.get()) {
        o->setActive(false);
        o->setActive(true);
    }
}

// offer and count refer straight into the robot's stocks, so the caller's choice of references
// decides what grows: 50 health plus 150 gives 200, a full bar. When the network is not reachable
// neither changes; the offer stays spent and the first message in AdsResult is shown.
void Robot::refill(bool& offer, int& count, int amount, bool logCount) {
    if (!model_.ownRefills) return;
    if (world().device().reachability() != Reachability::NotReachable) {
        count += amount;
        if (logCount) Log::info(std::to_string(count));
        offer = true;
        if (AdsResult.size() > 2) restart(AdsResult[2]);
    } else if (!AdsResult.empty()) {
        restart(AdsResult[0]);
    }
}

void Robot::WatchAdforHealth() {
    refill(hRef(), healthRef(), 150, false);
}
void Robot::WatchAdForBullets() {
    refill(bRef(), ammoRef(), 150, false);
}
void Robot::WatchAdForMissiles() {
    refill(mRef(), missleRef(), 6, true);
}

} // namespace ip
