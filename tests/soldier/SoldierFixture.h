// SoldierFixture: the shipped soldier (humanoid rig, its state machine and clips) on a small test
// ground with a raised deck to drop off, driven through the scripted input timeline. Tests read the
// controller's flags, the animator's states and parameters and the body's motion.
#pragma once

#include "support/WorldFixture.h"

#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"

#include <string>

namespace ip::test {

class SoldierFixture : public WorldFixture {
protected:
    // Builds the ground with the soldier standing at `start` (a kinematic body stays where it is
    // put). The deck's top is 2.5 high, its edge at z = -16; a trigger box 1 high stands at x = 20.
    // Walls face the soldier's start line with their fronts at z = 2.8: a low one (1 high, x -12 …
    // -8), a tall one (2.5 high, x 8 … 12) and a narrow tall pillar (x 29.7 … 30.3). Obstacles
    // marked for stepping over stand the same way at x = -16 (a hurdle 1 high), -22 (a step 0.6
    // high and 4 deep), -28 (a wall 2.5 high to climb) and -34 (a "step" 2.5 high). A crate 2.2
    // high to push stands at (20, -30.5), its body on the parent of its pushable face. Pick-ups
    // reach over the start line: a bandage on a shelf at x = 40, a key on a table at 44, two
    // bandages on the ground at 48, a bullet box for a rifle nobody carries at 52, and a bandage
    // before a second hurdle at -40. The soldier's inventory starts empty.
    void open(Vec3 start = Vec3(0), bool kinematic = false) {
        // Cases of a table each start afresh: no soldier left over, nothing held.
        world.unloadScene();
        world.input().reset();
        world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
        load(scene(start, kinematic));
        soldier = world.find("Soldier");
        ASSERT_NE(soldier, nullptr);
        pc = soldier->getComponent<VESK_PlayerController>();
        anim = soldier->getComponent<Animator>();
        body = soldier->getComponent<RigidBody>();
        cam = world.find("SoldierCamera")->getComponent<VESK_PlayerCamera>();
        inventory = world.find("Inventory")->getComponent<VESK_PlayerInventory>();
        ASSERT_TRUE(pc && anim && body && cam && inventory);
    }

    // Lets the soldier settle on its feet: the first frames have no ground test behind them yet.
    void settle() { step(5); }

    std::string state0() const { return anim->currentStateLabel(0); }
    bool tag0Is(const char* tag) const { return anim->currentStateTag(0) == Animator::hashOf(tag); }

    void hold(Key key, std::uint64_t at = 0) { script().key(at, key, true); }
    void release(Key key, std::uint64_t at = 0) { script().key(at, key, false); }

