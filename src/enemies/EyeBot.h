// The eye bots: hovering one-gun drones. `EyeBot` patrols on its own path follower, `EyeBot1`
// hovers in place and only attacks a robot below it that it can see, `EyeBot2` rides a walker and
// stops it while it fights. One implementation, `EyeBotBase`; what the three differ in is the
// table `EyeBotModel`.
//
// A drone turns its whole body toward a robot in range and fires single enemy bullets while it is
// shooting; it offers itself as a lock-on target (the robot's shared `enemys` list) while it is
// close and on screen, shows a cursor while it is the selected one, and on death pays the level's
// counter and the score. A missile only marks it dead: the death routine pays, once.
#pragma once

#include "enemies/EnemyTarget.h"
#include "engine/core/TemplateRef.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Describe.h"

#include <string>
#include <string_view>

namespace ip {

class Image;
class AudioSource;
class ClipPlayer;
class CharterScript;

// What a drone starts and stops while it fights.
enum class EyeBotMovement {
    None,    // hovers; nothing to switch
    OwnPath, // the `CharterScript` on the drone's own object
    Walker,  // the walker it rides: `script` and `prowler`
};

// How one member of the family differs from the others.
struct EyeBotModel {
    EyeBotMovement movement;
    bool healthBar;       // `healthImage` is filled before the first frame and shows health / 30
    bool needsSight;      // `ShootAtJ3` needs a clear line to the robot and the robot below it
    float range;          // `ShootAtJ3` engages nearer than this, gives up beyond it
    float aimCone;        // degrees off the drone's forward that still shoot
    float rangeLoss;      // `PatrolArea` gives up shooting beyond this
    float listRange;      // `CheckTargetStatus`: the robot must be nearer to be offered a target
    bool listMovesWalker; // `CheckTargetStatus` starts and stops the walker as membership changes
    bool scoresFirst;     // death pays before anything else and takes `robot` with it
};

class EyeBotBase : public EnemyTarget {
public:
    static constexpr int kFullHealth = 30;

    // Level data (`healthImage` only means something on `EyeBot`, the walker fields on `EyeBot2`).
    std::string audioState = "ready"; // "ready", "play", "wait"
    TemplateRef bullet;
    TemplateRef explosion;
    float fireRate = 0;
    int health = kFullHealth; // fixed here, not level data
    RaycastHit hit;
    std::string state = "idle"; // "idle", "patrol", "shoot", "die"
    Handle<Transform> theTarget;
    Handle<Image> healthImage;
    Handle<ClipPlayer> prowler;
    Handle<CharterScript> script;
    Handle<SceneObject> robot;

    void ShootAtJ3();
    void PatrolArea();
    void Fire();
    void AudioState();
    void CheckTargetStatus();
    void AddToJ3EnemyList();
    void IsCurrentTarget();
    int SetTargetIndex(int index) { return enemyTargetIndex = index; }
    void MissleDamage();
    void DestroyEyeBot();

    void onStart() override;
    void onFrame() override;
    void onTriggerEnter(Collider& other) override;
    void onBecameVisible() override;
    void onBecameInvisible() override;

    const EyeBotModel& model() const { return model_; }

protected:
    explicit EyeBotBase(const EyeBotModel& model) : model_(model) {}
    template <class T> static void describeShared(Fields<T>& f);

private:
    void setMovement(bool on);
    bool moving() const; // as setMovement(true) leaves it
    void countKill();
    bool visible() const;
    AudioSource* audioAt(std::string_view path) const;

    const EyeBotModel& model_;
};

class EyeBot final : public EyeBotBase {
    IP_COMPONENT(EyeBot)
public:
    static const EyeBotModel kModel;
    EyeBot() : EyeBotBase(kModel) {}
};

class EyeBot1 final : public EyeBotBase {
    IP_COMPONENT(EyeBot1)
public:
    static const EyeBotModel kModel;
    EyeBot1() : EyeBotBase(kModel) {}
};

class EyeBot2 final : public EyeBotBase {
    IP_COMPONENT(EyeBot2)
public:
    static const EyeBotModel kModel;
    EyeBot2() : EyeBotBase(kModel) {}
};

} // namespace ip
