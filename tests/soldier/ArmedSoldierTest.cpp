// The armed soldier's own health and pick-ups: its grenade going off beside it hurts it, a weapon
// picked up goes into its hand, and a bullet box goes to the inventory under the id of the first
// weapon of its kind.
#include "soldier/WeaponFixture.h"

#include "engine/math/Math.h"
#include "soldier/PhysicsFireObject.h"
#include "soldier/PlayerInventory.h"

namespace ip {
namespace {

class ArmedSoldierTest : public test::WeaponFixture {
protected:
    // One pick-up whose trigger covers the soldier, beside the fixture's inventory.
    void openWith(const std::string& pickUp) {
        open(R"(, {"name": "PickUp", "transform": {"position": [0, 1, 0]}, "components": [
                 {"type": "BoxCollider", "size": [1.6, 2, 1.6], "isTrigger": true},
                 {"type": "VESK_PickObject", "PickPosition": "Down", )" +
             pickUp + "}]}");
        inventory = world.find("Inventory")->getComponent<VESK_PlayerInventory>();
        pc->PInventory = inventory;
    }
    void pickUp() {
        ASSERT_TRUE(pc->CanPickup);
        script().key(0, Key::E, true).key(1, Key::E, false);
        ASSERT_TRUE(stepUntil([&] { return world.find("PickUp") == nullptr; }, 180))
            << anim->currentStateLabel(0);
    }
    VESK_PlayerInventory* inventory = nullptr;
};

TEST_F(ArmedSoldierTest, ItsOwnGrenadeGoingOffBesideItHurtsIt) {
    open();
    SceneObject* bang = world.spawn({"templates/soldier/grenade"}, {0.8f, 0.5f, 0}, math::identity());
    ASSERT_NE(bang, nullptr);
    step();
    auto* charge = bang->getComponent<VESK_PhysicsFireObject>();
    charge->DamageInformation.Damage = 40;
    charge->Impact();
    EXPECT_FLOAT_EQ(pc->Health, 60);
    EXPECT_TRUE(anim->boolOf("GetHit"));
    EXPECT_TRUE(stepUntil([&] { return anim->currentStateTag(0) == Animator::hashOf("Hit"); }, 30));
}

TEST_F(ArmedSoldierTest, AWeaponPickedUpIsInHand) {
    openWith(R"("Type": "Weapon", "Id": 2, "Description": "A pistol")");
    ASSERT_FALSE(weapon(kPistol).HasWeapon);
    pickUp();
    EXPECT_TRUE(weapon(kPistol).HasWeapon);
    ASSERT_NE(wc->CurrentSelectedWeapon, nullptr);
    EXPECT_EQ(wc->CurrentSelectedWeapon->WeaponId, kPistol);
    EXPECT_EQ(pc->WeaponId, kPistol);
}

TEST_F(ArmedSoldierTest, ABulletBoxGoesUnderTheIdOfTheFirstWeaponOfItsKind) {
    openWith(R"("Type": "BulletBox", "BulletType": "Sniper", "Name": "Sniper rounds", "Quantity": 3)");
    ASSERT_FALSE(weapon(kSniper).HasWeapon) << "the weapon need not be owned";
    pickUp();
    const VESK_InventoryItem* box = inventory->GetIInventoryItemByType(VESK_Object::Type::BulletBox, kSniper);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Name, "Sniper rounds");
    EXPECT_EQ(box->Qtd, 3);
}

} // namespace
} // namespace ip
