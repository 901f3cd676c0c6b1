// Power-ups: the spawner's timer, kinds, queue limit and spawn points, the item's spin and pick-up,
// and the bullet target's damage by difficulty. Pick-ups and hits are real trigger entries.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/KeyValueStore.h"
#include "robot/PowerUps.h"
#include "robot/Robot.h"

#include <optional>
#include <string>
#include <vector>

using namespace ip;

namespace {

// Checks the power-up spawner, the items it places and the bullet target by running them in a
// small world. The fixture writes the item templates, and most tests build a level from JSON and
// step one frame so that the components start. They then either ask the spawner directly for a
// kind at a point or let its timer make the attempt. The results are read from the per-point
// handles, the per-kind counters and the robot's counts. Those counters and counts are statics, so
// they outlast a single world and must start each test from a known state.
constexpr const char* kHealth = "templates/health";
constexpr const char* kAmmo = "templates/ammo";
constexpr const char* kMissile = "templates/missile";

class PowerUpTest : public test::WorldFixture {
protected:
    PowerUpTest() {
        auto& r = Registry::instance();
        // The tests compare the static counters with absolute values such as 0, 1 and 2, so counts
        // left by an earlier test would break them.
        r.resetClassState();
        // The three templates are identical and carry no tag. An item's kind can therefore only
        // come from which template the spawner was asked for, and the tags checked later must have
        // been set during the spawn.
        for (const char* name : {"health", "ammo", "missile"})
            content.write(std::string("templates/") + name + ".json",
                          R"({"name": "Item", "components": [{"type": "PowerUp"},
                              {"type": "BoxCollider", "isTrigger": true}]})");
        // Template references such as "templates/health" carry neither folder nor extension, so
        // the directory must be set before a test spawns anything.
        world.scenes().templates().setContentDir(content.path());
    }

    // The spawner and the spawn points "location<i>" for each i in `points` (inactive ones for
    // `inactive`), two units apart along x at z = 10; `extra` adds scene objects.
    void level(const std::vector<int>& points, const std::string& maker = "",
               const std::vector<int>& inactive = {}, const std::string& extra = "") {
        // `maker` is spliced in behind the last field and `extra` behind the last object, so a
        // non-empty value of either must begin with a comma. The key "misslePowerUp" has to keep
        // this spelling to match the field.
        std::string scene = R"([{"name": "Maker", "components": [{"type": "PowerUpMaker",
            "healthPowerUp": "templates/health", "ammoPowerUp": "templates/ammo",
            "misslePowerUp": "templates/missile")" +
                            maker + "}]}";
        // Each point also gets its own yaw of 10 degrees times its number: location3 stands at x =
        // 6 turned by 30. An item placed at the wrong point therefore shows in both position and
        // rotation.
        auto point = [&](int i, bool active) {
            scene += R"(, {"name": "location)" + std::to_string(i) + R"(", "active": )" +
                     (active ? "true" : "false") + R"(, "transform": {"position": [)" +
                     std::to_string(2 * i) + R"(, 0, 10], "euler": [0, )" + std::to_string(10 * i) + ", 0]}}";
        };
        for (int i : points)
            point(i, true);
        for (int i : inactive)
            point(i, false);
        load(scene + extra + "]");
        spawner = world.find("Maker")->getComponent<PowerUpMaker>();
    }
    static std::vector<int> allPoints() { return {0, 1, 2, 3, 4, 5, 6, 7, 8}; }

    // Every power-up standing in the level.
    std::vector<SceneObject*> items() {
        // A destroyed object stays in the world until the end of the frame, so those already
        // marked are left out here.
        std::vector<SceneObject*> out;
        for (SceneObject* o : world.allObjects())
            if (o->getComponent<PowerUp>() && !o->destroyRequested()) out.push_back(o);
        return out;
    }
    // Gives null for a point that never had an item or whose item is gone. `point` must be a real
    // spawn point number, since a negative one would become a huge index.
    SceneObject* itemAt(int point) { return spawner->locationsQue[static_cast<std::size_t>(point)].get(); }

    // A kinematic box tagged `tag`, away from everything until moved.
    SceneObject& mover(const std::string& name, const std::string& tag) {
        // Being kinematic, the body is not pulled down by gravity and stays where a test puts it.
        SceneObject& o = make(name);
        o.setTag(tag);
        o.transform().setPosition({0, 50, -50});
        o.addComponent<BoxCollider>().setSize(Vec3(0.5f));
        o.addComponent<RigidBody>().setKinematic(true);
        return o;
    }
    // Moves `o` onto `at` for one frame and away again for another: one trigger entry.
    void passThrough(SceneObject& o, Vec3 at) {
        // A frame of exactly one fixed step gives physics a chance to see the overlap; a shorter
        // frame could pass without a physics step. The second frame ends the contact, so that the
        // next call counts as a new entry. The object is left at the parking place, not where it
        // was before.
        const float dt = world.time().fixedDeltaTime();
        o.transform().setPosition(at);
        step(1, dt);
        o.transform().setPosition({0, 50, -50});
        step(1, dt);
    }

    test::ContentDir content;
    PowerUpMaker* spawner = nullptr;
};

