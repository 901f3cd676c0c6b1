// ZombieFixture: the shipped zombie templates facing +z on open ground, with the shipped soldier
// (tagged "Player", held where it is put) as their prey. A probe on the soldier counts the strikes
// that reach it. Tests place the soldier, step, and read the zombie's brain, agent and animator.
#pragma once

#include "support/WorldFixture.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioService.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Describe.h"
#include "soldier/WeaponConfig.h"
#include "soldier/zombie/AI_Eyes.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include <functional>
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
        heard.clear();
        lastVoice_ = 0;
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

    // A voice that began sounding: its clip's name, its id and the game time it was first heard.
    struct Voice {
        std::string clip;
        VoiceId id = 0;
        double at = 0;
    };
    // Adds the voices started since the last look to `heard` (tests look every frame; the zombie's
    // clips last longer than one).
    void listen() {
        auto& backend = static_cast<NullAudioBackend&>(world.ensureService<AudioService>().backend());
        for (const auto& [id, voice] : backend.voices())
            if (id > lastVoice_) {
                heard.push_back({voice.clip ? voice.clip->name : "", id, world.time().time()});
                lastVoice_ = id;
            }
    }
    void stepListening(int frames) {
        for (int i = 0; i < frames; ++i) {
            step();
            listen();
        }
    }
    bool stepListeningUntil(const std::function<bool()>& done, int maxFrames) {
        return stepUntil(
            [&] {
                listen();
                return done();
            },
            maxFrames);
    }
    // The voices heard whose clip is `clip`.
    std::vector<Voice> heardOf(const std::string& clip) const {
        std::vector<Voice> out;
        for (const Voice& v : heard)
            if (v.clip == clip) out.push_back(v);
        return out;
    }
    bool sounding(VoiceId id) { return world.ensureService<AudioService>().backend().isPlaying(id); }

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
    std::vector<Voice> heard;

private:
    VoiceId lastVoice_ = 0;
    static std::string vec(Vec3 v) {
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    }
};

} // namespace ip::test
