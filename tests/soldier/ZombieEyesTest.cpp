// The eyes' hits outlive the frame they were cast in, and once the zombie has noticed the soldier
// its eyes stop casting for good: a thing they saw may be gone by the time the brain reads them.
#include "soldier/ZombieFixture.h"

#include <gtest/gtest.h>

namespace ip::test {
namespace {

class ZombieEyesTest : public ZombieFixture {};

TEST_F(ZombieEyesTest, AThingTheEyesSawThatIsTakenAwayLaterIsNoLongerLookedAt) {
    // A pick-up's trigger left of the soldier, inside the fan; the soldier 10 ahead.
    open({0, 0, 10}, "zombie", true,
         R"({"name": "Pickup", "transform": {"position": [-2.5, 1.4, 5]},
             "components": [{"type": "BoxCollider", "size": [1.6, 2, 1.6], "isTrigger": true}]},)");
    step();
    SceneObject* pickup = world.find("Pickup");
    ASSERT_NE(pickup, nullptr);
    bool seen = false;
    for (const RaycastHit& h : eyes->frontHits)
        seen = seen || (h.collider && &h.collider->object() == pickup);
    ASSERT_TRUE(seen) << "the trigger stops some of the rays";
    step(5);
    ASSERT_FALSE(eyes->Active) << "noticed: the eyes rest with their last hits";

    world.destroy(*pickup);
    step(30);
    EXPECT_TRUE(z->chasing());
    EXPECT_EQ(world.find("Pickup"), nullptr);
}

} // namespace
} // namespace ip::test
