// The range's yard as level data and in play: walls that the navigation mesh keeps to, with the way
// into the zombies' yard through its gate; pick-ups for the whole arsenal at three heights; a floor
// of every surface; zombies of the three kinds standing idle, one, then two, then three, the first
// striking a soldier at the gate on every swing until it falls; props that break open a path.
#include "RangeFixture.h"

#include "engine/anim/Animator.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioService.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/input/Key.h"
#include "engine/math/Math.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/Collider.h"
#include "range/RangeBreakable.h"
#include "soldier/PickObject.h"
#include "soldier/WeaponConfig.h"
#include "soldier/zombie/AI_ZombieBehaviour.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace ip {
namespace {

class RangeYardTest : public test::RangeFixture {
protected:
    VESK_AI_ZombieBehaviour* zombie(const std::string& name) {
        SceneObject* o = world.find(name);
        return o ? o->getComponent<VESK_AI_ZombieBehaviour>() : nullptr;
    }
};

TEST_F(RangeYardTest, TheMeshKeepsToTheWallsAndReachesTheZombiesYardThroughTheGateOnly) {
    open();
    ASSERT_TRUE(nav::hasMesh(world));
    for (Vec3 ground : {Vec3(0, 0, 3), Vec3(-20, 0, 20), Vec3(20, 0, 40), Vec3(0, 0, 40), Vec3(-20, 0, 40)})
        EXPECT_TRUE(nav::isOnMesh(world, ground)) << ground.x << ", " << ground.z;
    for (Vec3 wall : {Vec3(0, 0, 30.5f), Vec3(10, 0, 42), Vec3(-10, 0, 55), Vec3(0, 0, -30.5f),
                      Vec3(30.5f, 0, 0), Vec3(0, 0, -34)})
        EXPECT_FALSE(nav::isOnMesh(world, wall)) << wall.x << ", " << wall.z;

    // From the east lane to the middle of the range the way runs through the gate, x 20 to 26.
    bool complete = false;
    const std::vector<Vec3> out = nav::findPath(world, Vec3(20, 0, 47), Vec3(0, 0, 20), &complete);
    ASSERT_TRUE(complete);
    bool viaGate = false;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        const Vec3 a = out[i], b = out[i + 1];
        if ((a.z - 30.5f) * (b.z - 30.5f) > 0) continue;
        const float t = (30.5f - a.z) / (b.z - a.z);
        const float x = a.x + t * (b.x - a.x);
        EXPECT_GT(x, 20.0f);
        EXPECT_LT(x, 26.0f);
        viaGate = true;
    }
    EXPECT_TRUE(viaGate);
    // From the west lane to the middle lane: round the south end of the split wall.
    const std::vector<Vec3> across = nav::findPath(world, Vec3(-20, 0, 52), Vec3(0, 0, 52), &complete);
    ASSERT_TRUE(complete);
    EXPECT_LT(std::min_element(across.begin(), across.end(), [](Vec3 a, Vec3 b) { return a.z < b.z; })->z,
              39.5f);
}

TEST_F(RangeYardTest, PickUpsCoverTheWholeArsenalAtThreeHeightsWithBandagesAndAKey) {
    open();
    std::set<int> weaponIds;
    std::set<VESK_BulletType::Type> boxes;
    std::set<VESK_PickPosition::Position> heights;
    std::set<VESK_Object::Type> kinds;
    for (VESK_PickObject* p : world.findObjectsOfType<VESK_PickObject>()) {
        kinds.insert(p->Type);
        heights.insert(p->PickPosition);
        if (p->Type == VESK_Object::Type::Weapon) weaponIds.insert(p->Id);
        if (p->Type == VESK_Object::Type::BulletBox) boxes.insert(p->BulletType);
        EXPECT_NE(p->getComponent<Collider>(), nullptr) << p->object().name();
        // The notice and the inventory slot show the icon: without one they show a blank square.
        if (p->ShowPickupMessage || p->Type != VESK_Object::Type::Key) {
            EXPECT_FALSE(p->Texture.empty()) << p->object().name() << " has no icon";
        }
    }
    for (const VESK_WeaponConfig& w : weapons->Weapons) {
        EXPECT_TRUE(weaponIds.count(w.WeaponId)) << "no pick-up for " << w.Name;
        if (w.BulletType != VESK_BulletType::Type::None) {
            EXPECT_TRUE(boxes.count(w.BulletType)) << "no box of rounds for " << w.Name;
        }
    }
    EXPECT_EQ(weaponIds.size(), 8u);
    EXPECT_EQ(heights.size(), 3u) << "ground, table and shelf";
    EXPECT_TRUE(kinds.count(VESK_Object::Type::Bandage));
    EXPECT_TRUE(kinds.count(VESK_Object::Type::Key));
}

