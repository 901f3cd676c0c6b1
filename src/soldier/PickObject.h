// The kinds of thing the soldier picks up; the stored values are those of level data and dumps.
#pragma once

#include "engine/scene/Fields.h"

namespace ip {

struct VESK_Object {
    enum class Type { Key = 0, Bandage = 1, BulletBox = 2, Weapon = 3 };
};

template <> struct EnumNames<VESK_Object::Type> {
    static constexpr std::pair<VESK_Object::Type, const char*> values[] = {
        {VESK_Object::Type::Key, "Key"},
        {VESK_Object::Type::Bandage, "Bandage"},
        {VESK_Object::Type::BulletBox, "BulletBox"},
        {VESK_Object::Type::Weapon, "Weapon"}};
};

} // namespace ip
