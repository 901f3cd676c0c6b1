// VESK_BulletType: the kind of a weapon. None is a melee weapon, Grenade a thrown one; the rest
// label guns. A bullet box names the kind of weapon it feeds.
#pragma once

#include "engine/scene/Fields.h"

namespace ip {

namespace VESK_BulletType {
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
} // namespace VESK_BulletType

template <> struct EnumNames<VESK_BulletType::Type> {
    using T = VESK_BulletType::Type;
    static constexpr std::pair<T, const char*> values[] = {
        {T::None, "None"},       {T::Pistol, "Pistol"},
        {T::AK47, "AK47"},       {T::UMP45, "UMP45"},
        {T::M4A1, "M4A1"},       {T::Sniper, "Sniper"},
        {T::Shotgun, "Shotgun"}, {T::RocketLauncher, "RocketLauncher"},
        {T::Grenade, "Grenade"}};
};

} // namespace ip