TEST_F(PowerUpTest, StartTakesTheActiveSpawnPointsAndTheKindsInOrder) {
    level({0, 1, 2, 3, 5, 7, 8}, "", {6}); // location4 is missing, location6 inactive
    step();
    for (int i = 0; i < PowerUpMaker::kSpawnPoints; ++i) {
        // An inactive point must look the same to the spawner as a missing one: both slots stay
        // null, and the later points keep their own numbers instead of moving up.
        SceneObject* expected = i == 4 || i == 6 ? nullptr : world.find("location" + std::to_string(i));
        EXPECT_EQ(spawner->locations[static_cast<std::size_t>(i)].get(), expected) << i;
    }
    // The kinds are listed as missile, ammo, health, which is not the order of the fields in the
    // level.
    EXPECT_EQ(spawner->powerUps[0].path, kMissile);
    EXPECT_EQ(spawner->powerUps[1].path, kAmmo);
    EXPECT_EQ(spawner->powerUps[2].path, kHealth);
    EXPECT_FLOAT_EQ(spawner->spawnTimer, 10 - kStep) << "set to timerLimit, then the first frame counts down";

    // A spawn at a point that is not there is skipped, and nothing is counted for it.
    spawner->CheckQueStatus(spawner->healthPowerUp, 4);
    spawner->CheckQueStatus(spawner->ammoPowerUp, 6);
    step();
    EXPECT_TRUE(items().empty());
    EXPECT_EQ(PowerUpMaker::healthQue, 0);
    EXPECT_EQ(PowerUpMaker::ammoQue, 0);
}

TEST_F(PowerUpTest, EachKindIsTaggedCountedAndHeldToTwoWhileTheOthersStillSpawn) {
    level(allPoints());
    step();
    struct Kind {
        // A pointer to member, because each test loads its own spawner; it is applied with
        // `spawner->*`.
        TemplateRef PowerUpMaker::*ref;
        const char* tag;
        int* counter;
    };
    // Health first: once two stand, the other kinds must still be placed.
    const Kind kinds[] = {{&PowerUpMaker::healthPowerUp, "powerUpHealth", &PowerUpMaker::healthQue},
                          {&PowerUpMaker::ammoPowerUp, "powerUpAmmo", &PowerUpMaker::ammoQue},
                          {&PowerUpMaker::misslePowerUp, "powerUpMissle", &PowerUpMaker::jetPackQue}};
    // Each kind gets three points of its own: health 0 to 2, ammo 3 to 5, missiles 6 to 8. The
    // third attempt goes to a free point, so only the limit of two can refuse it.
    int first = 0;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.tag);
        for (int a = first; a < first + 3; ++a)
            spawner->CheckQueStatus(spawner->*k.ref, a);
        EXPECT_EQ(*k.counter, 2);
        for (int a = first; a < first + 2; ++a) {
            SceneObject* item = itemAt(a);
            ASSERT_NE(item, nullptr) << a;
            EXPECT_EQ(item->tag(), k.tag);
            EXPECT_EQ(item->getComponent<PowerUp>()->GetIndex(), a);
            const Transform& point = world.find("location" + std::to_string(a))->transform();
            EXPECT_EQ(item->transform().position(), point.position());
            EXPECT_LT(math::angleBetween(item->transform().rotation(), point.rotation()), 0.01f);
        }
        EXPECT_EQ(itemAt(first + 2), nullptr) << "a third of one kind is not placed";
        first += 3;
    }
    EXPECT_EQ(items().size(), 6u);

    // A template that is none of the three kinds, or none at all, places nothing.
    spawner->CheckQueStatus(TemplateRef{"templates/other"}, 2);
    spawner->CheckQueStatus(TemplateRef{}, 5);
    EXPECT_EQ(items().size(), 6u);
}

