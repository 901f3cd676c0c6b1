// The soldier's weapon records and the hit record every strike carries. A weapon record is plain
// level data inside the weapon controller's list, not a behaviour; the hit record travels with the
// message "ReceiveDamage" to the struck object and up through its parents.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Handle.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <optional>
#include <string>

namespace ip {

struct VESK_BulletType {
    enum class Type {
        None = 0,
        Pistol = 1,
        AK47 = 2,
        UMP45 = 3,
        M4A1 = 4,
        Sniper = 5,
        Shotgun = 6,
        RocketLauncher = 7,
        Grenade = 8
    };
};

struct VESK_FireType {
    enum class Type { None = 0, Raycast = 1, Physics = 2, Trajectory = 3 };
};

template <> struct EnumNames<VESK_BulletType::Type> {
    using T = VESK_BulletType::Type;
    static constexpr std::pair<T, const char*> values[] = {
        {T::None, "None"},       {T::Pistol, "Pistol"},
        {T::AK47, "AK47"},       {T::UMP45, "UMP45"},
        {T::M4A1, "M4A1"},       {T::Sniper, "Sniper"},
        {T::Shotgun, "Shotgun"}, {T::RocketLauncher, "RocketLauncher"},
        {T::Grenade, "Grenade"}};
};

template <> struct EnumNames<VESK_FireType::Type> {
    using T = VESK_FireType::Type;
    static constexpr std::pair<T, const char*> values[] = {
        {T::None, "None"}, {T::Raycast, "Raycast"}, {T::Physics, "Physics"}, {T::Trajectory, "Trajectory"}};
};

struct VESK_WeaponConfig {
    int WeaponId = 0;
    std::string Name = "9mm";
    VESK_BulletType::Type BulletType = VESK_BulletType::Type::None;
    VESK_FireType::Type FireType = VESK_FireType::Type::None;
    Handle<Transform> Weapon;
    Handle<SceneObject> WeaponGM;
    bool HasWeapon = false;
    bool IsSelected = false;
    bool UseScope = false;
    int MaxBullets = 7;
    int BulletsLeft = 0;
    float Power = 0;
    float Damage = 0;
    float Accuracy = 0;
    float ShootRange = 0;
    float CapsuleForce = 0;
    int BulletPerShot = 1;
    int BulletBoxCount = 1;
    float ShootTimeout = 0.25f;
    float FovWhileInScope = 10;
    Handle<Transform> LeftHandIK;
    Quat RightHandRotationAdjust{1, 0, 0, 0};
    AudioClipRef ShootSound;
    AudioClipRef ReloadSound;
    AudioClipRef NoBulletsSound;
    TemplateRef Capsule;
    Handle<Transform> CapsulePosition;
    TemplateRef MuzzleFlash;
    Handle<Transform> MuzzleFlashPosition;
    TemplateRef PhysicsFireObject;
    Handle<Transform> PhysicsFireObjectPosition;
    Handle<Transform> MeleeRayStartPoint;
    Handle<Transform> MeleeRayEndPoint;
    TextureRef Crosshair;
    TextureRef Scope;
    TextureRef WeaponGUI;

    // Melee weapons cannot be aimed; grenades are held and thrown; neither reloads, nor does a
    // rocket launcher.
    bool isMelee() const { return BulletType == VESK_BulletType::Type::None; }
    bool isGrenade() const { return BulletType == VESK_BulletType::Type::Grenade; }
    bool canReload() const {
        return !isMelee() && !isGrenade() && BulletType != VESK_BulletType::Type::RocketLauncher;
    }
};

// A hit: what was struck, how hard, and (for ray-cast shots) the ray and the full hit. Projectiles
// leave collider, ray and hit empty; melee leaves the ray empty.
struct VESK_Damage {
    Handle<Collider> collider;
    float Damage = 0;
    float Power = 0;
    std::optional<Ray> ray;
    std::optional<RaycastHit> hit;
};

// A weapon record in level data: an object of the record's field names; unknown names are refused.
template <> struct Codec<VESK_WeaponConfig> {
    static bool read(const Json& j, VESK_WeaponConfig& out, FieldReader& r);
    static Json write(const VESK_WeaponConfig& w, const FieldWriter& fw);
};

} // namespace ip
