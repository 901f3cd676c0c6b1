// The soldier's inventory on the range: its grids, stacking, the pointer's selection and options,
// moves and swaps, key I, and Use / Equip on every kind of item, with what the soldier refuses.
#include "soldier/RangeFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Transform.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/ui/Graphics.h"
#include "soldier/PlayerKeysController.h"

#include <gtest/gtest.h>

namespace ip {
namespace {

using T = VESK_Object::Type;

// Plays the inventory the way a user would and checks the slot data, the labels on screen and the
// soldier's state against each other. A test starts with open(), then either calls the inventory
// directly (AddItem, AddWeapon, UseItem) or goes through the pointer with toggleInventory(),
// pointAt(), pressSlot() and option(). Items and weapons sit in two grids that both count from 0,
// so item(3) and weaponSlot(3) are different slots. Some effects, such as giving control back or
// changing a slot's background, are checked only after a further step().
class InventoryTest : public test::RangeFixture {};

TEST_F(InventoryTest, TheGridsAreBuiltOnceAtTheirSlotPositions) {
    open();
    ASSERT_EQ(inv->Items.size(), 18u);
    for (int i = 0; i < 18; ++i) {
        const VESK_InventoryItem& s = item(i);
        EXPECT_EQ(s.Position, i);
        // Six slots to a line, 92 apart across and 70 down. Slot 8 is column 2 of the second line:
        // x = 9 + 184 = 193, y = -10 - 70 = -80.
        EXPECT_EQ(s.x, 9 + 92 * (i % 6)) << i;
        EXPECT_EQ(s.y, -10 - 70 * (i / 6)) << i;
        EXPECT_EQ(s.object().getComponent<RectTransform>()->position, Vec2(float(s.x), float(s.y))) << i;
        EXPECT_EQ(&s.object().transform().parent()->object(), inv->ItemsList.get());
    }
    EXPECT_EQ(item(17).Name, "Item") << "a slot the kit left alone";
    // A slot nothing has entered carries both flags, while a used-up one is Empty alone. Both can
    // take a pick-up, so Empty is the flag that tells whether there is room.
    EXPECT_TRUE(item(17).Locked && item(17).Empty);
    EXPECT_EQ(item(17).ItemQtd->text, "");
    // The frame is drawn over the slots.
    const Transform& list = inv->ItemsList->transform();
    EXPECT_EQ(list.child(list.childCount() - 1), &selected->transform());

    // The eight weapon entries give seven weapon slots, the seventh on the second line.
    EXPECT_EQ(weapons->Weapons.size(), 8u);
    ASSERT_EQ(inv->Weapons.size(), 7u);
    EXPECT_EQ(weaponSlot(3).Position, 3);
    // Same spacing as the item grid: 9 + 92 * 3 = 285, and slot 6 wraps to column 0 of the second
    // line.
    EXPECT_EQ(weaponSlot(3).x, 285);
    EXPECT_EQ(weaponSlot(6).x, 9);
    EXPECT_EQ(weaponSlot(6).y, -80);
}

// The slot count is entries minus one, held between 0 and 18: 5 entries give 4, 19 give exactly 18
// and 30 still give 18. With no entries it must stay 0 and not go negative.
TEST_F(InventoryTest, TheWeaponGridHasOneSlotFewerThanEntriesUpToAFullGrid) {
    const struct {
        int entries;
        std::size_t slots;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {5, 4}, {19, 18}, {30, 18}};
    for (const auto& c : cases) {
        // The callback has to take effect before the weapon grid is built, or the slot count would
        // not follow the resized list. Ids start at 1 because 0 is the id of a discarded slot.
        open([&] {
            weapons->Weapons.resize(std::size_t(c.entries));
            for (int i = 0; i < c.entries; ++i)
                weapons->Weapons[std::size_t(i)].WeaponId = i + 1;
        });
        EXPECT_EQ(inv->Weapons.size(), c.slots) << c.entries << " entries";
    }
}

TEST_F(InventoryTest, PickUpsStackAndAnEmptiedSlotIsTheFirstFreeOne) {
    open();
    // A second box of the same name for the same weapon joins the stack.
    inv->AddItem("Pistol rounds", 2, T::BulletBox, "One magazine for the pistol.", 3,
                 {"textures/soldier/box_pistol.png"}, true);
    // The kit's 2 plus these 3. The different description does not matter to the match, only what
    // the two boxes have in common.
    EXPECT_EQ(item(1).Qtd, 5);
    EXPECT_EQ(item(1).ItemQtd->text, "5");
    EXPECT_TRUE(item(5).Empty) << "no new slot taken";

    // The bandages used up: the slot is empty but no longer locked, and keeps its name and kind.
    for (int i = 0; i < 3; ++i)
        inv->UseItem("Bandage", 1, T::Bandage, -1);
    EXPECT_TRUE(item(0).Empty);
    EXPECT_FALSE(item(0).Locked);
    EXPECT_EQ(item(0).Name, "Bandage");
    EXPECT_EQ(item(0).Type, T::Bandage);
    // Using up the stack writes the count even when it is 0. The label turns blank only once the
    // inventory is open, so this check must stay ahead of toggleInventory().
    EXPECT_EQ(item(0).ItemQtd->text, "0");
    toggleInventory();
    EXPECT_EQ(item(0).ItemQtd->text, "") << "the open inventory shows no count on an empty slot";
    EXPECT_FALSE(item(0).InventoryImageObj->enabled());

    // The next pick-up of any kind goes there, first in list order.
    inv->AddItem("Gate key", 9, T::Key, "Opens the gate.", 1, {"textures/soldier/key.png"}, true);
    EXPECT_EQ(item(0).Name, "Gate key");
    EXPECT_FALSE(item(0).Empty);
    EXPECT_EQ(item(0).Type, T::Key);
}

TEST_F(InventoryTest, AFullGridDropsFurtherItemsAndWeapons) {
    open();
    // The kit fills slots 0 to 4, so 13 keys take slots 5 to 17. Each has its own name and id,
    // which keeps them from stacking and leaving room.
    for (int i = 0; i < 13; ++i)
        inv->AddItem("Key " + std::to_string(i), 20 + i, T::Key, "", 1, {}, true);
    EXPECT_FALSE(item(17).Empty);
    inv->AddItem("One too many", 50, T::Key, "", 1, {}, true);
    for (int i = 0; i < 18; ++i)
        EXPECT_NE(item(i).Name, "One too many");

    // A weapon already in the grid is not added twice; a full weapon grid takes no more.
    inv->AddWeapon(2, "again", {}, "");
    EXPECT_TRUE(weaponSlot(3).Empty);
    inv->AddWeapon(1, "A knife.", {"textures/soldier/weapon_knife.png"}, "");
    EXPECT_EQ(weaponSlot(3).Name, "Knife") << "the name comes from the weapon list";
    EXPECT_EQ(weaponSlot(3).Type, T::Weapon);
    // The kit brings three weapons and the knife makes four, so these three fill the last of the
    // seven slots and id 8 finds no room.
    for (int id : {4, 6, 7})
        inv->AddWeapon(id, "", {}, "");
    EXPECT_EQ(weaponSlot(6).Name, "Rocket launcher");
    inv->AddWeapon(8, "Grenades.", {}, "");
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(weaponSlot(i).Id, 8);
}

TEST_F(InventoryTest, KeyIOpensAndClosesAndTakesControlFromSoldierAndCamera) {
    open();
    // A hidden panel is one that world.find() does not return, so the same call serves for both
    // the open and the closed state.
    EXPECT_FALSE(world.find("LeftUpPanel"));
    EXPECT_EQ(world.input().cursorLock(), CursorLock::Locked);

    toggleInventory();
    step();
    EXPECT_TRUE(inv->Visible);
    for (const char* panel : {"LeftUpPanel", "LeftDownPanel", "RightUpPanel"})
        EXPECT_TRUE(world.find(panel)) << panel;
    EXPECT_FALSE(pc->CanControll);
    EXPECT_FALSE(cam->CanControll);
    EXPECT_EQ(world.input().cursorLock(), CursorLock::None) << "the cursor is free to point at slots";
    EXPECT_TRUE(world.input().cursorVisible());
    // Frozen: walking does nothing.
    script().axis(world.time().frameCount(), "Vertical", 1);
    step(30);
    EXPECT_EQ(pc->CurrentSpeed, 0);

    toggleInventory();
    step();
    EXPECT_FALSE(inv->Visible);
    EXPECT_FALSE(world.find("LeftUpPanel"));
    EXPECT_TRUE(pc->CanControll);
    EXPECT_TRUE(cam->CanControll);
    EXPECT_EQ(world.input().cursorLock(), CursorLock::Locked);
    step(30);
    EXPECT_GT(pc->CurrentSpeed, 0.5f) << "the held key walks again";
}

TEST_F(InventoryTest, AClosedInventoryGivesNoControlBackToADeadSoldier) {
    open();
    pc->Health = 0;
    step(2);
    EXPECT_TRUE(pc->IsDead);
    EXPECT_FALSE(cam->CanControll);
    // The body gone (the rag doll takes over), the soldier's own routine no longer runs.
    pc->object().setActive(false);
    step(2);
    // The camera must stay off although the inventory is closed. If closing alone handed control
    // back, nothing would take it away again here, because the inactive soldier no longer runs the
    // code that stops the camera.
    EXPECT_FALSE(cam->CanControll);
}

TEST_F(InventoryTest, PointingAtASlotReadsItAndPressingItOffersItsOptions) {
    open();
    toggleInventory();
    // The frame starts on the first slot, over it: pointing there reads that slot.
    pointAt(item(0));
    EXPECT_EQ(inv->ItemDescriptionName->text, "Bandage  x3");
    pointAt(item(1));
    EXPECT_EQ(selected->SelectedItemPosition, 1);
    EXPECT_FALSE(selected->IsSelectedItemWeapon);
    EXPECT_EQ(inv->ItemDescriptionName->text, "Pistol rounds  x2");
    EXPECT_EQ(inv->ItemDescription->text, "One magazine for the pistol.");
    EXPECT_TRUE(inv->ItemDescriptionImage->enabled());
    EXPECT_EQ(inv->ItemDescriptionImage->texture.path, "textures/soldier/box_pistol.png");
    const Rect frame = selected->object().getComponent<RectTransform>()->screenRect();
    const Rect slot = item(1).object().getComponent<RectTransform>()->screenRect();
    EXPECT_EQ(frame.x, slot.x);
    EXPECT_EQ(frame.y, slot.y);

    pressSlot(item(1));
    EXPECT_TRUE(selected->ShowOptions);
    EXPECT_TRUE(selected->Options->activeInHierarchy());
    EXPECT_EQ(selected->UseButtonText->text, "Use");
    // The click sounds at the camera, from an object of its own that goes when the clip is over.
    SceneObject* click = world.find("InventoryClickSound");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->transform().parent(), cam->MCamera.get());
    EXPECT_TRUE(click->getComponent<AudioSource>()->isPlaying());
    // The click object is gone after these frames, so the pointer above must not be used again;
    // the next check looks it up by name.
    step(6);
    EXPECT_EQ(world.find("InventoryClickSound"), nullptr);

