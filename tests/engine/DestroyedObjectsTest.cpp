// Destroyed objects leave holes in the world's lists that are swept only once there are many: until
// then every way of finding and every hook must look past them.
#include "support/WorldFixture.h"

#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

using namespace ip;

namespace {

std::vector<std::string> ticks;

class Ticker : public Behaviour {
    IP_COMPONENT(Ticker)
public:
    void onFrame() override { ticks.push_back(object().name()); }
};
void Ticker::describe(Fields<Ticker>&) {}

class DestroyedObjectsTest : public test::WorldFixture {
protected:
    DestroyedObjectsTest() {
        Registry::instance().add<Ticker>();
        ticks.clear();
    }
    std::vector<std::string> namesOf(const std::vector<SceneObject*>& objects) {
        std::vector<std::string> out;
        for (SceneObject* o : objects)
            out.push_back(o->name());
        return out;
    }
};

TEST_F(DestroyedObjectsTest, FindingAndHooksLookPastTheHolesOfShortLivedObjects) {
    using ::testing::ElementsAre;
    SceneObject& keeper = make("Keeper");
    keeper.addComponent<Ticker>();
    keeper.setTag("Player");
    // A shot a frame that lives two frames, as a turret's bullets do: far fewer than a sweep waits for.
    std::vector<Handle<SceneObject>> shots;
    for (int frame = 0; frame < 40; ++frame) {
        SceneObject& shot = make("Shot" + std::to_string(frame));
        shot.setTag("Bullet");
        shot.addComponent<Ticker>();
        shots.emplace_back(&shot);
        if (frame >= 2) world.destroy(*shots[static_cast<std::size_t>(frame - 2)]);
        ticks.clear();
        step();
        const std::string newest = "Shot" + std::to_string(frame);
        const std::string older = "Shot" + std::to_string(frame - 1);
        // The one asked to go still had this frame.
        if (frame >= 2) {
            EXPECT_THAT(ticks, ElementsAre("Keeper", "Shot" + std::to_string(frame - 2), older, newest))
                << frame;
        }
        if (frame >= 1) {
            EXPECT_THAT(namesOf(world.findAllWithTag("Bullet")), ElementsAre(older, newest)) << frame;
        }
        EXPECT_EQ(world.findObjectsOfType<Ticker>().size(), frame >= 1 ? 3u : 2u);
        EXPECT_EQ(world.find(newest), shots.back().get());
        EXPECT_EQ(world.find("Shot" + std::to_string(frame - 2)), nullptr);
        EXPECT_EQ(world.findWithTag("Player"), &keeper);
        EXPECT_EQ(world.allObjects().size(), frame >= 1 ? 3u : 2u);
    }
}

TEST_F(DestroyedObjectsTest, ANameOrTagGivenUpAndTakenAgainIsFoundUnderTheLastOneOnly) {
    SceneObject& o = make("A");
    SceneObject& other = make("A");
    // Back and forth within a frame and across frames, with the old entries not yet swept.
    for (int frame = 0; frame < 3; ++frame) {
        o.setName("B");
        o.setName("A");
        o.setName("B");
        o.setTag("X");
        o.setTag("Untagged");
        o.setTag("X");
        step();
        EXPECT_EQ(world.find("B"), &o);
        EXPECT_EQ(world.find("A"), &other);
        EXPECT_EQ(world.findAllWithTag("X"), std::vector<SceneObject*>{&o});
        o.setName("A");
        o.setTag("Untagged");
        EXPECT_EQ(world.find("B"), nullptr);
        EXPECT_EQ(world.findAllWithTag("X").size(), 0u);
        EXPECT_EQ(world.find("A"), &o);
    }
}

} // namespace