TEST_F(PowerUpTest, TheRobotCollectsEachKindAndFreesItsCountAndPoint) {
    level(allPoints(), "", {},
          R"(, {"name": "J3", "tag": "J3", "transform": {"position": [0, 0, -10]}, "components": [
                {"type": "J3"}, {"type": "BoxCollider"}, {"type": "RigidBody", "isKinematic": true}]})");
    SceneObject& robot = *world.find("J3");
    step();           // the robot's start sets its counts
    J3::health = 190; // counts above the refill offers, which would pause the game
    J3::ammo = 500;
    J3::missleAmmo = 6;

    struct Case {
        TemplateRef PowerUpMaker::*ref;
        int* counter;
        int* count;
        int after;
    };
    // From the counts set above, a pick-up adds 50 health, 100 ammo or 4 missiles.
    const Case cases[] = {{&PowerUpMaker::healthPowerUp, &PowerUpMaker::healthQue, &J3::health, 240},
                          {&PowerUpMaker::ammoPowerUp, &PowerUpMaker::ammoQue, &J3::ammo, 600},
                          {&PowerUpMaker::misslePowerUp, &PowerUpMaker::jetPackQue, &J3::missleAmmo, 10}};
    for (const Case& c : cases) {
        spawner->CheckQueStatus(spawner->*c.ref, 0);
        spawner->CheckQueStatus(spawner->*c.ref, 1);
        spawner->CheckQueStatus(spawner->*c.ref, 2);
        ASSERT_EQ(*c.counter, 2);
        ASSERT_EQ(itemAt(2), nullptr);

        // The points are two units apart, so the robot touches only the item at location0 and the
        // count drops from 2 to 1, not to 0.
        passThrough(robot, world.find("location0")->transform().position());
        EXPECT_EQ(*c.count, c.after);
        EXPECT_EQ(*c.counter, 1);
        EXPECT_EQ(itemAt(0), nullptr) << "the collected power-up is gone and its point free";

        // Below the limit again: a third may stand, and the freed point takes a new one.
        spawner->CheckQueStatus(spawner->*c.ref, 2);
        EXPECT_NE(itemAt(2), nullptr);
        spawner->CheckQueStatus(spawner->*c.ref, 0);
        EXPECT_EQ(itemAt(0), nullptr) << "the limit holds again";

        // Clear the level for the next kind; the counters are only the robot's to lower.
        for (SceneObject* o : items())
            world.destroy(*o);
        *c.counter = 0;
        // Destroyed items hold their points until the frame ends. Without this step the next kind
        // would be refused at points 1 and 2.
        step();
    }
}

