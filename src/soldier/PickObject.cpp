/*
 * Offers this object to a soldier inside its trigger and withdraws the offer when he leaves. The
 * offer is renewed on every stay call, so CanPickup comes back while he remains, even after the
 * controller has cleared it.
 */
#include "soldier/PickObject.h"

#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "soldier/PlayerController.h"

namespace ip {

const char* VESK_PickPosition::nameOf(Position position) {
    for (const auto& [value, name] : EnumNames<Position>::values)
        if (value == position) return name;
    return "";
}

void VESK_PickObject::describe(Fields<VESK_PickObject>& f) {
    using T = VESK_PickObject;
    f.field("Type", &T::Type)
        .field("PickPosition", &T::PickPosition)
        .field("BulletType", &T::BulletType)
        .field("Texture", &T::Texture)
        .field("Name", &T::Name)
        .field("Description", &T::Description)
        .field("Id", &T::Id)
        .field("Quantity", &T::Quantity)
        .field("ShowPickupMessage", &T::ShowPickupMessage)
        .field("tpc", &T::tpc);
}

void VESK_PickObject::onTriggerStay(Collider& other) {
    auto* soldier = other.object().getComponent<VESK_PlayerController>();
    if (!soldier) return;
    tpc = Handle<VESK_PlayerController>(soldier);
    soldier->CanPickup = true;
    // The controller ignores this during a reach; otherwise, where triggers overlap, the last
    // object to call is the one picked up.
    soldier->SetPickObject(this);
}

void VESK_PickObject::onTriggerExit(Collider& other) {
    auto* soldier = other.object().getComponent<VESK_PlayerController>();
    if (!soldier) return;
    soldier->CanPickup = false;
    // SetPickObject skips null, so the controller still remembers the object; clearing CanPickup
    // is what keeps PickObject from starting a reach.
    soldier->SetPickObject(nullptr);
}

} // namespace ip
