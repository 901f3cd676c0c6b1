// WeaponFixture: the shipped soldier with its arsenal in the right hand (the weapons template), the
// aim controller, the left arm's solver, the grenade line and the impact table, on a floor facing
// a tall "Metal" wall 6 units ahead. Objects carrying a DamageProbe record every "ReceiveDamage"
// they get; the soldier carries one too.
#pragma once

#include "support/WorldFixture.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Registry.h"
#include "soldier/AimController.h"
#include "soldier/IKArmSolver.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"
#include "soldier/WeaponController.h"

#include <string>
#include <vector>

namespace ip::test {

// Test component that keeps a copy of each VESK_Damage it is sent, in order of arrival. It never
// clears the list, so a test that wants only later hits must clear it or remember the size.
class DamageProbe final : public Behaviour {
    IP_COMPONENT(DamageProbe)
public:
    std::vector<VESK_Damage> received;
    void ReceiveDamage(const VESK_Damage& d) { received.push_back(d); }
};

// Binds the message name to the method. Senders address the string "ReceiveDamage", so a different
// spelling here would leave `received` empty without a compile error.
inline void DamageProbe::describe(Fields<DamageProbe>& f) {
    f.message("ReceiveDamage", &DamageProbe::ReceiveDamage);
}

// Base for weapon tests: open() builds the world and fills the pointers below, and the other
// helpers work through those pointers. Call open() first in a test, since until then they are all
// null.
class WeaponFixture : public WorldFixture {
protected:
    // Ids handed to aimWith(), weapon() and giveBoxes(), which pass them on to the weapon
    // controller and the inventory.
    static constexpr int kKnife = 1, kPistol = 2, kRifle = 3, kSmg = 4, kShotgun = 5, kSniper = 6,
                         kRocket = 7, kGrenade = 8;
    // The scene text spells this same path out again for "PWController", "RightHand" and the added
    // weapons, so a change to the skeleton has to be made in all of them.
    static constexpr const char* kHand =
        "/Soldier/Hips/Spine/Chest/RightShoulder/RightUpperArm/RightForearm/RightHand";

    // The scene names "DamageProbe" as a type string, so the type must be registered before open()
    // loads anything.
    WeaponFixture() { Registry::instance().add<DamageProbe>(); }

    // `extra` adds root objects to the scene (a JSON list's items, comma first).
    void open(const std::string& extra = "") {
        // The arm solver outlives its scene; the one of an earlier open() would be found first.
        for (VESK_IKArmSolver* old : world.findObjectsOfType<VESK_IKArmSolver>(true))
            world.destroyImmediate(old->object());
        world.unloadScene();
        // aimWith() presses a button and never releases it, so a repeated open() resets the input
        // before the next scene starts.
        world.input().reset();
        // Must come before load(): the scene refers to its templates by relative paths such as
        // "templates/soldier/weapons".
        world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
        // Layer 11 is the one the scene gives the soldier; the two have to stay in step.
        physics::ignoreLayerCollision(world, 12, 11);
        load(scene(extra));
        soldier = world.find("Soldier");
        // ASSERT macros return from the function they stand in, so open() must stay void, and a
        // failure here stops it before `soldier` is dereferenced.
        ASSERT_NE(soldier, nullptr);
        pc = soldier->getComponent<VESK_PlayerController>();
        anim = soldier->getComponent<Animator>();
        aim = soldier->getComponent<VESK_AimController>();
        wc = world.objectAtPath(std::string(kHand) + "/Weapons")->getComponent<VESK_WeaponController>();
        cam = world.find("SoldierCamera")->getComponent<VESK_PlayerCamera>();
        arm = world.find("LeftArmSolver")->getComponent<VESK_IKArmSolver>();
        wall = world.find("Wall")->getComponent<DamageProbe>();
        // Checks the component lookups together; a missing type or a broken template shows up here
        // rather than later in a test.
        ASSERT_TRUE(pc && anim && aim && wc && cam && arm && wall);
        // Runs a few frames so that tests begin with a scene already in motion rather than freshly
        // loaded.
        step(5);
    }

    // Owns and selects the weapon, and holds the aim button until the soldier aims (or holds).
    void aimWith(int id) {
        wc->PickUpWeapon(id);
        script().pointerButton(0, 1, true);
        // A fixed two steps, not a wait on the aiming state; the button stays down afterwards.
        step(2);
    }

    // The lookup result is dereferenced at once, so `id` must be one the controller knows. It
    // returns a reference, so a test can change the weapon's settings in place.
    VESK_WeaponConfig& weapon(int id) { return *wc->GetWeaponById(id); }
    VESK_PlayerInventory& inventory() { return *pc->PInventory; }
    // The item name is the same for every weapon; `weaponId` is what ties the boxes to one of
    // them.
    void giveBoxes(int weaponId, int boxes) {
        inventory().AddItem("Rounds", weaponId, VESK_Object::Type::BulletBox, "", boxes, {}, true);
    }
    // Leaves out objects already marked for destruction but still listed: with three of that name
    // and one marked, the result is 2.
    int countNamed(const std::string& name) const {
        int n = 0;
        for (SceneObject* o : world.allObjects())
            n += o->name() == name && !o->destroyRequested() ? 1 : 0;
        return n;
    }