TEST_F(RangeYardTest, EverySurfaceHasGroundToWalkOn) {
    open();
    for (const char* tag : {"Concrete", "Wood", "Metal", "Gravel", "Dirty", "Forest"}) {
        bool ground = false;
        for (SceneObject* o : world.findAllWithTag(tag))
            if (Collider* c = o->getComponent<Collider>(); c && !c->isTrigger()) {
                const Bounds b = c->bounds();
                ground = ground || (b.size().x >= 4 && b.size().z >= 4 && b.max().y < 2.6f);
            }
        EXPECT_TRUE(ground) << tag;
    }
}

// A few steps on each floor sound like it: the soldier's catalogue names its clips by surface.
TEST_F(RangeYardTest, StepsOnEachFloorSoundOfItsSurface) {
    const struct {
        const char* tag;
        Vec3 at; // the camera looks north, so W walks north from here
    } floors[] = {{"Concrete", {-3, 0, 3}}, {"Wood", {8, 2.5f, 11}}, {"Metal", {16, 0, 31.8f}},
                  {"Gravel", {14, 0, 39}},  {"Dirty", {0, 0, 33}},   {"Forest", {-20, 0, 33}}};
    for (const auto& f : floors) {
        SCOPED_TRACE(f.tag);
        open([&] { pc->transform().setPosition(f.at); });
        auto& backend = static_cast<NullAudioBackend&>(world.ensureService<AudioService>().backend());
        script().key(world.time().frameCount(), Key::W, true);
        std::set<std::string> heard;
        for (int i = 0; i < 100; ++i) {
            step();
            for (const auto& [id, voice] : backend.voices())
                if (voice.clip && voice.clip->name.rfind("Step", 0) == 0) heard.insert(voice.clip->name);
        }
        ASSERT_FALSE(heard.empty());
        for (const std::string& clip : heard)
            EXPECT_EQ(clip.rfind(std::string("Step") + f.tag, 0), 0u) << clip;
    }
}

// Idle while the soldier waits at the start; then, walked in at the gate, the soldier is seen by the
// lone zombie of the east lane only, which comes after it.
TEST_F(RangeYardTest, TheZombiesWaitIdleOneThenTwoThenThreeAndTheFirstMeetsTheSoldierAtTheGate) {
    open();
    int east = 0, middle = 0, west = 0;
    std::set<float> lives;
    for (VESK_AI_ZombieBehaviour* z : world.findObjectsOfType<VESK_AI_ZombieBehaviour>()) {
        const Vec3 p = z->transform().position();
        EXPECT_GT(p.z, 31.0f) << z->object().name() << " stands in the zombies' yard";
        (p.x > 10 ? east : p.x > -10 ? middle : west) += 1;
        lives.insert(z->Life);
        EXPECT_EQ(z->AttackTarget.get(), &pc->transform());
    }
    EXPECT_EQ(east, 1);
    EXPECT_EQ(middle, 2);
    EXPECT_EQ(west, 3);
    EXPECT_EQ(lives, (std::set<float>{60, 160})) << "plain and armoured, and the heavy one";
    EXPECT_NE(world.objectAtPath("/ZombiePairA/Hips/Spine/Chest/Plates"), nullptr) << "an armoured one";
    step(600);
    for (VESK_AI_ZombieBehaviour* z : world.findObjectsOfType<VESK_AI_ZombieBehaviour>()) {
        EXPECT_FALSE(z->SawOrHeardTarget) << z->object().name();
        EXPECT_EQ(z->status, VESK_AI_ZombieBehaviour::Status::Idle) << z->object().name();
    }

    pc->transform().setPosition(Vec3(23, 0, 33));
    VESK_AI_ZombieBehaviour* one = zombie("ZombieOne");
    ASSERT_NE(one, nullptr);
    const Vec3 from = one->transform().position();
    step(240);
    EXPECT_TRUE(one->SawOrHeardTarget);
    EXPECT_EQ(one->status, VESK_AI_ZombieBehaviour::Status::Following);
    EXPECT_LT(glm::distance(one->transform().position(), pc->transform().position()),
              glm::distance(from, pc->transform().position()) - 3)
        << "it came for the soldier";
    for (const char* other : {"ZombiePairA", "ZombiePairB", "ZombieGroupA", "ZombieGroupB", "ZombieGroupC"})
        EXPECT_FALSE(zombie(other)->SawOrHeardTarget) << other;
}

