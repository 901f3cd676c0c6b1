// Pick-ups and damage to the base robot: the spawner `PowerUpMaker`, which places health, rifle-round
// and missile power-ups at the level's nine spawn points, the item `PowerUp`, and `bulletTarget`, the
// trigger through which enemy bullets take health from J3.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/TemplateRef.h"
#include "engine/scene/Describe.h"

#include <array>

namespace ip {

class PowerUpMaker final : public Behaviour {
    IP_COMPONENT(PowerUpMaker)
public:
    static constexpr int kSpawnPoints = 9;

    TemplateRef ammoPowerUp;
    // Power-ups of each kind standing in the level, shared by every spawner for the whole run; the
    // robot counts them down when it collects one.
    static inline int ammoQue = 0;
    TemplateRef healthPowerUp;
    static inline int healthQue = 0;
    static inline int jetPackQue = 0;
    std::array<Handle<SceneObject>, kSpawnPoints> locations{};
    // The power-up standing at each spawn point; a point is free when its entry reads as missing.
    std::array<Handle<SceneObject>, kSpawnPoints> locationsQue{};
    TemplateRef misslePowerUp;
    // In the order missile, rifle round, health.
    std::array<TemplateRef, 3> powerUps{};
    int queLimit = 2;
    float spawnTimer = 0;
    float timerLimit = 10;

    void CountDownToPowerUp();
    void CheckQueStatus(const TemplateRef& randomPowerup, int a);

    void onStart() override;
    void onFrame() override;
};

class PowerUp final : public Behaviour {
    IP_COMPONENT(PowerUp)
public:
    int index = 0; // the spawn point it stands on
    float rotateSpeed = 190;

    int GetIndex() const { return index; }
    void SetIndex(int newIndex) { index = newIndex; }

    void onFrame() override;
    void onTriggerEnter(Collider& other) override;
};

class bulletTarget final : public Behaviour {
    IP_COMPONENT(bulletTarget)
public:
    void onTriggerEnter(Collider& other) override;
};

} // namespace ip
