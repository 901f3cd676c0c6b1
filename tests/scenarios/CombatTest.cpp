// The level scene as a player fights in it: a missile pair reaches what it was fired at, the rifle's
// rounds break crates, barrels and the walker's barrier, the timer's pause button pauses and comes
// back, and turrets aim at the robot's body rather than its feet.
#include "support/WorldFixture.h"

#include "app/Settings.h"
#include "enemies/SentryGun.h"
#include "enemies/Walkers.h"
#include "engine/core/Transform.h"
#include "engine/input/Key.h"
#include "engine/math/Math.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/KeyValueStore.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiService.h"
#include "flow/TimeController.h"
#include "presentation/HitFlash.h"
#include "robot/Projectiles.h"
#include "robot/Robot.h"

#include <algorithm>
#include <string>

namespace ip {
namespace {

// Each test brings up the level scene with play(), scripts presses for the coming frames or spawns
// a round by hand, then steps the world until the expected result shows or a frame limit runs out.
// Objects that may be destroyed are watched through Handle, which tests false once its object is
// gone. Ammunition and the list of enemies are static in J3, so the tests read and change them
// there without going through a robot instance. play() has to come first, because it writes the
// saved choices, loads the scene and runs its first frame.
class CombatTest : public test::WorldFixture {
protected:
    // The saved choices go into the store before the load, so whatever reads them as the scene
    // comes up finds them. A failed ASSERT leaves only this helper, not the test, which is why
    // callers check HasFatalFailure() before they touch the scene.
    void play(int levelNumber) {
        world.store().setString("Level", std::to_string(levelNumber));
        world.store().setInt("SelectedVehicle", 0);
        world.store().setString("DifficultyLevel", "Low");
        world.ensureService<UiService>();
        std::string error;
        ASSERT_TRUE(app::applySettings(world, IRONPULSE_CONTENT_DIR, error)) << error;
        ASSERT_TRUE(world.scenes().loadBuild(IRONPULSE_CONTENT_DIR, error)) << error;
        ASSERT_TRUE(world.scenes().loadSceneNow(6, error)) << error;
        step();
        J3::h = J3::b = J3::m = false; // no refill offers pausing the fight
    }
    SceneObject* at(const std::string& path) { return world.objectAtPath(path); }
    SceneObject* robot() { return world.find("J3"); }
    // Shown: active with all its parents.
    bool at_(const std::string& path) {
        SceneObject* o = world.objectAtPath(path);
        return o && o->activeInHierarchy();
    }
    // Gives the enemy's position in J3::enemys, which is the number SetCurrentTarget() takes, or
    // -1 while the robot has not listed it.
    static int listed(const SceneObject* enemy) {
        auto it = std::find_if(J3::enemys.begin(), J3::enemys.end(),
                               [&](const Handle<SceneObject>& e) { return e.get() == enemy; });
        return it == J3::enemys.end() ? -1 : static_cast<int>(it - J3::enemys.begin());
    }
    // Puts the robot on the ground `distance` away from `target` (measured to the target itself, as
    // the launcher measures it), facing it, so the robot's camera sees it.
    void standBefore(SceneObject& target, float distance) {
        const Vec3 goal = target.transform().position();
        const float height = goal.y;
        // The distance is the slanted side of a right triangle, with the target's height as the
        // upright. For a distance of 20 and a height of 2, the robot stands sqrt(400 - 4), about
        // 19.9, away along the ground. The distance must not be less than the height, or the root
        // is not a number.
        const float across = std::sqrt(distance * distance - height * height);
        // The robot always stands on the target's negative z side, which is why looking along
        // positive z faces it.
        Vec3 from = goal - Vec3(0, 0, across);
        from.y = 0;
        robot()->transform().setPosition(from);
        robot()->transform().setRotation(math::lookRotation(Vec3(0, 0, 1)));
    }
};

// A missile pair fired at a target straight ahead closes in on one point; the two must not take
// each other for what they struck.
struct PairCase {
    int level;
    const char* tag;
    // Handed to standBefore(), so it is measured from the robot's origin to the target's, not
    // along the ground.
    float distance;
};

TEST_F(CombatTest, AMissilePairFiredStraightAheadDestroysItsTarget) {
    for (const PairCase c : {PairCase{1, "eyeBot", 20.0f}, PairCase{3, "sentryGunMech", 29.8f}}) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.distance));
        play(c.level);
        if (HasFatalFailure()) return;
        SceneObject* found = world.findWithTag(c.tag);
        ASSERT_TRUE(found);
        // The test ends with this object destroyed, so it is polled through a handle; the raw
        // pointer must not be used after that.
        Handle<SceneObject> target(found);
        standBefore(*found, c.distance);
        ASSERT_TRUE(stepUntil([&] { return listed(target.get()) >= 0; }, 120)) << "never listed";
        // The index is looked up again right before use, since it is only a place in the list and
        // not a lasting name for the enemy.
        J3::SetCurrentTarget(listed(target.get()));
        // The walker keeps walking: fire from the measured distance, wherever it has got to.
        standBefore(*target.get(), c.distance);
        const int before = J3::missleAmmo;
        // Input is scripted by frame number: the press falls on the current frame and the release
        // on the next, so step(2) plays both.
        auto f = world.time().frameCount();
        script().pointerButton(f, 1, true).pointerButton(f + 1, 1, false);
        step(2);
        EXPECT_EQ(J3::missleAmmo, before - 2) << "the pair left";
        EXPECT_EQ(world.findObjectsOfType<Missle>().size(), 2u);
        // Six seconds at 60 frames each; the handle turns false when the target is destroyed.
        EXPECT_TRUE(stepUntil([&] { return !target; }, 60 * 6)) << "the pair never reached it";
    }
}

