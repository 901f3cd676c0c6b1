/*
 * Places power-ups at fixed points on a timer, spins them, removes them on touch and lets enemy
 * bullets hurt the robot. The spawner's timer picks a random kind and point, and CheckQueStatus
 * refuses the pair if that kind is at its limit or the point is taken. The counts per kind are
 * static and rise here with each spawn, while the occupied points belong to each spawner.
 */
#include "robot/PowerUps.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "engine/store/KeyValueStore.h"
#include "flow/Keys.h"
#include "robot/Robot.h"
#include "robot/Tags.h"

#include <string>
#include <string_view>

namespace ip {

void PowerUpMaker::describe(Fields<PowerUpMaker>& f) {
    f.field("ammoPowerUp", &PowerUpMaker::ammoPowerUp)
        .field("healthPowerUp", &PowerUpMaker::healthPowerUp)
        .field("locations", &PowerUpMaker::locations)
        .field("locationsQue", &PowerUpMaker::locationsQue)
        .field("misslePowerUp", &PowerUpMaker::misslePowerUp)
        .field("powerUps", &PowerUpMaker::powerUps)
        .field("queLimit", &PowerUpMaker::queLimit)
        .field("spawnTimer", &PowerUpMaker::spawnTimer)
        .field("timerLimit", &PowerUpMaker::timerLimit);
    f.classField("ammoQue", &PowerUpMaker::ammoQue)
        .classField("healthQue", &PowerUpMaker::healthQue)
        .classField("jetPackQue", &PowerUpMaker::jetPackQue);
    f.classReset([] { ammoQue = healthQue = jetPackQue = 0; });
    f.operation("CountDownToPowerUp", &PowerUpMaker::CountDownToPowerUp);
}

// Spawn points are found by name, the prefix plus 0 to 8, so a point's number is also its slot in
// both arrays. The timer starts full, so the first attempt comes after a whole period.
void PowerUpMaker::onStart() {
    for (int i = 0; i < kSpawnPoints; ++i)
        locations[static_cast<std::size_t>(i)] =
            world().find(std::string(names::locationPrefix) + std::to_string(i));
    powerUps = {misslePowerUp, ammoPowerUp, healthPowerUp};
    spawnTimer = timerLimit;
}

void PowerUpMaker::onFrame() {
    CountDownToPowerUp();
}

void PowerUpMaker::CountDownToPowerUp() {
    spawnTimer -= world().time().deltaTime();
    if (spawnTimer >= 0) return;
    // k indexes powerUps directly with no further check, so this range must match that array's
    // size.
    const int k = world().random().range(0, 3);
    const int a = world().random().range(0, kSpawnPoints);
    CheckQueStatus(powerUps[static_cast<std::size_t>(k)], a);
    // One attempt per period, whether or not it placed anything.
    spawnTimer = timerLimit;
}

void PowerUpMaker::CheckQueStatus(const TemplateRef& randomPowerup, int a) {
    // An unset template is a missing reference, not a kind.
    if (randomPowerup.empty() || a < 0 || a >= kSpawnPoints) return;
    int* counter = nullptr;
    std::string_view tag;
    // The kind is recognised by comparing templates in this order, so if two fields hold the same
    // template the earlier branch decides the counter and tag.
    if (randomPowerup == misslePowerUp) {
        // The missile kind is counted in jetPackQue, despite the name.
        counter = &jetPackQue;
        tag = tags::powerUpMissle;
    } else if (randomPowerup == ammoPowerUp) {
        counter = &ammoQue;
        tag = tags::powerUpAmmo;
    } else if (randomPowerup == healthPowerUp) {
        counter = &healthQue;
        tag = tags::powerUpHealth;
    } else {
        return;
    }
    const auto slot = static_cast<std::size_t>(a);
    // With a limit of 2, a third of the same kind is refused. No other point or kind is tried; the
    // next chance is a period later.
    if (*counter >= queLimit || locationsQue[slot]) return;
    SceneObject* point = locations[slot].get();
    if (!point) return;
    SceneObject* copy =
        world().spawn(randomPowerup, point->transform().position(), point->transform().rotation());
    // Counted only when it stands in the level, or a failed copy would hold a slot of its kind forever.
    if (!copy) return;
    *counter += 1;
    // Kept as a handle, so the point frees itself once the power-up is destroyed.
    locationsQue[slot] = copy;
    copy->setTag(std::string(tag));
    if (auto* item = copy->getComponent<PowerUp>()) item->index = a;
}

void PowerUp::describe(Fields<PowerUp>& f) {
    f.field("index", &PowerUp::index).field("rotateSpeed", &PowerUp::rotateSpeed);
}

void PowerUp::onFrame() {
    transform().rotate(math::kUp, rotateSpeed * world().time().deltaTime(), Space::Self);
}

// Removes the item but leaves its kind's counter alone, as the robot lowers that when it collects.
void PowerUp::onTriggerEnter(Collider& other) {
    if (other.object().tag() == tags::J3) world().destroy(object());
}

void bulletTarget::describe(Fields<bulletTarget>&) {}

void bulletTarget::onTriggerEnter(Collider& other) {
    if (other.object().tag() != tags::bulletEnemy) return;
    // Health is shared static state, and the difficulty is read from the store at each hit: 1
    // point on the low level, 2 on any other value.
    J3::health -= world().store().getString(keys::DifficultyLevel) == keys::Low ? 1 : 2;
}

} // namespace ip