// At the gate the soldier stands still for the east lane's zombie. Each swing that starts takes 20
// off the soldier's health before the next one, until the soldier dies and the rag doll lies there.
TEST_F(RangeYardTest, AZombieStrikesAStandingSoldierOnEverySwingUntilItDies) {
    open();
    VESK_AI_ZombieBehaviour* one = zombie("ZombieOne");
    ASSERT_NE(one, nullptr);
    const Animator* zombieAnim = one->getComponent<Animator>();
    ASSERT_NE(zombieAnim, nullptr);
    pc->transform().setPosition(Vec3(23, 0, 33));
    SceneObject* soldier = &pc->object();
    const int attackTag = Animator::hashOf("Attack");
    int swings = 0;
    bool swinging = false;
    float healthAtSwing = pc->Health;
    for (int i = 0; i < 6000 && !pc->IsDead; ++i) {
        step();
        const bool now = zombieAnim->currentStateTag(0) == attackTag;
        if (now && !swinging) {
            if (swings > 0) {
                EXPECT_LT(pc->Health, healthAtSwing) << "swing " << swings << " missed";
            }
            healthAtSwing = pc->Health;
            ++swings;
        }
        swinging = now;
    }
    ASSERT_TRUE(pc->IsDead) << "after " << swings << " swings, health " << pc->Health;
    EXPECT_EQ(swings, 3) << "60 health, 20 a swing";
    EXPECT_FALSE(soldier->activeSelf()) << "the body makes way for the rag doll";
    EXPECT_NE(world.find("RagDoll"), nullptr);
}

TEST_F(RangeYardTest, ACrateShotEnoughFliesApartAndOpensTheGround) {
    open();
    SceneObject* crate = world.find("BreakableCrateA");
    ASSERT_NE(crate, nullptr);
    const Vec3 at = crate->transform().position();
    EXPECT_FALSE(nav::isOnMesh(world, at)) << "a solid crate cuts the mesh";
    strike(*crate, 35);
    step();
    ASSERT_NE(world.find("BreakableCrateA"), nullptr);
    EXPECT_FALSE(crate->getComponent<RangeBreakable>()->Broken);
    strike(*crate, 35);
    EXPECT_TRUE(crate->getComponent<RangeBreakable>()->Broken);
    step(2);
    EXPECT_EQ(world.find("BreakableCrateA"), nullptr);
    int pieces = 0;
    for (SceneObject* o : world.allObjects())
        pieces += o->name() == "Debris" ? 1 : 0;
    EXPECT_GE(pieces, 8) << "in pieces";
    EXPECT_TRUE(Log::contains("range: BreakableCrateA broken"));
    step(3);
    EXPECT_TRUE(nav::isOnMesh(world, at)) << "the mesh was built again without it";
}

} // namespace
} // namespace ip