TEST_F(CombatTest, WeaponsWaitForARunningGameAndAPressOnTheScene) {
    play(1);
    if (HasFatalFailure()) return;
    SceneObject* drone = world.findWithTag("eyeBot");
    ASSERT_TRUE(drone);
    standBefore(*drone, 20);
    ASSERT_TRUE(stepUntil([&] { return listed(drone) >= 0; }, 120));
    J3::SetCurrentTarget(listed(drone));
    // The pointer arrives one frame before the button goes down, so the press happens with the
    // pointer already in place. Move, press and release take three frames, all played by step(3).
    auto rightClickAt = [&](Vec2 at) {
        auto f = world.time().frameCount();
        script().pointer(f, at).pointerButton(f + 1, 1, true).pointerButton(f + 2, 1, false);
        step(3);
    };
    const Vec2 open{640, 300}; // the middle of the view, no interface there
    auto* help = at("/UI/HUD/HelpButton")->getComponent<RectTransform>();
    ASSERT_TRUE(help);
    const Rect onHud = help->screenRect();

    tapElement(at("/UI/HUD/PauseButton"), "pause");
    // Frames still advance at time scale 0, so the click that follows is really delivered and it
    // is the launcher that declines it.
    ASSERT_EQ(world.time().timeScale(), 0);
    rightClickAt(open);
    // The count stays at 10 through the paused click and the click on the interface, and only the
    // last click takes it to 8.
    EXPECT_EQ(J3::missleAmmo, 10) << "paused, the launcher holds";
    EXPECT_TRUE(world.findObjectsOfType<Missle>().empty());
    tapElement(at("/UI/PausePanel/Window/ResumeButton"), "resume");
    ASSERT_EQ(world.time().timeScale(), 1);

    rightClickAt({onHud.x + onHud.width / 2, onHud.y + onHud.height / 2});
    EXPECT_EQ(J3::missleAmmo, 10) << "a press on the interface is not a shot";
    rightClickAt(open);
    EXPECT_EQ(J3::missleAmmo, 8) << "a press on the scene launches the pair";
}

