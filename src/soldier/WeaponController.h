// VESK_WeaponController: the soldier's weapons. It owns the fixed list of weapon records (selection
// order), knows which ones are owned and which one is shown in the hand, fires the selected one as a
// ray from the screen centre, a pushed projectile or a thrown body, counts bullets and boxes,
// measures how far the crosshair target is and draws the crosshair and the sniper scope. The soldier
// controller decides when to fire, reload, throw and strike.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Fields.h"
#include "soldier/WeaponConfig.h"

#include <vector>

namespace ip {

class VESK_InventoryItem;
class VESK_PlayerController;

class VESK_WeaponController final : public Behaviour {
    IP_COMPONENT(VESK_WeaponController)
public:
    Handle<VESK_PlayerController> PController;
    std::vector<VESK_WeaponConfig> Weapons;
    // Points into Weapons; the list is level data and never changes size during play.
    VESK_WeaponConfig* CurrentSelectedWeapon = nullptr;
    float DistanceToTarget = 800;
    bool ReachMinimumDistance = false;
    float MinimumDistanceToAim = 3.2f;
    unsigned ValidLayers = kDefaultQueryMask;
    bool DrawCrosshair = true;
    bool ActivateScope = false;
    TextureRef Crosshair;
    TextureRef ScopeTexture;
    float CrosshairSmoothTime = 0.04f;
    float crosshairAnimSpeed = 0;
    float crosshairCurretSize = 0;
    float crosshairMaxSize = 120;
    float crosshairMinSize = 80;
    float lastTimePlayedFX = 0;
    float lastTimePlayedHit = 0;
    float fieldOfViewOriginal = 60;
    // The last projectile fired in Physics mode: the one the thrust pushes.
    Handle<SceneObject> physicsObjects;

    // Selection.
    void SelectNextWeapon();
    void SelectPrevWeapon();
    void SelectWeapon(int id);
    void SelectWeaponByIndex(int index);
    VESK_WeaponConfig* PickUpWeapon(int id);
    VESK_WeaponConfig* SelectWeaponByType(VESK_BulletType::Type kind);
    VESK_WeaponConfig* GetWeaponById(int id);
    bool HasWeaponId(int id) const;
    bool HasWeaponIdAndNeedsToReload(int id) const;
    bool HasAnyWeapon() const;
    int HowManyWeaponsPlayerHas() const;
    bool HasWeaponSelected() const;
    int GetCurrentWeaponIndex() const;
    void ActivateSelectedWeapon();
    void DeactivateSelectedWeapon();
    void DeactivateAllWeapons();

    // One shot (or throw) of the selected weapon.
    void WhileShooting();
    // End of a reload: the tracked box refills the magazine.
    void WhileReloading();
    void UseBulletBox();
    // A box for another weapon, used from the inventory: refills that weapon's magazine.
    bool UseBulletBox(int id);
    void MeleeAttack(SceneObject& target, const RaycastHit& hit);
    // Bullet boxes the soldier carries for a weapon (the inventory's box item of that weapon id).
    int BulletBoxQuantity(int weaponId) const;

    void onStart() override;
    void onFrame() override;
    void onAfterFrame() override;
    void onPhysicsStep() override;
    void onGui() override;

private:
    void CalculateDistance(float range);
    void RaycastFire();
    void PhysicsFire();
    void TrajectoryFire();
    SceneObject* spawnProjectile();
    void createMuzzleFlash();
    void createCapsule();
    SceneObject* InstantiateParticle(const RaycastHit& hit, const TemplateRef& particle);
    void smoothCrosshairToward(float size);
    Transform* muzzle() const;
    // Takes one box for the weapon from the inventory; false when there is none.
    bool spendBulletBox(int weaponId);
    // The inventory's bullet-box item of that weapon id (empty or not), or none.
    VESK_InventoryItem* bulletBoxOf(int weaponId) const;
    AudioClipRef ricochetSound() const;
    AudioClipRef impactSound(std::string_view tag) const;
};

} // namespace ip