    SceneObject* soldier = nullptr;
    VESK_PlayerController* pc = nullptr;
    Animator* anim = nullptr;
    RigidBody* body = nullptr;
    VESK_PlayerCamera* cam = nullptr;
    VESK_PlayerInventory* inventory = nullptr;

private:
    static std::string vec(Vec3 v) {
        return "[" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + "]";
    }
    static std::string scene(Vec3 start, bool kinematic) {
        return R"([
  {"name": "Floor", "components": [{"type": "BoxCollider", "size": [120, 1, 120], "center": [0, -0.5, 0]}]},
  {"name": "Deck", "transform": {"position": [0, 1.25, -20]},
   "components": [{"type": "BoxCollider", "size": [8, 2.5, 8]}]},
  {"name": "LowWall", "transform": {"position": [-10, 0.5, 3]},
   "components": [{"type": "BoxCollider", "size": [4, 1, 0.4]}]},
  {"name": "TallWall", "transform": {"position": [10, 1.25, 3]},
   "components": [{"type": "BoxCollider", "size": [4, 2.5, 0.4]}]},
  {"name": "Pillar", "transform": {"position": [30, 1.25, 3]},
   "components": [{"type": "BoxCollider", "size": [0.6, 2.5, 0.4]}]},
  {"name": "Hurdle", "transform": {"position": [-16, 0.5, 3]},
   "components": [{"type": "BoxCollider", "size": [3, 1, 0.4]}, {"type": "VESK_JumpObject", "JumpType": "JumpOver"}]},
  {"name": "Step", "transform": {"position": [-22, 0.3, 5]},
   "components": [{"type": "BoxCollider", "size": [3, 0.6, 4]}, {"type": "VESK_JumpObject", "JumpType": "StepUp"}]},
  {"name": "Climb", "transform": {"position": [-28, 1.25, 3]},
   "components": [{"type": "BoxCollider", "size": [3, 2.5, 0.4]}, {"type": "VESK_JumpObject", "JumpType": "JumpWall"}]},
  {"name": "TallStep", "transform": {"position": [-34, 1.25, 3]},
   "components": [{"type": "BoxCollider", "size": [3, 2.5, 0.4]}, {"type": "VESK_JumpObject", "JumpType": "StepUp"}]},
  {"name": "CrateBody", "transform": {"position": [20, 1.1, -30.5]},
   "components": [{"type": "RigidBody", "mass": 40, "freezeRotation": true}],
   "children": [{"name": "Face", "components": [
                   {"type": "BoxCollider", "size": [1.5, 2.2, 1.5]},
                   {"type": "VESK_PushObject", "LeftHandPosition": "/CrateBody/Face/LeftHand",
                    "RightHandPosition": "/CrateBody/Face/RightHand", "ParentRigidbody": "/CrateBody:RigidBody"}],
                 "children": [{"name": "LeftHand", "transform": {"position": [-0.25, 0.1, -0.8]}},
                              {"name": "RightHand", "transform": {"position": [0.25, 0.1, -0.8]}}]}]},
  {"name": "Reach", "transform": {"position": [20, 0.5, 0]},
   "components": [{"type": "BoxCollider", "size": [3, 1, 3], "isTrigger": true}]},
  {"name": "Shelf", "transform": {"position": [40, 1, 3]}, "components": [
    {"type": "BoxCollider", "size": [1.5, 2, 1.5], "isTrigger": true},
    {"type": "VESK_PickObject", "Type": "Bandage", "PickPosition": "Up", "Name": "Bandage", "Id": 1}]},
  {"name": "Table", "transform": {"position": [44, 1, 3]}, "components": [
    {"type": "BoxCollider", "size": [1.5, 2, 1.5], "isTrigger": true},
    {"type": "VESK_PickObject", "Type": "Key", "PickPosition": "Middle", "Name": "Master Key", "Id": 7}]},
  {"name": "Ground", "transform": {"position": [48, 1, 3]}, "components": [
    {"type": "BoxCollider", "size": [1.5, 2, 1.5], "isTrigger": true},
    {"type": "VESK_PickObject", "Type": "Bandage", "PickPosition": "Down", "Name": "Bandage", "Id": 1, "Quantity": 2}]},
  {"name": "Box", "transform": {"position": [52, 1, 3]}, "components": [
    {"type": "BoxCollider", "size": [1.5, 2, 1.5], "isTrigger": true},
    {"type": "VESK_PickObject", "Type": "BulletBox", "BulletType": "AK47", "PickPosition": "Down", "Name": "Rifle rounds"}]},
  {"name": "PickHurdle", "transform": {"position": [-40, 0.5, 3]},
   "components": [{"type": "BoxCollider", "size": [3, 1, 0.4]}, {"type": "VESK_JumpObject", "JumpType": "JumpOver"}]},
  {"name": "HurdleBandage", "transform": {"position": [-40, 1, 2]}, "components": [
    {"type": "BoxCollider", "size": [1.5, 2, 1], "isTrigger": true},
    {"type": "VESK_PickObject", "Type": "Bandage", "PickPosition": "Down", "Name": "Bandage", "Id": 1}]},
  {"name": "Inventory", "components": [{"type": "VESK_PlayerInventory", "PController": "/Soldier:VESK_PlayerController",
    "ItemsList": "/Inventory/Items", "WeaponsList": "/Inventory/Weapons", "SlotPrefab": "templates/soldier/slot"}],
   "children": [{"name": "Items"}, {"name": "Weapons"}]},
  {"template": "templates/characters/humanoid", "overrides": {
    "name": "Soldier", "layer": 11, "transform": {"position": )" +
               vec(start) + R"(},
    "components": {"Animator": {"applyRootMotion": true}},
    "addComponents": [
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]},
      {"type": "RigidBody", "mass": 60, "freezeRotation": true, "friction": 0, "isKinematic": )" +
               (kinematic ? "true" : "false") + R"(},
      {"type": "VESK_PlayerController", "PCollider": "/Soldier:CapsuleCollider",
       "PCamera": "/SoldierCamera:VESK_PlayerCamera", "PInventory": "/Inventory:VESK_PlayerInventory",
       "RagDoll": "templates/characters/ragdoll", "WalkableLayer": 4294965243}],
    "addChildren": [{"name": "LookAtRig", "transform": {"scale": [0.2, 0.2, 0.2]}, "children": [{"name": "LookAt"}]}]}},
  {"name": "AimTarget"},
  {"name": "SoldierCamera", "tag": "MainCamera",
   "components": [{"type": "Camera"},
                  {"type": "VESK_PlayerCamera", "LookAt": "/Soldier/LookAtRig/LookAt", "AimTarget": "/AimTarget"}]}
])";
    }
};

} // namespace ip::test