TEST_F(CombatTest, RifleRoundsBreakCratesBarrelsAndTheWalkersBarrier) {
    play(2);
    if (HasFatalFailure()) return;
    // The walker of this mission walks its path up to the striped barrier and waits there.
    SceneObject* mech = world.find("MechSimple");
    ASSERT_TRUE(mech);
    Handle<SceneObject> walker(mech);
    // A walker that is gone reads as 0, so the polling never follows an empty handle and the
    // closing check for more than 9 cannot pass by accident.
    auto walkerX = [&] { return walker ? walker->transform().position().x : 0.0f; };
    float last = walkerX();
    int still = 0;
    ASSERT_TRUE(stepUntil(
        [&] {
            const float x = walkerX();
            // Counts frames in a row in which x grew by less than 0.0001; one real step forward
            // sets the count back to 0. The wait ends at 61 such frames, about a second, so a
            // brief halt does not pass for having arrived.
            still = x - last < 1e-4f ? still + 1 : 0;
            last = x;
            return still > 60;
        },
        60 * 60))
        << "the walker never stopped";
    const float waited = walkerX();
    EXPECT_LT(waited, 8.0f) << "stopped short of the barrier";

    for (const char* name : {"Crate", "Barrel", "pasted__polySurface1"}) {
        SCOPED_TRACE(name);
        SceneObject* found = nullptr;
        // The search goes by component as well as name, so an object that merely shares the name
        // is not taken for the breakable.
        for (auto* b : world.findObjectsOfType<ClickOrTapToExplode>())
            if (b->object().name() == name) found = &b->object();
        ASSERT_TRUE(found);
        Handle<SceneObject> breakable(found);
        // A real round out of the robot's rifle template, flying straight at it.
        const Vec3 aim = found->transform().position();
        // Three units back along z, so aim - from is (0, 0, 3) and the round flies along positive
        // z.
        const Vec3 from = aim - Vec3(0, 0, 3);
        SceneObject* shot =
            world.spawn({"templates/level/playerBullet"}, from, math::lookRotation(aim - from));
        ASSERT_TRUE(shot);
        // The tag is set by hand because the round is spawned directly and not fired by the rifle.
        // AnEnemyRoundLeavesABreakableWhole spawns the enemy's round with the other tag and
        // expects the crate to stand.
        shot->setTag("bullet");
        EXPECT_TRUE(stepUntil([&] { return !breakable; }, 60)) << "still whole";
    }
    // The walker was held short of 8, so passing 9 shows that it went on through where the barrier
    // stood.
    EXPECT_TRUE(stepUntil([&] { return walkerX() > 9.0f; }, 60 * 30))
        << "the walker is still held at " << waited;
}

TEST_F(CombatTest, AnEnemyRoundLeavesABreakableWhole) {
    play(1);
    if (HasFatalFailure()) return;
    SceneObject* crate = world.find("Crate");
    ASSERT_TRUE(crate);
    Handle<SceneObject> whole(crate);
    const Vec3 aim = crate->transform().position();
    const Vec3 from = aim - Vec3(0, 0, 3);
    SceneObject* shot = world.spawn({"templates/enemies/bullet"}, from, math::lookRotation(aim - from));
    ASSERT_TRUE(shot);
    shot->setTag("bulletEnemy");
    // There is no event to wait for when nothing should happen, so the round simply gets a full
    // second to cover its 3 units.
    step(60);
    EXPECT_TRUE(whole);
}

TEST_F(CombatTest, TheRobotsShotsFlyThroughPowerUpsOnTheirWay) {
    play(1);
    if (HasFatalFailure()) return;
    const Vec3 from = robot()->transform().position() + Vec3(0, 1.5f, 0);
    const Vec3 crate = from + Vec3(0, 0, 2);
    for (const char* shotTemplate : {"templates/level/playerBullet", "templates/level/missile"}) {
        SCOPED_TRACE(shotTemplate);
        Handle<SceneObject> pickUp(world.spawn({"templates/level/powerUpHealth"}, crate, Quat(1, 0, 0, 0)));
        ASSERT_TRUE(pickUp);
        Handle<SceneObject> shot(world.spawn({shotTemplate}, from, math::lookRotation(Vec3(0, 0, 1))));
        ASSERT_TRUE(shot);
        if (std::string(shotTemplate).ends_with("playerBullet")) shot->setTag("bullet"); // as the rifle does
        // The wait ends either way, with the shot gone or 1.5 past the power-up, which is 3.5 from
        // where it started. The checks after it tell the two apart. Testing the handle first keeps
        // the position from being read off a destroyed shot.
        EXPECT_TRUE(stepUntil([&] { return !shot || shot->transform().position().z > crate.z + 1.5f; }, 120));
        EXPECT_TRUE(shot) << "the shot ended on the power-up";
        EXPECT_TRUE(pickUp) << "only the robot collects a power-up";
        // Both are removed so that the missile's turn starts with only its own power-up in the
        // way.
        if (pickUp) world.destroy(*pickUp.get());
        if (shot) world.destroy(*shot.get());
        step();
    }
}