    // A weapon reads without a count and offers Equip; pointing elsewhere hides the options.
    pointAt(weaponSlot(1));
    EXPECT_FALSE(selected->ShowOptions);
    EXPECT_TRUE(selected->IsSelectedItemWeapon);
    EXPECT_EQ(inv->ItemDescriptionName->text, "Assault rifle");
    pressSlot(weaponSlot(1));
    EXPECT_EQ(selected->UseButtonText->text, "Equip");

    // An empty slot clears the readouts and offers nothing, also next to filled slots of the other
    // grid with the same number.
    pointAt(weaponSlot(3));
    EXPECT_EQ(inv->ItemDescriptionName->text, "");
    EXPECT_FALSE(inv->ItemDescriptionImage->enabled());
    pressSlot(weaponSlot(3));
    // The press has to be resolved by grid and number together. By number alone it would reach
    // item slot 3, which is filled, and open the options for it.
    EXPECT_FALSE(selected->ShowOptions);
    EXPECT_EQ(item(3).Qtd, 1) << "the item slot 3 was not the one pressed";
}

TEST_F(InventoryTest, MoveSwapsTwoSlotsOfAGridWithTheirLabels) {
    open();
    // 8 on top of the kit's 2 makes the two stacks differ clearly, 10 against 3, so a label left
    // behind by the swap would show.
    inv->AddItem("Pistol rounds", 2, T::BulletBox, "", 8, {}, true); // 10 in all
    toggleInventory();

    // Move, then the same slot again: nothing changes.
    pressSlot(item(0));
    option("Move");
    // A pending move is recorded twice, on the inventory and on the source slot. Both flags must
    // clear together when the move ends.
    EXPECT_TRUE(inv->IsMovingItem);
    EXPECT_TRUE(item(0).isMoving);
    // The slot's background follows isMoving as frames run, so a step comes before the picture is
    // checked, here and after the swap.
    step();
    EXPECT_EQ(item(0).SlotImage->texture.path, "textures/soldier/slot_moving.png");
    pressSlot(item(0));
    EXPECT_FALSE(inv->IsMovingItem);
    EXPECT_FALSE(item(0).isMoving);
    EXPECT_EQ(item(0).Name, "Bandage");
    EXPECT_EQ(item(0).Qtd, 3);

    // 3 bandages onto 10 pistol rounds: each label follows its stack.
    pressSlot(item(0));
    option("Move");
    pointAt(weaponSlot(0));
    pressSlot(weaponSlot(0));
    EXPECT_TRUE(inv->IsMovingItem) << "a press on the other grid is refused and the move stays pending";
    pointAt(item(8));
    pressSlot(item(8));
    EXPECT_TRUE(inv->IsMovingItem) << "so does a press on an empty slot";
    // Slot 0 is still the source after both refusals, so this press completes the swap.
    pressSlot(item(1));
    EXPECT_FALSE(inv->IsMovingItem);
    EXPECT_EQ(item(0).Name, "Pistol rounds");
    EXPECT_EQ(item(0).Qtd, 10);
    EXPECT_EQ(item(0).ItemQtd->text, "10");
    EXPECT_EQ(item(1).Name, "Bandage");
    EXPECT_EQ(item(1).Type, T::Bandage);
    EXPECT_EQ(item(1).Qtd, 3);
    EXPECT_EQ(item(1).ItemQtd->text, "3");
    EXPECT_EQ(item(1).InventoryImage.path, "textures/soldier/bandage.png");
    EXPECT_EQ(weaponSlot(0).Name, "Pistol");
    step();
    EXPECT_EQ(item(0).SlotImage->texture.path, "textures/soldier/slot.png");
}

TEST_F(InventoryTest, DiscardEmptiesTheSlotButLeavesTheWeaponInHand) {
    open();
    toggleInventory();
    pressSlot(item(4));
    option("Discard");
    EXPECT_TRUE(item(4).Empty);
    // Discarding resets the Id to 0. A later test relies on this to tell a discarded slot from one
    // that is merely marked Empty.
    EXPECT_EQ(item(4).Id, 0);
    EXPECT_EQ(item(4).Qtd, 0);
    EXPECT_EQ(item(4).ItemQtd->text, "");
    EXPECT_EQ(inv->ItemDescriptionName->text, "");
    EXPECT_FALSE(selected->ShowOptions);
    EXPECT_TRUE(inv->Visible);

    pressSlot(weaponSlot(0));
    option("Discard");
    EXPECT_TRUE(weaponSlot(0).Empty);
    // The grid and the weapon list keep separate state: emptying the slot does not touch the
    // current selection, still the weapon with id 2.
    ASSERT_NE(weapons->CurrentSelectedWeapon, nullptr);
    EXPECT_EQ(weapons->CurrentSelectedWeapon->WeaponId, 2);
}

TEST_F(InventoryTest, EquipSelectsTheWeaponAndCloses) {
    open();
    toggleInventory();
    pressSlot(weaponSlot(2));
    // The option is addressed as "Use" for weapons too; only the text on its button reads "Equip".
    option("Use");
    ASSERT_NE(weapons->CurrentSelectedWeapon, nullptr);
    EXPECT_EQ(weapons->CurrentSelectedWeapon->Name, "Shotgun");
    // This is the weapon's own id, not the number of the slot it was picked from, which is 2.
    EXPECT_EQ(pc->WeaponId, 5);
    EXPECT_FALSE(inv->Visible);
    // Control follows Visible as frames run, so it returns a frame after the inventory closes and
    // not within the press itself.
    step();
    EXPECT_TRUE(pc->CanControll);
}

TEST_F(InventoryTest, ABoxForTheWeaponInHandReloadsItAndCloses) {
    open();
    // A box is refused for a full weapon, as the shotgun in the next test shows, so the weapon in
    // hand starts with bullets missing.
    weapons->CurrentSelectedWeapon->BulletsLeft = 5;
    toggleInventory();
    pressSlot(item(1));
    option("Use");
    EXPECT_TRUE(pc->IsReloading);
    EXPECT_FALSE(inv->Visible);
    EXPECT_EQ(item(1).Qtd, 2) << "the box is spent when the reload completes";
    ASSERT_TRUE(stepUntil([&] { return !pc->IsReloading; }, 600));
    EXPECT_EQ(weapons->CurrentSelectedWeapon->BulletsLeft, weapons->CurrentSelectedWeapon->MaxBullets);
    EXPECT_EQ(item(1).Qtd, 1);
}

TEST_F(InventoryTest, ABoxForAnotherWeaponRefillsItAtOnceAndStaysOpen) {
    open();
    weapons->GetWeaponById(3)->BulletsLeft = 12;
    toggleInventory();
    pressSlot(item(2));
    option("Use");
    // A weapon that is not in hand needs no reload animation, so its bullets go from 12 to 30 and
    // the box is spent without waiting for one.
    EXPECT_EQ(weapons->GetWeaponById(3)->BulletsLeft, 30);
    EXPECT_TRUE(item(2).Empty) << "its only box is spent";
    EXPECT_FALSE(pc->IsReloading);
    EXPECT_TRUE(inv->Visible);
    EXPECT_FALSE(selected->ShowOptions);
    step();
    EXPECT_FALSE(pc->CanControll);

    // The shotgun is full: the soldier takes nothing, and the inventory closes all the same.
    pressSlot(item(3));
    option("Use");
    EXPECT_EQ(item(3).Qtd, 1);
    // Visible does not tell whether a box was used: this refusal closes the inventory, while the
    // successful refill above left it open. Only the count shows it.
    EXPECT_FALSE(inv->Visible);
}

TEST_F(InventoryTest, ABandageHealsHalfOfTheHealthWhenTheAnimationIsHalfwayAndIsRefusedAtFullHealth) {
    open();
    pc->Health = pc->MaxHealth; // the range's soldier starts wounded
    toggleInventory();
    pressSlot(item(0));
    option("Use");
    EXPECT_FALSE(inv->Visible) << "refused at full health, the inventory closes all the same";
    EXPECT_FALSE(pc->IsHealing);
    EXPECT_EQ(item(0).Qtd, 3);

    pc->Health = 30;
    toggleInventory();
    pressSlot(item(0));
    option("Use");
    EXPECT_FALSE(inv->Visible);
    EXPECT_TRUE(pc->IsHealing);
    step();
    EXPECT_FALSE(pc->canInteract()) << "healing blocks other actions";
    ASSERT_TRUE(stepUntil([&] { return pc->Health > 30; }, 600));
    // The gain is 50 in one go, from 30 to 80, so it is not half of the health he had left, which
    // would give 45.
    EXPECT_FLOAT_EQ(pc->Health, 80);
    // stepUntil() stops at the first frame with more health, so this shows the gain does not come
    // before 0.53 of the animation.
    EXPECT_GT(pc->currentAnimationTime(2), 0.53f);
    EXPECT_EQ(item(0).Qtd, 2);
}

TEST_F(InventoryTest, UsingAnEmptyStackDiscardsIt) {
    open();
    // Writing Qtd directly leaves Empty false, which gives a slot that looks filled but holds
    // nothing. Use has to look at the count to notice.
    item(0).Qtd = 0;
    item(1).Qtd = 0;
    // Below full health, so a bandage is not turned down for that reason and the missing stack
    // alone decides the outcome.
    pc->Health = 50;
    toggleInventory();
    for (int slot : {0, 1}) {
        // Using an item can close the inventory, and the next slot can be pressed only while it is
        // open.
        if (!inv->Visible) toggleInventory();
        pressSlot(item(slot));
        option("Use");
        EXPECT_TRUE(item(slot).Empty) << slot;
        EXPECT_EQ(item(slot).Id, 0) << slot;
    }
    EXPECT_FALSE(pc->IsHealing);
    EXPECT_FALSE(pc->IsReloading);
}

TEST_F(InventoryTest, PickupKeyMarksTheKeyWithThatIdOrGivesAFreshRecord) {
    open();
    auto* keys = world.find("SoldierUI")->getComponent<VESK_PlayerKeysController>();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->Keys.size(), 1u);
    EXPECT_EQ(keys->Keys[0].KeyName, "Master Key");
    // The quantity comes first and the key id second. Swapping them would ask for key 2, which is
    // not in the list.
    const VESK_KeyConfig got = keys->PickupKey(2, 7);
    EXPECT_TRUE(got.HasKey);
    EXPECT_EQ(got.Quantity, 2);
    EXPECT_TRUE(keys->Keys[0].HasKey);
    // Quantities add up over calls: 2 from the first pick-up plus 1.
    EXPECT_EQ(keys->PickupKey(1, 7).Quantity, 3);
    // No key has id 9, so the result is a default record with KeyId 0. A caller must look at
    // HasKey before using it.
    const VESK_KeyConfig none = keys->PickupKey(1, 9);
    EXPECT_EQ(none.KeyId, 0);
    EXPECT_EQ(none.KeyDescription, "A door key");
    EXPECT_FALSE(none.HasKey);
    EXPECT_EQ(keys->Keys.size(), 1u) << "an unknown key is not stored";
}

} // namespace
} // namespace ip
