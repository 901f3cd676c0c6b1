/*
 * Flies bullets and missiles frame by frame and removes them when their time runs out or they
 * touch something that counts. A bullet reads its target only in onStart, so a target set later
 * changes nothing; a missile reads it every frame and again on impact. Missile damage goes through
 * one static table, keyed by tag, that has to be filled before the first hit.
 */
#include "robot/Projectiles.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "robot/Tags.h"

namespace ip {

template <class T> void BulletFlight::describeFlight(Fields<T>& f) {
    f.field("life", &T::life).field("theSpeed", &T::theSpeed).field("theTarget", &T::theTarget);
}

void BulletFlight::onStart() {
    // Aimed once: the bullet does not follow a moving target.
    if (SceneObject* target = theTarget.get())
        transform().lookAt(target->transform().position(), transform().up());
}

void BulletFlight::onFrame() {
    const float dt = world().time().deltaTime();
    transform().translate(math::kForward * (static_cast<float>(theSpeed) * dt), Space::Self);
    life -= dt;
    if (life < 0) world().destroy(object());
}

void playerBullet::describe(Fields<playerBullet>& f) {
    describeFlight(f);
    f.field("explosion", &playerBullet::explosion);
}

void playerBullet::onTriggerEnter(Collider& other) {
    const std::string& tag = other.object().tag();
    // Robot::FirePulseRifle tags its rounds as bullets, so shots that touch one another, or J3,
    // fly on.
    if (tag == tags::bullet || tag == tags::J3) return;
    if (!explosion.empty()) world().spawn(explosion, transform().position(), transform().rotation());
    world().destroy(object());
}

void Bullet::describe(Fields<Bullet>& f) {
    describeFlight(f);
}

void Bullet::onTriggerEnter(Collider& other) {
    if (other.object().tag() == tags::J3) world().destroy(object());
}

std::map<std::string, Missle::Receiver, std::less<>>& Missle::receivers() {
    // Built on first use, so a receiver can be registered even while other globals are still being
    // constructed.
    static std::map<std::string, Receiver, std::less<>> table;
    return table;
}

void Missle::describe(Fields<Missle>& f) {
    f.field("explosion", &Missle::explosion)
        .field("homingTime", &Missle::homingTime)
        .field("life", &Missle::life)
        .field("rotateSpeed", &Missle::rotateSpeed)
        .field("theSpeed", &Missle::theSpeed)
        .field("theTarget", &Missle::theTarget);
}

void Missle::onStart() {
    if (auto* audio = getComponent<AudioSource>()) audio->play();
}

void Missle::onFrame() {
    const float dt = world().time().deltaTime();
    Transform& t = transform();
    t.rotate(math::kForward, rotateSpeed * dt, Space::Self);
    // Counts down at double speed: the default 1 gives about half a second of straight flight
    // before homing starts.
    homingTime -= 2 * dt;
    SceneObject* target = theTarget.get();
    if (homingTime >= 0 || !target) {
        t.translate(math::kForward * (theSpeed * dt), Space::Self);
    } else {
        Quat toward = math::lookRotation(target->transform().position() - t.position());
        // Turns by a share of the remaining angle: in a frame of 0.02 seconds that is 8 percent,
        // so the missile curves in instead of snapping round.
        t.setRotation(math::slerp(t.rotation(), toward, dt * 4));
        t.translate(math::kForward * (theSpeed * dt), Space::Self);
        theSpeed += dt * 10;
    }
    life -= dt;
    // The limit is 1, not 0, so the default life of 10 lasts about 9 seconds.
    if (life < 1) world().destroy(object());
}

void Missle::onTriggerEnter(Collider& other) {
    const std::string& tag = other.object().tag();
    if (tag == tags::J3 || tag == tags::bullet) return;
    if (!explosion.empty()) world().spawn(explosion, transform().position(), transform().rotation());
    world().destroy(object());
    // Always the missile's own target takes the damage, whatever it touched on the way.
    auto it = receivers().find(tag);
    // Striking a tag without a receiver still costs the missile and shows its explosion, but deals
    // no damage.
    if (it == receivers().end()) return;
    if (SceneObject* target = theTarget.get()) it->second(*target);
}

} // namespace ip
