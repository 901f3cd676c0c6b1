// RangeFixture: the soldier range (build index 7) on the shipped content, with its inventory,
// heads-up display and weapon list at hand, the presses a player makes on the inventory, and a blow
// as a weapon deals it.
#pragma once

#include "support/WorldFixture.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/ui/RectTransform.h"
#include "soldier/InventoryItem.h"
#include "soldier/InventorySelectedItem.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerGUI.h"
#include "soldier/PlayerInventory.h"
#include "soldier/WeaponConfig.h"
#include "soldier/WeaponController.h"

#include <functional>
#include <string>

namespace ip::test {

class RangeFixture : public WorldFixture {
protected:
    static constexpr int kRangeScene = 7;

    // Loads the range; `before` may change it before its first frame (the grids are built then).
    void open(const std::function<void()>& before = {}) {
        std::string error;
        ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
        ASSERT_TRUE(world.scenes().loadSceneNow(kRangeScene, error)) << error;
        pc = world.find("Soldier")->getComponent<VESK_PlayerController>();
        cam = world.find("SoldierCamera")->getComponent<VESK_PlayerCamera>();
        inv = world.find("SoldierUI")->getComponent<VESK_PlayerInventory>();
        gui = world.find("HUD")->getComponent<VESK_PlayerGUI>();
        weapons = pc->PWController.get();
        selected = world.objectAtPath("/SoldierUI/LeftUpPanel/ItemsList/SelectedSlot")
                       ->getComponent<VESK_InventorySelectedItem>();
        ASSERT_TRUE(pc && cam && inv && gui && weapons && selected);
        if (before) before();
        step(5);
    }

    VESK_InventoryItem& item(int i) { return *inv->Items.at(std::size_t(i)); }
    VESK_InventoryItem& weaponSlot(int i) { return *inv->Weapons.at(std::size_t(i)); }

    void pressKey(Key key) {
        const auto f = world.time().frameCount();
        script().key(f, key, true).key(f + 1, key, false);
        step(2);
    }
    void toggleInventory() { pressKey(Key::I); }

    // Points at a slot (which moves the selection frame onto it), then presses it.
    void pointAt(VESK_InventoryItem& slot) {
        const Rect r = slot.object().getComponent<RectTransform>()->screenRect();
        script().pointer(world.time().frameCount(), {r.x + r.width / 2, r.y + r.height / 2});
        step(2);
    }
    void pressSlot(VESK_InventoryItem& slot) {
        pointAt(slot);
        const Rect r = slot.object().getComponent<RectTransform>()->screenRect();
        tapAt({r.x + r.width / 2, r.y + r.height / 2});
    }
    // One of the option buttons beside the frame: "Use", "Discard" or "Move".
    void option(const std::string& name) {
        Transform* button = selected->Options ? selected->Options->transform().find(name) : nullptr;
        tapElement(button ? &button->object() : nullptr, "option " + name);
    }

    // A blow as a shot deals it: on the body's collider, from the soldier's side.
    static void strike(SceneObject& target, float damage) {
        VESK_Damage d;
        d.collider = target.getComponent<Collider>();
        d.Damage = damage;
        d.ray = Ray{target.transform().position() + Vec3(0, 1, -3), Vec3(0, 0, 1)};
        target.sendMessageUpwards("ReceiveDamage", d);
    }

    VESK_PlayerController* pc = nullptr;
    VESK_PlayerCamera* cam = nullptr;
    VESK_PlayerInventory* inv = nullptr;
    VESK_PlayerGUI* gui = nullptr;
    VESK_WeaponController* weapons = nullptr;
    VESK_InventorySelectedItem* selected = nullptr;
};

} // namespace ip::test
