// The sentry guns: the stand-alone turret `SentryGun`, the walker-mounted `SentryGunForMechHeavy`
// and `SentryGunForMechSimple`, and the reduced `SentryGuntest` that scores nothing. One
// implementation, `SentryGunBase`; what the four differ in is the table `SentryGunModel`.
//
// A turret watches the robot, turns its head toward it and fires paired enemy bullets while the
// robot is near and in front of the barrels; it offers itself as a lock-on target (the robot's
// shared `enemys` list) while it is close and on screen, shows a cursor while it is the selected
// one, and on death pays the level's counter and the score.
#pragma once

#include "enemies/EnemyTarget.h"
#include "engine/core/TemplateRef.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

#include <string>
#include <string_view>

namespace ip {

class AudioSource;
class Image;
class ClipPlayer;
class CharterScript;

// How one member of the family differs from the others.
struct SentryGunModel {
    bool findsTarget;       // before the first frame, `theTarget` is the object tagged "J3"
    bool lineOfSight;       // `ShootAtJ3` needs a clear line to the robot
    float range;            // `ShootAtJ3` engages nearer than this; `PatrolArea` gives up beyond it
    float aimCone;          // degrees off the head's forward that still fire
    bool logsDistance;      // the "num" line while the robot is in range
    bool walker;            // stops and restarts the walker (`script` and `Prowler`) as it fights
    bool cursorStopsWalker; // a new cursor stops the whole walker, not only its animation
    float listRange;        // `CheckTargetStatus`: the robot must be nearer to be offered a target
    std::string_view aimAt; // object the bullets are aimed at
    bool healthBar;         // `healthImage` shows health out of 30
    bool scores;            // death and missile kills count and pay
    bool scoresFirst;       // death pays before anything else
    bool explodes;          // death sends "Explode" to the model
    bool destroysWalker;    // death and missile kills take `robot` with the turret
};

class SentryGunBase : public EnemyTarget {
public:
    // Level data (the walker fields only mean something on the walker variants).
    std::string audioState = "ready"; // "ready", "play", "wait", "stop"
    TemplateRef bullet;
    TemplateRef explosion;
    float fireRate = 0;
    int health = 40; // fixed here, not level data
    RaycastHit hit;
    std::string state = "idle"; // "idle", "patrol", "shoot", "die"
    Handle<Transform> theTarget;
    Handle<ClipPlayer> Prowler;
    Handle<CharterScript> script;
    Handle<SceneObject> robot;
    Handle<Image> healthImage;

    void ShootAtJ3();
    void Fire();
    void PatrolArea();
    void AudioState();
    void CheckTargetStatus();
    void AddToJ3EnemyList();
    void IsCurrentTarget();
    void MissleDamage();
    void DestroySentryGun();

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;
    void onBecameVisible() override;
    void onBecameInvisible() override;

    const SentryGunModel& model() const { return model_; }

protected:
    explicit SentryGunBase(const SentryGunModel& model) : model_(model) {}
    template <class T> static void describeShared(Fields<T>& f);
    template <class T> static void describeWalker(Fields<T>& f);

private:
    void setWalker(bool on);
    // Beyond range from the head, and walking on already when a walker.
    bool restsOutOfRange(const SceneObject& j3) const;
    void countKill();
    bool visible() const;
    SceneObject* child(std::string_view path) const;
    SceneObject* head() const;
    mutable ChildAt head_;
    mutable OwnComponent<AudioSource> headAudio_;
    void playAt(std::string_view path);
    void spawnBullet(std::string_view muzzle, SceneObject* aim);

    const SentryGunModel& model_;
};

class SentryGun final : public SentryGunBase {
    IP_COMPONENT(SentryGun)
public:
    static const SentryGunModel kModel;
    SentryGun() : SentryGunBase(kModel) {}
};

class SentryGunForMechHeavy final : public SentryGunBase {
    IP_COMPONENT(SentryGunForMechHeavy)
public:
    static const SentryGunModel kModel;
    SentryGunForMechHeavy() : SentryGunBase(kModel) {}
};

class SentryGunForMechSimple final : public SentryGunBase {
    IP_COMPONENT(SentryGunForMechSimple)
public:
    static const SentryGunModel kModel;
    SentryGunForMechSimple() : SentryGunBase(kModel) {}
};

class SentryGuntest final : public SentryGunBase {
    IP_COMPONENT(SentryGuntest)
public:
    static const SentryGunModel kModel;
    SentryGuntest() : SentryGunBase(kModel) {}
};

} // namespace ip