    // Non-owning pointers into the loaded scene. Each open() replaces that scene, so copies taken
    // before it must not be used afterwards.
    SceneObject* soldier = nullptr;
    VESK_PlayerController* pc = nullptr;
    Animator* anim = nullptr;
    VESK_AimController* aim = nullptr;
    VESK_WeaponController* wc = nullptr;
    VESK_PlayerCamera* cam = nullptr;
    VESK_IKArmSolver* arm = nullptr;
    DamageProbe* wall = nullptr;

private:
    // Places things so that distances are easy to work out: the floor's top is at y = 0 (centre
    // -0.5, height 1), and the wall, 0.5 thick and centred at z = 6, has its near face at z = 5.75
    // and spans y 0 to 6. `extra` goes in just before the closing bracket, hence its leading
    // comma.
    static std::string scene(const std::string& extra) {
        // Read as bits, the "WalkableLayer" value is 4294967295 - 2052, with bits 2 and 11 clear;
        // 11 is the soldier's own layer. "LookAt" lies under a parent scaled by 0.2, so its 4.75
        // comes to 0.95 above that parent.
        return R"([
  {"name": "Floor", "components": [{"type": "BoxCollider", "size": [80, 1, 80], "center": [0, -0.5, 0]}]},
  {"name": "Wall", "tag": "Metal", "transform": {"position": [0, 3, 6]},
   "components": [{"type": "BoxCollider", "size": [20, 6, 0.5]}, {"type": "DamageProbe"}]},
  {"template": "templates/characters/humanoid", "overrides": {
    "name": "Soldier", "tag": "Player", "layer": 11,
    "components": {"Animator": {"applyRootMotion": true}},
    "addComponents": [
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
      {"type": "RigidBody", "mass": 60, "freezeRotation": true, "friction": 0},
      {"type": "VESK_PlayerController", "PCollider": "/Soldier:CapsuleCollider",
       "PCamera": "/SoldierCamera:VESK_PlayerCamera", "WalkableLayer": 4294965243,
       "AimController": "/Soldier:VESK_AimController", "IKArmSolverLeft": "/LeftArmSolver:VESK_IKArmSolver",
       "PWController": "/Soldier/Hips/Spine/Chest/RightShoulder/RightUpperArm/RightForearm/RightHand/Weapons:VESK_WeaponController",
       "PredictionLine": "/GrenadeLine:LineRenderer", "UseMelee": true,
       "PInventory": "/Inventory:VESK_PlayerInventory"},
      {"type": "VESK_AimController", "PCamera": "/SoldierCamera:VESK_PlayerCamera", "Character": "/Soldier",
       "MiddleSpine": "/Soldier/Hips/Spine",
       "RightHand": "/Soldier/Hips/Spine/Chest/RightShoulder/RightUpperArm/RightForearm/RightHand",
       "AimTarget": "/AimTarget", "Spine1RotationAxis": "X"},
      {"type": "DamageProbe"}],
    "children": {"Hips/Spine/Chest/RightShoulder/RightUpperArm/RightForearm/RightHand": {"addChildren": [
      {"template": "templates/soldier/weapons", "overrides": {"components": {
        "VESK_WeaponController": {"PController": "/Soldier:VESK_PlayerController"},
        "VESK_MeleeWeapon": {"Pc": "/Soldier:VESK_PlayerController"}}}}]}},
    "addChildren": [{"name": "LookAtRig", "transform": {"scale": [0.2, 0.2, 0.2]}, "children": [{"name": "LookAt", "transform": {"position": [0, 4.75, 0]}}]},
                    {"name": "LeftElbowTarget", "transform": {"position": [-0.6, 0.9, -0.4]}}]}},
  {"name": "AimTarget"},
  {"name": "SoldierCamera", "tag": "MainCamera",
   "components": [{"type": "Camera", "fieldOfView": 60, "near": 0.1, "far": 300},
                  {"type": "VESK_PlayerCamera", "LookAt": "/Soldier/LookAtRig/LookAt", "AimTarget": "/AimTarget", "targetHeight": 0.75}]},
  {"name": "LeftArmSolver", "components": [{"type": "VESK_IKArmSolver",
     "UpperArm": "/Soldier/Hips/Spine/Chest/LeftShoulder/LeftUpperArm",
     "Forearm": "/Soldier/Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftForearm",
     "Hand": "/Soldier/Hips/Spine/Chest/LeftShoulder/LeftUpperArm/LeftForearm/LeftHand",
     "ElbowTarget": "/Soldier/LeftElbowTarget", "transition": 1}]},
  {"name": "GrenadeLine", "components": [{"type": "LineRenderer", "enabled": false}]},
  {"name": "Inventory", "components": [{"type": "VESK_PlayerInventory", "PController": "/Soldier:VESK_PlayerController",
    "ItemsList": "/Inventory/Items", "WeaponsList": "/Inventory/Weapons", "SlotPrefab": "templates/soldier/slot"}],
   "children": [{"name": "Items"}, {"name": "Weapons"}]},
  {"name": "HitParticles", "components": [{"type": "VESK_HitParticle",
     "MetalParticle": "templates/soldier/impactMetal", "BodyParticle": "templates/soldier/impactBody",
     "WoodParticle": "templates/soldier/impactWood"}]})" +
               extra + "\n]";
    }
};

} // namespace ip::test