TEST_F(PowerUpTest, OneAttemptEveryTimerLimitPlacesADrawnKindAtADrawnPoint) {
    level(allPoints());
    // 40 frames of 0.25 add up to 10 without rounding error, since 0.25 is exact in binary. No
    // frame is stepped beforehand, because it would already count down.
    step(40, 0.25f); // the timer reaches exactly 0, which is not below it
    EXPECT_TRUE(items().empty());
    EXPECT_FLOAT_EQ(spawner->spawnTimer, 0);

    // The timer passes to -0.25, which triggers the attempt, and it restarts at the full 10 rather
    // than at 9.75.
    step(1, 0.25f);
    EXPECT_FLOAT_EQ(spawner->spawnTimer, 10);
    const auto placed = items();
    ASSERT_EQ(placed.size(), 1u);
    // The point and kind are drawn, so the test reads them from the item and checks that the
    // spawner's records agree with it.
    const int a = placed[0]->getComponent<PowerUp>()->index;
    ASSERT_GE(a, 0);
    ASSERT_LT(a, PowerUpMaker::kSpawnPoints);
    EXPECT_EQ(itemAt(a), placed[0]);
    EXPECT_EQ(placed[0]->transform().position(),
              world.find("location" + std::to_string(a))->transform().position());
    const std::string& tag = placed[0]->tag();
    EXPECT_EQ(PowerUpMaker::healthQue, tag == "powerUpHealth" ? 1 : 0);
    EXPECT_EQ(PowerUpMaker::ammoQue, tag == "powerUpAmmo" ? 1 : 0);
    EXPECT_EQ(PowerUpMaker::jetPackQue, tag == "powerUpMissle" ? 1 : 0);
    // A tag that is none of the three would pass the separate checks if the counters were all 0;
    // the sum rules that out.
    EXPECT_EQ(PowerUpMaker::healthQue + PowerUpMaker::ammoQue + PowerUpMaker::jetPackQue, 1) << tag;
}

TEST_F(PowerUpTest, AnAttemptOnAnOccupiedPointIsLostAndThePointFreesWhenItsItemIsGone) {
    level(allPoints(), R"(, "queLimit": 3)");
    step();
    // With `a % 3` the nine points take three of each kind, which fills every point and brings
    // each kind to its limit of 3.
    const TemplateRef kinds[] = {spawner->misslePowerUp, spawner->ammoPowerUp, spawner->healthPowerUp};
    for (int a = 0; a < PowerUpMaker::kSpawnPoints; ++a)
        spawner->CheckQueStatus(kinds[a % 3], a);
    ASSERT_EQ(items().size(), 9u);

    // One frame of 0.25 takes this to -0.15, so the attempt comes at once.
    spawner->spawnTimer = 0.1f;
    step(1, 0.25f); // the attempt: whatever is drawn, its point is taken
    EXPECT_EQ(items().size(), 9u);
    EXPECT_EQ(PowerUpMaker::jetPackQue, 3);
    EXPECT_EQ(PowerUpMaker::ammoQue, 3);
    EXPECT_EQ(PowerUpMaker::healthQue, 3);
    EXPECT_FLOAT_EQ(spawner->spawnTimer, 10) << "the timer restarts although nothing was placed";

    // Raise the limit so that only the point decides.
    spawner->queLimit = 10;
    SceneObject* standing = itemAt(4);
    world.destroy(*standing);
    spawner->CheckQueStatus(spawner->ammoPowerUp, 4);
    EXPECT_EQ(itemAt(4), standing) << "still occupied until the end of the frame";
    step();
    spawner->CheckQueStatus(spawner->ammoPowerUp, 4);
    ASSERT_NE(itemAt(4), nullptr);
    EXPECT_EQ(itemAt(4)->tag(), "powerUpAmmo");
    // Point 4 held ammo (4 % 3 = 1). Destroying it directly did not lower the count of 3 and the
    // refused attempt did not raise it, so the one successful spawn makes 4.
    EXPECT_EQ(PowerUpMaker::ammoQue, 4);
}

