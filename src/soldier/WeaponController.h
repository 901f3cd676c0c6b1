// VESK_WeaponController: the soldier's fixed list of weapon records, which of them are owned and
// which one is in hand, and the bullet counts the inventory and the heads-up display read. This
// carries what the inventory and the display use of it: selection by id, the refills and the
// mirror of the selected weapon's bullet boxes.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Fields.h"
#include "soldier/Record.h"

#include <string>
#include <vector>

namespace ip {

class VESK_PlayerController;
class VESK_InventoryItem;

struct VESK_BulletType {
    enum class Type { None = 0, Pistol, AK47, UMP45, M4A1, Sniper, Shotgun, RocketLauncher, Grenade };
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

// One weapon of the list.
struct VESK_WeaponConfig {
    int WeaponId = 0;
    std::string Name = "9mm";
    VESK_BulletType::Type BulletType = VESK_BulletType::Type::None;
    bool HasWeapon = false;
    bool IsSelected = false;
    int MaxBullets = 7;
    int BulletsLeft = 0;
    int BulletBoxCount = 1;
    TextureRef WeaponGUI;

    static constexpr bool kLevelRecord = true;
    template <class Self, class V> static void members(Self& s, V&& visit) {
        visit("WeaponId", s.WeaponId);
        visit("Name", s.Name);
        visit("BulletType", s.BulletType);
        visit("HasWeapon", s.HasWeapon);
        visit("IsSelected", s.IsSelected);
        visit("MaxBullets", s.MaxBullets);
        visit("BulletsLeft", s.BulletsLeft);
        visit("BulletBoxCount", s.BulletBoxCount);
        visit("WeaponGUI", s.WeaponGUI);
    }
};

class VESK_WeaponController final : public Behaviour {
    IP_COMPONENT(VESK_WeaponController)
public:
    Handle<VESK_PlayerController> PController;
    std::vector<VESK_WeaponConfig> Weapons;
    // The record in hand (an entry of Weapons, which never grows after loading), or none.
    VESK_WeaponConfig* CurrentSelectedWeapon = nullptr;
    // The bullet-box item of the weapon in hand.
    Handle<VESK_InventoryItem> inventoryItem;

    void SelectWeapon(int id);
    void DeactivateAllWeapons();
    VESK_WeaponConfig* GetWeaponById(int id);
    bool HasAnyWeapon() const;
    bool HasWeaponIdAndNeedsToReload(int id) const;
    // Refills the magazine of the weapon in hand from its tracked box, spending one box.
    void UseBulletBox();
    // Refills the first owned weapon with that id; the caller spends the box.
    bool UseBulletBox(int id);

    void onStart() override;
    void onFrame() override;

private:
    void trackBulletBox();
};

} // namespace ip
