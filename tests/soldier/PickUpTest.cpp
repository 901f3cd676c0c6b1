// Picking things up with E: the reach at each height through the state machine, the item entering
// the inventory at 42 % of the reach, E with an obstacle ahead asking for both, leaving the trigger,
// and a bullet box no weapon takes.
#include "soldier/SoldierFixture.h"

#include "soldier/PickObject.h"

namespace ip {
namespace {

class PickUpTest : public test::SoldierFixture {
protected:
    void press(Key key) {
        script().key(0, key, true).key(1, key, false);
        step(2);
    }
    int quantityOf(VESK_Object::Type type) const {
        const VESK_InventoryItem* item = inventory->GetIInventoryItemByType(type, 0);
        return item && !item->Empty ? item->Qtd : 0;
    }
};

TEST_F(PickUpTest, EachHeightHasItsReachAndTheItemIsTakenAtFortyTwoPercent) {
    struct Case {
        const char* object;
        float x;
        const char* request; // the parameter and the state it leads to
        VESK_Object::Type type;
        int quantity; // what the inventory holds afterwards
    };
    const Case cases[] = {
        {"Shelf", 40, "PickUp", VESK_Object::Type::Bandage, 1},
        {"Table", 44, "PickMiddle", VESK_Object::Type::Key, 1},
        {"Ground", 48, "PickDown", VESK_Object::Type::Bandage, 2},
        {"Box", 52, "PickDown", VESK_Object::Type::BulletBox, 0}, // no weapon of its kind: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        open({c.x, 0, 2.4f});
        settle();
        ASSERT_TRUE(pc->CanPickup);
        ASSERT_NE(pc->objectToPickup.get(), nullptr);
        EXPECT_EQ(pc->objectToPickup->object().name(), c.object);
        script().key(0, Key::E, true).key(1, Key::E, false);
        step();
        EXPECT_TRUE(anim->boolOf(c.request));
        ASSERT_TRUE(stepUntil([&] { return state0() == c.request; }, 30)) << state0();
        step(); // the watcher sees the state the frame after it starts
        EXPECT_TRUE(pc->isPickingObject);
        EXPECT_FALSE(pc->canInteract());
        EXPECT_FALSE(anim->boolOf(c.request)) << "lowered once the reach plays";
        EXPECT_EQ(anim->intOf("Weapon"), 0);

        ASSERT_TRUE(stepUntil([&] { return anim->currentStateTime(0) > 0.3f; }, 120));
        EXPECT_NE(world.find(c.object), nullptr) << "not yet in hand";
        EXPECT_EQ(quantityOf(c.type), 0);
        ASSERT_TRUE(stepUntil([&] { return anim->currentStateTime(0) > 0.42f; }, 60));
        step();
        EXPECT_EQ(world.find(c.object), nullptr) << "taken";
        EXPECT_EQ(quantityOf(c.type), c.quantity);
        EXPECT_FALSE(pc->CanPickup);
        EXPECT_EQ(pc->objectToPickup.get(), nullptr);

        ASSERT_TRUE(stepUntil([&] { return tag0Is("Locomotion"); }, 120)) << state0();
        step();
        EXPECT_FALSE(pc->isPickingObject);
        EXPECT_TRUE(pc->canInteract());
        press(Key::E);
        EXPECT_FALSE(anim->boolOf(c.request)) << "nothing left to take";
    }
}

// With a pick-up in reach and a hurdle ahead, one E asks for both, the pick-up first: the reach
// wins the state machine and the jump request waits for the reach to end.
TEST_F(PickUpTest, OnePressBeforeAnObstacleAsksForThePickUpAndTheStepOver) {
    open({-40, 0, 2.4f});
    settle();
    ASSERT_TRUE(pc->CanPickup);
    script().key(0, Key::E, true).key(1, Key::E, false);
    step();
    EXPECT_TRUE(anim->boolOf("PickDown"));
    EXPECT_TRUE(anim->boolOf("JumpOver"));
    EXPECT_TRUE(pc->isPassingOver);
    ASSERT_TRUE(stepUntil([&] { return state0() == "PickDown"; }, 30)) << state0();
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Jump"); }, 240)) << state0();
    EXPECT_EQ(quantityOf(VESK_Object::Type::Bandage), 1);
}

// Walking out of the trigger clears CanPickup but keeps the object; E then only tries a step-over.
TEST_F(PickUpTest, LeavingTheTriggerKeepsTheObjectButEDoesNothing) {
    open({48, 0, 2.4f});
    settle();
    ASSERT_TRUE(pc->CanPickup);
    hold(Key::S);
    ASSERT_TRUE(stepUntil([&] { return !pc->CanPickup; }, 180));
    release(Key::S);
    ASSERT_TRUE(stepUntil([&] { return pc->CurrentSpeed == 0; }, 120));
    EXPECT_NE(pc->objectToPickup.get(), nullptr);
    press(Key::E);
    EXPECT_FALSE(anim->boolOf("PickDown"));
    step(60);
    EXPECT_FALSE(pc->isPickingObject);
    EXPECT_NE(world.find("Ground"), nullptr);
}

} // namespace
} // namespace ip
