// VESK_PickObject: something the soldier can take with E while standing in its trigger: a key, a
// bandage, a bullet box or a weapon, reached for at one of three heights. The kind and height names
// are also the soldier's words for them: "Pick" + the height names the animator parameter that
// starts the reach.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"
#include "engine/scene/Fields.h"
#include "soldier/WeaponConfig.h"

#include <string>

namespace ip {

class VESK_PlayerController;

namespace VESK_Object {
enum class Type { Key = 0, Bandage = 1, BulletBox = 2, Weapon = 3 };
} // namespace VESK_Object

namespace VESK_PickPosition {
enum class Position { Up = 0, Middle = 1, Down = 2 };
const char* nameOf(Position position);
} // namespace VESK_PickPosition

template <> struct EnumNames<VESK_Object::Type> {
    using T = VESK_Object::Type;
    static constexpr std::pair<T, const char*> values[] = {
        {T::Key, "Key"}, {T::Bandage, "Bandage"}, {T::BulletBox, "BulletBox"}, {T::Weapon, "Weapon"}};
};

template <> struct EnumNames<VESK_PickPosition::Position> {
    using P = VESK_PickPosition::Position;
    static constexpr std::pair<P, const char*> values[] = {
        {P::Up, "Up"}, {P::Middle, "Middle"}, {P::Down, "Down"}};
};

class VESK_PickObject final : public Behaviour {
    IP_COMPONENT(VESK_PickObject)
public:
    VESK_Object::Type Type = VESK_Object::Type::Key;
    VESK_PickPosition::Position PickPosition = VESK_PickPosition::Position::Down;
    VESK_BulletType::Type BulletType = VESK_BulletType::Type::None;
    TextureRef Texture;
    std::string Name;
    std::string Description;
    int Id = 0;
    int Quantity = 1;
    bool ShowPickupMessage = false;

    void onTriggerStay(Collider& other) override;
    void onTriggerExit(Collider& other) override;

    // The last soldier that stood in reach.
    Handle<VESK_PlayerController> tpc;
};

} // namespace ip