TEST_F(PowerUpTest, APowerUpSpinsAboutItsOwnUpAxis) {
    SceneObject& item = make("Item");
    const Quat start = math::fromEuler({30, 0, 0}); // tilted, so its own up is not the world's
    item.transform().setRotation(start);
    auto& spin = item.addComponent<PowerUp>();
    step(1, 0.25f);
    // A quarter second at the default 190 degrees per second is 47.5 degrees. Multiplying on the
    // right turns about the item's own axis; on the left it would turn about the world's up.
    EXPECT_LT(
        math::angleBetween(item.transform().rotation(), start * math::angleAxis(190 * 0.25f, math::kUp)),
        0.01f);

    spin.rotateSpeed = -40;
    const Quat before = item.transform().rotation();
    // -40 degrees per second for a quarter second gives -10, so a negative speed spins the other
    // way.
    step(1, 0.25f);
    EXPECT_LT(math::angleBetween(item.transform().rotation(), before * math::angleAxis(-10, math::kUp)),
              0.01f);
}

TEST_F(PowerUpTest, OnlyAColliderTaggedJ3CollectsAPowerUp) {
    struct Case {
        const char* tag;
        bool collected;
    };
    for (Case c :
         {Case{"J3", true}, Case{"bullet", false}, Case{"bulletEnemy", false}, Case{"Untagged", false}}) {
        SCOPED_TRACE(c.tag);
        SceneObject& item = make("Item");
        item.transform().setPosition({5, 0, 0});
        item.addComponent<PowerUp>();
        item.addComponent<BoxCollider>().setTrigger(true);
        // A collected item is destroyed during the pass, so the reference `item` must not be used
        // afterwards. The handle turns empty instead and can be tested.
        Handle<SceneObject> itemHandle(item);
        SceneObject& other = mover("Other", c.tag);
        step();
        passThrough(other, {5, 0, 0});
        EXPECT_EQ(static_cast<bool>(itemHandle), !c.collected);
        // The item survives in the cases where nothing collects it and has to go before the next
        // case puts another at the same place.
        if (SceneObject* left = itemHandle.get()) world.destroy(*left);
        world.destroy(other);
        step();
    }
}

TEST_F(PowerUpTest, TheBulletTargetTakesJ3HealthByDifficulty) {
    struct Case {
        const char* name;
        std::optional<std::string> text; // "DifficultyLevel" as text
        std::optional<int> number;       // or, wrongly, as a number
        const char* tag;
        int entries;
        int health;
    };
    // Health starts at 200. On "Low" a hit takes 1, so 199 hits leave 1. On any other setting it
    // takes 2, so 99 hits leave 2 and 5 hits leave 190.
    const Case cases[] = {
        {"Low survives 199", "Low", {}, "bulletEnemy", 199, 1},
        {"Low ends at 200", "Low", {}, "bulletEnemy", 200, 0},
        {"High survives 99", "High", {}, "bulletEnemy", 99, 2},
        {"High ends at 100", "High", {}, "bulletEnemy", 100, 0},
        {"absent counts as not Low", {}, {}, "bulletEnemy", 5, 190},
        {"a number is not Low", {}, 1, "bulletEnemy", 5, 190},
        {"lower case is not Low", "low", {}, "bulletEnemy", 5, 190},
        {"the robot's own bullets do nothing", "Low", {}, "bullet", 5, 200},
    };
    SceneObject& target = make("Bullettarget");
    target.addComponent<BoxCollider>().setTrigger(true);
    // One target serves all the cases, so it has to follow a difficulty that changes after it has
    // started.
    target.addComponent<bulletTarget>();
    SceneObject& shot = mover("Shot", "bulletEnemy");
    auto& shotCollider = *shot.getComponent<BoxCollider>();
    // The shot is a trigger as well, so the hits counted here are entries of one trigger into
    // another.
    shotCollider.setTrigger(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the difficulty of the case before, without which the "absent" case would still
        // find "High".
        world.store().deleteAll();
        if (c.text) world.store().setString("DifficultyLevel", *c.text);
        if (c.number) world.store().setInt("DifficultyLevel", *c.number);
        shot.setTag(c.tag);
        J3::health = 200;
        for (int i = 0; i < c.entries; ++i)
            passThrough(shot, Vec3(0));
        EXPECT_EQ(J3::health, c.health);
    }
}

} // namespace