TEST_F(CombatTest, HitsLightTheEnemyUpAndTheRobotSeesWhereItWasHitFrom) {
    play(1);
    if (HasFatalFailure()) return;
    SceneObject* gun = world.find("SentryGun");
    ASSERT_TRUE(gun);
    auto* flash = gun->getComponent<HitFlash>();
    ASSERT_TRUE(flash);
    const Vec3 at = gun->transform().position() + Vec3(0, 1.5f, 0);
    SceneObject* shot = world.spawn({"templates/level/playerBullet"}, at - Vec3(0, 0, 3), Quat(1, 0, 0, 0));
    ASSERT_TRUE(shot);
    shot->setTag("bullet");
    // The order of the two waits matters: waiting for the flash to be off first would succeed at
    // once, before the round had landed.
    EXPECT_TRUE(stepUntil([&] { return flash->flashing(); }, 30)) << "the hit did not show";
    EXPECT_TRUE(stepUntil([&] { return !flash->flashing(); }, 30)) << "the flash stayed";

    // An enemy round striking the robot from its left lights the left edge.
    SceneObject* body = world.find("Bullettarget");
    ASSERT_TRUE(body);
    const Vec3 robotAt = body->transform().position();
    // Left is taken from the robot's own right vector, so the round comes from its left whichever
    // way it faces.
    const Vec3 left = robotAt - robot()->transform().right() * 3.0f;
    SceneObject* round = world.spawn({"templates/enemies/bullet"}, left, math::lookRotation(robotAt - left));
    ASSERT_TRUE(round);
    round->setTag("bulletEnemy");
    EXPECT_TRUE(stepUntil([&] { return at_("/UI/HUD/DamageHint/Left"); }, 60));
    // Checked in the frame the left edge was found lit, so both edges are judged for the same hit.
    EXPECT_FALSE(at_("/UI/HUD/DamageHint/Right"));
    EXPECT_TRUE(stepUntil([&] { return !at_("/UI/HUD/DamageHint/Left"); }, 60)) << "the hint stays lit";
}

TEST_F(CombatTest, PressingFWithNothingToLockOnToSaysSo) {
    play(1);
    if (HasFatalFailure()) return;
    // An empty list leaves the key nothing to choose from, whatever the level has already listed.
    J3::enemys.clear();
    auto f = world.time().frameCount();
    script().key(f, Key::F, true).key(f + 1, Key::F, false);
    step(2);
    EXPECT_TRUE(at_("/UI/HUD/TargetNotice/Notice"));
    step(120);
    EXPECT_FALSE(at_("/UI/HUD/TargetNotice/Notice"));
}

TEST_F(CombatTest, ATurretSeesTheRobotWhoseFeetSinkIntoTheGround) {
    play(1);
    if (HasFatalFailure()) return;
    SceneObject* gun = world.find("SentryGun");
    ASSERT_TRUE(gun);
    auto* turret = gun->getComponent<SentryGun>();
    ASSERT_TRUE(turret);
    // Landing, the robot's origin (at its feet) dips a little below the ground's surface.
    const Vec3 at = gun->transform().position();
    auto* body = robot()->getComponent<RigidBody>();
    ASSERT_TRUE(body);
    // A kinematic body is not moved by gravity or contacts, so the robot stays at the sunken
    // height the loop gives it.
    body->setKinematic(true);
    int volleys = 0;
    for (int i = 0; i < 60; ++i) {
        robot()->transform().setPosition({at.x, -0.05f, at.z - 10});
        const auto before = world.findObjectsOfType<Bullet>().size();
        step();
        // Counts frames in which the number of live rounds rose, not rounds: going from 3 to 5
        // adds one volley. A frame that loses as many rounds as it gains is not counted, so the
        // total can only fall short, and the check asks for at least 4.
        if (world.findObjectsOfType<Bullet>().size() > before) ++volleys;
    }
    EXPECT_EQ(turret->state, "shoot");
    EXPECT_GE(volleys, 4) << "a turret fires about six volleys a second at a robot in the open";
}

} // namespace
} // namespace ip
