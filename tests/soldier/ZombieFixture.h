// ZombieFixture: the shipped zombie templates facing +z on open ground, with the shipped soldier
// (tagged "Player", held where it is put) as their prey. A probe on the soldier counts the strikes
// that reach it. Tests place the soldier, step, and read the zombie's brain, agent and animator.
#pragma once

#include "support/WorldFixture.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Describe.h"
#include "soldier/WeaponConfig.h"
#include "soldier/zombie/AI_Eyes.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include <string>
#include <vector>

namespace ip::test {

// Keeps every "ReceiveDamage" that reaches the soldier.
class StrikeProbe final : public Behaviour {
    IP_COMPONENT(StrikeProbe)
public:
    std::vector<VESK_Damage> received;
    void take(const VESK_Damage& d) { received.push_back(d); }
};

class ZombieFixture : public WorldFixture {
protected:
    // `zombie` names a template under templates/enemies; `extra` is more scene objects (each
    // followed by a comma). The zombie chases "/Soldier" unless `withTarget` is false.
    void open(Vec3 soldierAt, const std::string& zombie = "zombie", bool withTarget = true,
              const std::string& extra = "") {
        world.unloadScene();
        world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
        load(
            R"([
  {"name": "Floor", "components": [{"type": "BoxCollider", "size": [80, 1, 80], "center": [0, -0.5, 0]}]},
  )" + extra +
            R"(
  {"template": "templates/enemies/zombie-sounds"},
  {"template": "templates/enemies/)" +
            zombie +
            R"(", "overrides": {"name": "Zombie", "components": {"VESK_AI_ZombieBehaviour": {"AttackTarget": )" +
            (withTarget ? "\"/Soldier\"" : "null") + R"(}}}},
  {"template": "templates/characters/humanoid", "overrides": {
    "name": "Soldier", "tag": "Player", "layer": 11, "transform": {"position": )" +
            vec(soldierAt) + R"(},
    "addComponents": [
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
      {"type": "RigidBody", "mass": 60, "freezeRotation": true, "isKinematic": true},
      {"type": "VESK_PlayerController", "PCollider": "/Soldier:CapsuleCollider",
       "PCamera": "/SoldierCamera:VESK_PlayerCamera", "WalkableLayer": 4294965243}],
    "addChildren": [{"name": "LookAtRig", "children": [{"name": "LookAt"}]}]}},
  {"name": "AimTarget"},
  {"name": "SoldierCamera", "tag": "MainCamera", "transform": {"position": [0, 3, -6]},
   "components": [{"type": "Camera"},
                  {"type": "VESK_PlayerCamera", "LookAt": "/Soldier/LookAtRig/LookAt", "AimTarget": "/AimTarget"}]}
])");
        zombieObject = world.find("Zombie");
        ASSERT_NE(zombieObject, nullptr);
        z = zombieObject->getComponent<VESK_AI_ZombieBehaviour>();
        agent = zombieObject->getComponent<NavAgent>();
        anim = zombieObject->getComponent<Animator>();
        eyes = zombieObject->getComponentInChildren<VESK_AI_Eyes>();
        soldier = world.find("Soldier");
        ASSERT_TRUE(z && agent && anim && eyes && soldier);
        probe = &soldier->addComponent<StrikeProbe>();
    }

    // A hit as a weapon sends it: on `collider` (the zombie's body unless given), along `along`.
    void hit(float damage, Collider* collider = nullptr, Vec3 along = Vec3(0, 0, -1)) {
        VESK_Damage d;
        d.collider = collider ? collider : zombieObject->getComponent<CapsuleCollider>();
        d.Damage = damage;
        d.ray = Ray{zombieObject->transform().position() - along * 5.0f, along};
        zombieObject->sendMessageUpwards("ReceiveDamage", d);
    }

    void moveSoldier(Vec3 to) { soldier->transform().setPosition(to); }
    bool tag0(const char* tag) const { return anim->currentStateTag(0) == Animator::hashOf(tag); }
    void stepSeconds(float s) { step(static_cast<int>(s * 60.0f + 0.5f)); }

    SceneObject* zombieObject = nullptr;
    VESK_AI_ZombieBehaviour* z = nullptr;
    NavAgent* agent = nullptr;
    Animator* anim = nullptr;
    VESK_AI_Eyes* eyes = nullptr;
    SceneObject* soldier = nullptr;
    StrikeProbe* probe = nullptr;

private:
    static std::string vec(Vec3 v) {
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    }
};

} // namespace ip::test
