// The soldier's camera and aim: the orbit's worked numbers, the pitch limits switching with aiming,
// the angle wrap, the two aim-shift blocks, walls between soldier and camera, the spine's share of
// the pitch, the right hand on the aim target (and not while too close), and the arm solver on a
// plain three-bone chain: reach, full stretch, the elbow's side, skipped frames, the blend, its
// helpers and its life across scene loads.
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "soldier/WeaponFixture.h"

#include <cmath>

namespace ip {
namespace {

using test::WeaponFixture;

class AimAndCameraTest : public WeaponFixture {};

TEST(ClampAngleTest, WrapsOnceBeyondAFullTurnThenClamps) {
    struct Case {
        float angle, min, max, expected;
    };
    const Case cases[] = {
        {-370, -80, 80, -10}, {370, -80, 80, 10}, {-730, -800, 800, -370}, {90, -80, 80, 80},
        {-50, -36, 58, -36},  {30, -36, 58, 30},  {360, -400, 400, 360},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(VESK_PlayerCamera::ClampAngle(c.angle, c.min, c.max), c.expected) << c.angle;
}

TEST(SpineRotationTest, ThePitchShareIsRoundedToEvenHundredths) {
    struct Case {
        float aimY, adjust, expected;
    };
    const Case cases[] = {{10, 8.5f, 1.18f},    {0.125f, 1, 0.12f}, {0.375f, 1, 0.38f},
                          {-0.125f, 1, -0.12f}, {0.625f, 1, 0.62f}, {-24, 8.5f, -2.82f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(VESK_AimController::SpineRotationFor(c.aimY, c.adjust), c.expected) << c.aimY;
}

// With the default pivot, distance 4 and target height 1.7, level, the camera settles 4.56 behind,
// 1.28 to the right of and 1.26 above the look-at point, and the aim target is 10 straight ahead.
TEST_F(AimAndCameraTest, TheOrbitSettlesAtTheWorkedNumbers) {
    open();
    cam->targetHeight = 1.7f;
    cam->y = 0;
    step(150);
    const Vec3 offset = cam->transform().position() - cam->LookAt->position();
    EXPECT_NEAR(offset.x, 1.28f, 1e-3f);
    EXPECT_NEAR(offset.y, 1.26f, 1e-3f);
    EXPECT_NEAR(offset.z, -4.56f, 1e-3f);
    EXPECT_LT(math::distance(cam->AimTarget->position(), cam->transform().position() + Vec3(0, 0, 10)),
              1e-3f);
}

// Free look and aim pitch: the aim pitch follows the free-look pitch until aiming starts; the aim
// limits clamp it on the first aimed frame; the free-look pitch is back when aiming ends.
TEST_F(AimAndCameraTest, PitchLimitsSwitchWithAimingAndTheFreeLookPitchIsKept) {
    open();
    cam->y = 70;
    step();
    EXPECT_FLOAT_EQ(cam->AimY(), 70);
    // Looking far down with the mouse stops at the free-look limit.
    for (std::uint64_t f = 0; f < 40; ++f)
        script().mouse(f, {0, -50});
    step(40);
    EXPECT_FLOAT_EQ(cam->y, 80);

    aimWith(kPistol);
    ASSERT_TRUE(cam->IsAimed);
    EXPECT_FLOAT_EQ(cam->AimY(), 58) << "clamped to the aim range at once";
    EXPECT_FLOAT_EQ(cam->y, 80);
    for (std::uint64_t f = 0; f < 40; ++f)
        script().mouse(f, {0, 50});
    step(40);
    EXPECT_FLOAT_EQ(cam->AimY(), -36);
    EXPECT_FLOAT_EQ(cam->y, 80) << "untouched while aiming";

    script().pointerButton(0, 1, false);
    step(2);
    EXPECT_FALSE(cam->IsAimed);
    EXPECT_FLOAT_EQ(cam->AimY(), 80);
}

// Looking far up or down shifts the aim; each block can be switched off by a zero shift, and with
// both on the shift settles at a fixed share of its target.
TEST_F(AimAndCameraTest, EachAimShiftBlockWorksAloneOrAgainstTheOther) {
    struct Case {
        const char* name;
        float pitch;
        bool upOff, downOff;
        float share; // of the shift toward which the pitch pulls
    };
    const Case cases[] = {
        {"up, both blocks", -40, false, false, 0.092f / 0.172f},
        {"down, both blocks", 40, false, false, 0.1f / 0.172f},
        {"up alone", -40, false, true, 1},
        {"down alone", 40, true, false, 1},
        {"down with the down block off", 40, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        const Vec3 up = cam->AdjustAimUp, down = cam->AdjustAimDown;
        if (c.upOff) cam->AdjustAimUp = Vec3(0);
        if (c.downOff) cam->AdjustAimDown = Vec3(0);
        cam->y = c.pitch;
        step(200);
        const Vec3 expected = (c.pitch < 0 ? up : down) * c.share;
        EXPECT_LT(math::distance(cam->AdjustAimVector, expected), 1e-4f);
    }
}

// A wall behind the soldier pulls the camera in front of it in the same frame; once the wall is
// gone the camera eases back out.
TEST_F(AimAndCameraTest, TheCameraStaysInFrontOfAWallBehindTheSoldier) {
    open(R"(, {"name": "BackWall", "transform": {"position": [0, 2, -2]},
        "components": [{"type": "BoxCollider", "size": [20, 4, 0.4]}]})");
    step(60);
    const Vec3 p = cam->transform().position();
    EXPECT_GT(p.z, -1.8f) << "in front of the wall's face at z = -1.8";
    EXPECT_LT(p.z, 0.0f) << "still behind the soldier";
    EXPECT_LT(cam->obstacleFraction, 0.5f);

    world.find("BackWall")->setActive(false);
    step();
    EXPECT_LT(cam->transform().position().z, p.z) << "moving out";
    EXPECT_GT(cam->transform().position().z, -4.0f) << "not all at once";
    step(120);
    EXPECT_NEAR(cam->obstacleFraction, 1, 1e-3f);
}

// A camera without control input or without a look-at point keeps its last pose.
TEST_F(AimAndCameraTest, AFrozenOrUnlinkedCameraKeepsItsPose) {
    open();
    for (int unlink = 0; unlink < 2; ++unlink) {
        const Vec3 p = cam->transform().position();
        if (unlink) {
            cam->CanControll = true;
            cam->LookAt = nullptr;
        } else {
            // The open inventory is what takes the camera's control away.
            pc->PInventory->Visible = true;
        }
        soldier->transform().setPosition({3, 0, 3});
        for (std::uint64_t f = 0; f < 5; ++f)
            script().mouse(f, {30, 30});
        step(5);
        EXPECT_FALSE(unlink == 0 && cam->CanControll);
        EXPECT_EQ(cam->transform().position(), p);
        pc->PInventory->Visible = false;
    }
}

// While aiming, the gun hand points at the aim target; with a tagged surface closer than the
// minimum the hand is left as the animation posed it, "CantAim" is raised and nothing fires.
TEST_F(AimAndCameraTest, TheRightHandAimsExceptWhenTheTargetIsTooClose) {
    open();
    aimWith(kPistol);
    step(20);
    Transform& hand = *aim->RightHand;
    const Vec3 toTarget = math::normalized(cam->AimTarget->position() - hand.position());
    EXPECT_GT(glm::dot(hand.forward(), toTarget), 0.999f);
    EXPECT_FALSE(wc->ReachMinimumDistance);
    EXPECT_NEAR(wc->DistanceToTarget, 5.75f, 0.5f) << "the wall's face from the soldier";

    world.find("Wall")->transform().setPosition({0, 3, 1.6f});
    step(3);
    EXPECT_TRUE(wc->ReachMinimumDistance);
    EXPECT_TRUE(anim->boolOf("CantAim"));
    const Vec3 now = math::normalized(cam->AimTarget->position() - hand.position());
    EXPECT_LT(glm::dot(hand.forward(), now), 0.99f) << "the hand is not turned";
    const int before = weapon(kPistol).BulletsLeft;
    script().pointerButton(0, 0, true);
    step(20);
    EXPECT_EQ(weapon(kPistol).BulletsLeft, before) << "no firing that close";
}

// The spine takes a share of the aim pitch on the chosen axis: the rotation's x component scaled by
// the rounded share, half-way from where it was.
TEST_F(AimAndCameraTest, TheSpineBendsByTheRoundedShareOfThePitch) {
    open(R"(, {"name": "SpineProbe"})");
    Transform& spine = world.find("SpineProbe")->transform();
    aim->MiddleSpine = &spine;
    aimWith(kRifle);
    cam->yAim = 10;
    const Quat q = math::fromEuler({20, 0, 0});
    spine.setLocalRotation(q);
    // The camera runs after the aim controller and writes yAim from input; hold the pitch still.
    step();
    const float s = VESK_AimController::SpineRotationFor(cam->AimY(), 8.5f);
    Quat target = q;
    target.x *= s;
    const Quat expected = glm::normalize(q + (target - q) * 0.5f);
    EXPECT_LT(math::angleBetween(spine.localRotation(), expected), 0.05f);
}

// On the shipped rig the aiming pose leans the spine, so the pitch share shows: looking down bends
// the soldier's own spine further than looking level.
TEST_F(AimAndCameraTest, TheSoldiersSpineBendsMoreWhenAimingLower) {
    open();
    aimWith(kRifle);
    Transform& spine = *aim->MiddleSpine;
    const auto pitchAt = [&](float yAim) {
        for (int i = 0; i < 20; ++i) {
            cam->yAim = yAim;
            step();
        }
        return std::fabs(math::toEuler(spine.localRotation()).x);
    };
    const float level = pitchAt(0), low = pitchAt(25);
    EXPECT_GT(level, 1.0f) << "the aiming pose leans into the gun";
    EXPECT_GT(low, level + 0.5f) << "level " << level << ", low " << low;
}

// The arm solver on a plain chain (upper arm 0.3, forearm 0.3) with nothing animating it.
class ArmSolverTest : public test::WorldFixture {
protected:
    void SetUp() override {
        load(R"([
  {"name": "Arm", "children": [{"name": "Upper", "transform": {"position": [0, 1.5, 0]}, "children": [
     {"name": "Fore", "transform": {"position": [0, -0.3, 0]}, "children": [
       {"name": "Hand", "transform": {"position": [0, -0.3, 0]}}]}]}]},
  {"name": "Grip", "transform": {"position": [0.2, 1.3, 0.3]}},
  {"name": "Elbow", "transform": {"position": [0, 1.2, -0.5]}},
  {"name": "Solver", "components": [{"type": "VESK_IKArmSolver", "UpperArm": "/Arm/Upper", "Forearm": "/Arm/Upper/Fore",
     "Hand": "/Arm/Upper/Fore/Hand", "Target": "/Grip", "ElbowTarget": "/Elbow", "IsActive": true, "transition": 1}]}
])");
        solver = world.find("Solver")->getComponent<VESK_IKArmSolver>();
        upper = &world.objectAtPath("/Arm/Upper")->transform();
        fore = &world.objectAtPath("/Arm/Upper/Fore")->transform();
        hand = &world.objectAtPath("/Arm/Upper/Fore/Hand")->transform();
        grip = &world.find("Grip")->transform();
    }
    VESK_IKArmSolver* solver = nullptr;
    Transform *upper = nullptr, *fore = nullptr, *hand = nullptr, *grip = nullptr;
};

TEST_F(ArmSolverTest, AReachableGripIsReachedWithTheElbowTowardItsTarget) {
    step(2);
    EXPECT_LT(math::distance(hand->position(), grip->position()), 1e-3f);
    EXPECT_NEAR(math::distance(upper->position(), fore->position()), 0.3f, 1e-4f)
        << "bones keep their length";
    EXPECT_TRUE(hand->parent() == fore && fore->parent() == upper) << "bones back under their own parents";
    // The elbow bends out toward the elbow target's side of the shoulder-grip line (behind it).
    const Vec3 line = math::normalized(grip->position() - upper->position());
    Vec3 side = Vec3(0, 1.2f, -0.5f) - upper->position();
    side -= line * glm::dot(side, line);
    EXPECT_GT(glm::dot(fore->position() - upper->position(), side), 0.0f);
    EXPECT_LT(math::distance(grip->position(), Vec3(0.2f, 1.3f, 0.3f)), 1e-5f) << "the grip is put back";
}

TEST_F(ArmSolverTest, AGripOutOfReachLeavesTheArmAtFullStretchTowardIt) {
    grip->setPosition({0.5f, 1.5f, 2});
    step(2);
    EXPECT_NEAR(math::distance(upper->position(), hand->position()), 0.6f, 1e-3f);
    EXPECT_GT(glm::dot(math::normalized(hand->position() - upper->position()),
                       math::normalized(grip->position() - upper->position())),
              0.9999f);
}

TEST_F(ArmSolverTest, OptimizeSkipsFramesInWhichNothingMoved) {
    solver->Optimize = true;
    step(5);
    EXPECT_EQ(solver->solves(), 1);
    grip->setPosition({0.1f, 1.3f, 0.35f});
    step(3);
    EXPECT_EQ(solver->solves(), 2);
    solver->Optimize = false;
    step(4);
    EXPECT_EQ(solver->solves(), 6);
}

TEST_F(ArmSolverTest, TransitionBlendsTheSolutionOverThePoseAndIsClamped) {
    solver->transition = 0;
    step(2);
    EXPECT_LT(math::distance(hand->position(), Vec3(0, 0.9f, 0)), 1e-4f) << "the pose as it was";
    solver->transition = 7;
    step();
    EXPECT_FLOAT_EQ(solver->transition, 1);
    EXPECT_LT(math::distance(hand->position(), grip->position()), 1e-3f);
}

TEST_F(ArmSolverTest, HelpersAreMadeOnceAndTheSolverOutlivesItsScene) {
    step(10);
    int helpers = 0;
    for (SceneObject* o : world.allObjects())
        helpers += o->name() == "upperArmAxisCorrection" || o->name() == "forearmAxisCorrection" ||
                   o->name() == "handAxisCorrection";
    EXPECT_EQ(helpers, 3);
    EXPECT_TRUE(
        world.objectAtPath("/Solver/upperArmAxisCorrection/forearmAxisCorrection/handAxisCorrection"));

    SceneObject* kept = world.find("Solver");
    world.unloadScene();
    EXPECT_EQ(world.find("Solver"), kept);
    EXPECT_EQ(world.find("Arm"), nullptr);
    step(3); // its bones are gone: nothing to solve, nothing breaks
}

TEST_F(ArmSolverTest, WithoutATargetNothingIsSolvedAndTheStartOffsetIsForgotten) {
    step(2);
    solver->Target = nullptr;
    const Quat before = upper->rotation();
    step(2);
    EXPECT_EQ(upper->rotation(), before);
    EXPECT_EQ(solver->solves(), 2);
}

} // namespace
} // namespace ip
