// The player robot: J3 (the base model) and its variants J4, J5 and J6. One implementation, `Robot`;
// what the models differ in is the table `RobotModel`. J3's combat counts and refill-offer flags
// are class-wide (the level manager and the bullet target change them from outside); the variants
// keep their own. The enemy list and the selected target are one shared pair for all four.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/TemplateRef.h"
#include "engine/scene/Describe.h"

#include <string>
#include <vector>

namespace ip {

class Text;
class Image;
class AudioSource;

// How one robot model differs from the others.
struct RobotModel {
    int startHealth;
    int startAmmo;
    int startMissiles;
    bool healthText;       // shows `health` in `remaininghealth`
    bool jetPack;          // `ShowJetPackFlames` every frame
    float range;           // aiming a rifle bullet and launching missiles: the target must be nearer
    bool logsMissiles;     // writes the missile count to the log after a launch
    bool enemyBulletsHurt; // its own trigger takes 1 health per enemy bullet
    bool ownRefills;       // `WatchAdforHealth` and the others act on it
};

class Robot : public Behaviour {
public:
    // Shared by all four models: the enemies offered as targets (entries of destroyed enemies read
    // as missing) and the index of the selected one.
    static inline std::vector<Handle<SceneObject>> enemys;
    static inline int currentTarget = 0;
    static void SetCurrentTarget(int newTarget);
    static int GetCurrentTarget() { return currentTarget; }
    static std::vector<Handle<SceneObject>>& GetEnemyList() { return enemys; }
    // A target index is valid inside the list and while its entry's object exists.
    static bool isValidTarget(int index);
    // Drops the first entry naming `enemy` (enemies leave the list themselves).
    static void removeEnemy(const SceneObject& enemy);

    // Level data.
    std::vector<Handle<SceneObject>> AdsResult;
    bool airborne = false;
    TemplateRef bullet;
    TemplateRef explosion;
    float fireRate = 0;
    TemplateRef missle;
    std::string state = "idle";
    Handle<SceneObject> failedpanel;
    Handle<Text> remainingbullets;
    Handle<Text> remainingmissile;
    Handle<Text> remaininghealth;
    Handle<Image> healthimage;
    Handle<SceneObject> adPannel;
    Handle<SceneObject> ammoadpanel;
    Handle<SceneObject> missileadpanel;
    Handle<SceneObject> controls;
    std::vector<Handle<AudioSource>> allAudioSources;

    int GetAmmo() { return ammoRef(); }
    int GetHealth() { return healthRef(); }
    int GetMissleAmmo() { return missleRef(); }

    void Stomp();
    void SelectTarget();
    void ok();
    void StopAllAudio();
    void FirePulseRifle();
    void FireHomingMissles();
    void WinCondition();
    void DestroyJ3();
    void ShowJetPackFlames();
    void WatchAdforHealth();
    void WatchAdForBullets();
    void WatchAdForMissiles();

    void onStart() override;
    // Switched off (time over) or gone with the level: the cursor is free for the panels and menus.
    void onDisable() override;
    void onFrame() override;
    void onCollisionEnter(Collision& collision) override;
    void onTriggerEnter(Collider& other) override;

    const RobotModel& model() const { return model_; }

protected:
    // Where a model keeps its counts and offer flags: class-wide for J3, its own for the variants.
    struct Stocks {
        int* health;
        int* ammo;
        int* missleAmmo;
        bool* h;
        bool* b;
        bool* m;
    };
    Robot(const RobotModel& model, Stocks stocks) : model_(model), stocks_(stocks) {}
    int& healthRef() { return *stocks_.health; }
    int& ammoRef() { return *stocks_.ammo; }
    int& missleRef() { return *stocks_.missleAmmo; }
    bool& hRef() { return *stocks_.h; }
    bool& bRef() { return *stocks_.b; }
    bool& mRef() { return *stocks_.m; }

    template <class T> static void describeShared(Fields<T>& f);

private:
    // A weapon answers its pointer button only while the game runs (a paused game has time scale
    // 0) and only for a press that did not land on the interface (a panel's button, the HUD).
    bool weaponFree(int button);
    void refill(bool& offer, int& count, int amount, bool logCount);
    static void restart(const Handle<SceneObject>& message);
    void playPickUpSound();

    const RobotModel& model_;
    Stocks stocks_;
};

// The base robot; its counts and offers are class-wide.
class J3 final : public Robot {
    IP_COMPONENT(J3)
public:
    static const RobotModel kModel;
    J3() : Robot(kModel, {&health, &ammo, &missleAmmo, &h, &b, &m}) {}
    static inline int health = 200;
    static inline int ammo = 1000;
    static inline int missleAmmo = 10;
    static inline bool h = true;
    static inline bool b = true;
    static inline bool m = true;
};

// The variants keep their counts per robot.
class VariantRobot : public Robot {
public:
    int health = 0;
    int ammo = 0;
    int missleAmmo = 0;
    bool h = true;
    bool b = true;
    bool m = true;

protected:
    explicit VariantRobot(const RobotModel& model)
        : Robot(model, {&health, &ammo, &missleAmmo, &h, &b, &m}) {}
    template <class T> static void describeVariant(Fields<T>& f);
};

class J4 final : public VariantRobot {
    IP_COMPONENT(J4)
public:
    static const RobotModel kModel;
    J4() : VariantRobot(kModel) {}
};

class J5 final : public VariantRobot {
    IP_COMPONENT(J5)
public:
    static const RobotModel kModel;
    J5() : VariantRobot(kModel) {}
};

class J6 final : public VariantRobot {
    IP_COMPONENT(J6)
public:
    static const RobotModel kModel;
    J6() : VariantRobot(kModel) {}
};

} // namespace ip
