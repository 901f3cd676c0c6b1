// The soldier controller on the shipped rig, state machine and clips: the speed rules, turning on
// the spot, the ground test, falling and landing, the order of the per-frame routine (freeze, death,
// the interaction gate), the roll and slide, crouching, and the body turning toward the camera.
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "soldier/SoldierFixture.h"

#include <cmath>

namespace ip {
namespace {

using test::SoldierFixture;

class PlayerControllerTest : public SoldierFixture {};

float yawOf(const Transform& t) {
    const Vec3 f = t.forward();
    return std::atan2(f.x, f.z) * math::kRadToDeg;
}

// The first frames of a walk and of a run, number by number: the run only ramps toward 1.5 once the
// speed is past 0.1, and every frame's speed reaches the animator.
TEST_F(PlayerControllerTest, TheFirstFramesOfAWalkAndARunFollowTheSmoothingRules) {
    struct Case {
        const char* name;
        bool shift;
        float expected[3];
    };
    const Case cases[] = {
        {"walk", false, {0.09f, 0.1719f, 0.246429f}},
        {"run", true, {0.09f, 0.1719f, 0.1719f + (1.5f - 0.1719f) * 0.016f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        settle();
        if (c.shift) hold(Key::LeftShift);
        hold(Key::W);
        for (float e : c.expected) {
            step();
            EXPECT_NEAR(pc->CurrentSpeed, e, 1e-5f);
            EXPECT_FLOAT_EQ(anim->floatOf("VerticalSpeed"), pc->CurrentSpeed);
        }
    }
}

// Where the forward and sideways speeds settle for each combination of keys and buttons, and how
// fast the body then travels.
TEST_F(PlayerControllerTest, SpeedRangesFollowShiftTheMiddleButtonAndSidewaysMotion) {
    struct Case {
        const char* name;
        Key forward;
        bool shift, middle, right;
        float lo, hi;    // where CurrentSpeed ends
        float sideways;  // where CurrentHorizontalSpeed ends
        float minTravel; // ground speed reached, units per second (0: not checked)
    };
    const Case cases[] = {
        {"walk", Key::W, false, false, false, 0.99f, 1.0f, 0, 1.2f},
        {"run", Key::W, true, false, false, 1.45f, 1.5f, 0, 3.8f},
        {"middle button caps a run", Key::W, true, true, false, 0.49f, 0.5f, 0, 0},
        {"middle button caps a walk", Key::W, false, true, false, 0.49f, 0.5f, 0, 0},
        {"no running backward", Key::S, true, false, false, -1.0f, -0.99f, 0, 0},
        {"sideways speed stops the run ramp", Key::W, true, false, true, 0.99f, 1.0f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        settle();
        if (c.shift) hold(Key::LeftShift);
        if (c.middle) script().pointerButton(0, 2, true);
        if (c.right) hold(Key::D);
        hold(c.forward);
        step(400);
        EXPECT_GE(pc->CurrentSpeed, c.lo);
        EXPECT_LE(pc->CurrentSpeed, c.hi);
        EXPECT_NEAR(pc->CurrentHorizontalSpeed, c.sideways, 0.01f);
        EXPECT_TRUE(tag0Is("Locomotion")) << state0();
        if (c.minTravel > 0) {
            const Vec3 v = body->velocity();
            EXPECT_GT(std::hypot(v.x, v.z), c.minTravel);
        }
        // Letting go brings the speeds to rest at exactly 0, which turning on the spot needs.
        release(c.forward);
        if (c.right) release(Key::D);
        EXPECT_TRUE(stepUntil([&] { return pc->CurrentSpeed == 0 && pc->CurrentHorizontalSpeed == 0; }, 120));
    }
}

// Standing still and moving the mouse turns on the spot; the next frame's speed then takes the axis
// as it is, because the rule looks at the turning flag left by the frame before.
TEST_F(PlayerControllerTest, TurningOnTheSpotAndTheUnsmoothedSpeedOfTheFrameAfter) {
    open();
    settle();
    for (std::uint64_t f = 0; f < 30; ++f)
        script().mouse(f, {20, 0});
    step(30);
    EXPECT_TRUE(pc->CanTurn);
    EXPECT_TRUE(anim->boolOf("Turn"));
    EXPECT_TRUE(tag0Is("Turn")) << state0();
    const float yawBefore = yawOf(soldier->transform());

    hold(Key::W);
    step();
    EXPECT_FLOAT_EQ(pc->CurrentSpeed, 1.0f) << "no smoothing the frame after turning";
    EXPECT_FALSE(pc->CanTurn) << "moving ends turning on the spot";
    step();
    EXPECT_FALSE(anim->boolOf("Turn"));
    EXPECT_GT(std::abs(yawBefore), 1.0f) << "the turn clip turned the body";

    // A roll asked for while turning on the spot starts from the turn.
    release(Key::W);
    ASSERT_TRUE(stepUntil([&] { return pc->CurrentSpeed == 0; }, 120));
    for (std::uint64_t f = 0; f < 30; ++f)
        script().mouse(f, {20, 0});
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Turn"); }, 30)) << state0();
    script().key(0, Key::Space, true).key(1, Key::Space, false);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Roll"); }, 20)) << state0();
}

// The ground test reaches 0.98 below the collider (plus its radius); triggers are not ground.
TEST_F(PlayerControllerTest, TheGroundTestReachesJustOverOneUnitBelowTheFeetAndIgnoresTriggers) {
    struct Case {
        const char* name;
        Vec3 at;
        bool grounded;
    };
    const Case cases[] = {
        {"standing", {0, 0, 0}, true},
        {"1.1 above the floor", {0, 1.1f, 0}, true},
        {"1.3 above the floor", {0, 1.3f, 0}, false},
        {"above a trigger only", {20, 1.5f, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.at, /*kinematic=*/true);
        step(3);
        EXPECT_EQ(pc->IsGrounded, c.grounded);
        EXPECT_EQ(pc->canInteract(), c.grounded);
    }
}

// Walking off the deck: the fall state, the weapon put away and no interaction while airborne, the
// landing raised once on the ground, and back to walking.
TEST_F(PlayerControllerTest, WalkingOffALedgeFallsLandsAndWalksOn) {
    open({0, 2.5f, -17});
    settle();
    ASSERT_TRUE(pc->IsGrounded);
    hold(Key::W);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Fall"); }, 240)) << state0();
    EXPECT_TRUE(pc->wasFalling);
    EXPECT_TRUE(anim->boolOf("Fall"));
    EXPECT_FALSE(pc->canInteract());
    EXPECT_LT(body->velocity().y, 0);
    EXPECT_EQ(anim->intOf("Weapon"), 0);

    // Space in the air neither rolls nor slides.
    script().key(0, Key::Space, true).key(1, Key::Space, false);
    step(2);
    EXPECT_FALSE(pc->isRolling);
    EXPECT_FALSE(pc->isSliding);

    ASSERT_TRUE(stepUntil([&] { return tag0Is("Land"); }, 240)) << state0();
    EXPECT_TRUE(pc->landed);
    step();
    EXPECT_FALSE(anim->boolOf("Land")) << "lowered once the landing plays";
    EXPECT_FALSE(pc->wasFalling);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Locomotion"); }, 120)) << state0();
    EXPECT_NEAR(soldier->transform().position().y, 0, 0.05f);
    EXPECT_FALSE(anim->boolOf("Fall"));
    EXPECT_TRUE(pc->canInteract());
}

// The routine's first two steps: a frozen soldier stands still with its flags kept; a dead one
// stops its camera and does nothing else.
TEST_F(PlayerControllerTest, FrozenAndDeadSoldiersIgnoreTheirControls) {
    open();
    settle();
    hold(Key::W);
    step(60);
    ASSERT_GT(pc->CurrentSpeed, 0.5f);

    // The inventory's screen is what freezes the soldier.
    inventory->Visible = true;
    pc->IsCrouched = true;
    script().key(0, Key::Space, true);
    step(30);
    EXPECT_EQ(anim->floatOf("VerticalSpeed"), 0);
    EXPECT_EQ(anim->floatOf("HorizontalSpeed"), 0);
    EXPECT_FALSE(anim->boolOf("Turn"));
    EXPECT_FALSE(pc->isRolling) << "no input while frozen";
    EXPECT_TRUE(pc->IsCrouched) << "flags keep their values";
    EXPECT_FALSE(anim->boolOf("Crouch")) << "nothing synchronised while frozen";
    const Vec3 v = body->velocity();
    EXPECT_LT(std::hypot(v.x, v.z), 0.05f);

    inventory->Visible = false;
    step();
    EXPECT_TRUE(pc->CanControll);
    pc->Health = 0;
    step();
    EXPECT_TRUE(pc->IsDead);
    EXPECT_FALSE(cam->CanControll);
    EXPECT_TRUE(soldier->activeSelf()) << "only lethal damage leaves a rag doll";
    EXPECT_EQ(world.find("RagDoll"), nullptr);
    const float speed = pc->CurrentSpeed;
    step(10);
    EXPECT_EQ(pc->CurrentSpeed, speed) << "a dead soldier's routine stops before the speed step";
    pc->Health = 100;
    step();
    EXPECT_TRUE(pc->IsDead) << "death is never undone";
}

// The physics step may run before the first frame's ground test; the soldier is grounded from its
// start, so it does not begin the scene falling and a press in the very first frame counts.
TEST_F(PlayerControllerTest, TheSoldierStartsGroundedAndAFirstFramePressCounts) {
    open();
    script().key(0, Key::Space, true).key(1, Key::Space, false);
    step(2, 0.03f); // a first frame long enough for a physics step before any frame routine
    EXPECT_TRUE(pc->IsGrounded);
    EXPECT_FALSE(pc->wasFalling);
    EXPECT_FALSE(anim->boolOf("Fall"));
    EXPECT_TRUE(pc->isRolling || tag0Is("Roll"));
}

// Space rolls toward the stick, never backward; the request holds until the roll state plays, then
// the state's tag takes over until it ends.
TEST_F(PlayerControllerTest, RollsByStickDirectionAndTheRequestEndsWhenTheRollPlays) {
    struct Case {
        const char* name;
        float h, v;
        bool rolls;
        int side;
    };
    const Case cases[] = {
        {"straight", 0, 1, true, 0},    {"left ahead", -1, 1, true, -2}, {"left", -1, 0, true, -1},
        {"right ahead", 1, 1, true, 2}, {"right", 1, 0, true, 1},        {"back", 0, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        settle();
        script().axis(0, "Horizontal", c.h).axis(0, "Vertical", c.v);
        script().key(1, Key::Space, true).key(2, Key::Space, false);
        step(2);
        EXPECT_EQ(pc->isRolling, c.rolls);
        EXPECT_EQ(pc->RollingStarted, c.rolls);
        EXPECT_EQ(anim->boolOf("Roll"), c.rolls);
        if (!c.rolls) continue;
        EXPECT_EQ(anim->intOf("RollSide"), c.side);
        ASSERT_TRUE(stepUntil([&] { return tag0Is("Roll"); }, 60)) << state0();
        step();
        EXPECT_FALSE(pc->isRolling);
        EXPECT_FALSE(pc->RollingStarted);
        EXPECT_FALSE(anim->boolOf("Roll"));
        EXPECT_EQ(anim->intOf("Weapon"), 0) << "weapon put away while rolling";
        // A second Space during the roll starts nothing new.
        script().key(0, Key::Space, true).key(1, Key::Space, false);
        step(2);
        EXPECT_FALSE(pc->isRolling);
        EXPECT_TRUE(stepUntil([&] { return tag0Is("Locomotion"); }, 120)) << state0();
    }
}

// On a state machine without a "Roll" state the request is never answered: isRolling stays set and
// no second roll starts; the rest of the soldier goes on.
TEST_F(PlayerControllerTest, WithoutARollStateTheRequestStandsAndBlocksTheNext) {
    open();
    settle();
    std::string error;
    ASSERT_TRUE(anim->setController("controllers/zombie", error)) << error;
    step();
    script().key(0, Key::Space, true).key(1, Key::Space, false);
    step(2);
    EXPECT_TRUE(pc->isRolling);
    EXPECT_TRUE(pc->RollingStarted);
    step(120);
    EXPECT_TRUE(pc->isRolling) << "never reached, never ended";
    pc->RollingStarted = false; // a second request would set it again
    script().key(0, Key::Space, true).key(1, Key::Space, false);
    step(2);
    EXPECT_FALSE(pc->RollingStarted) << "no new roll while the first stands";
    EXPECT_TRUE(pc->canInteract());
}

// Running straight at 1.3 or more, Space slides instead: the collider drops low and the camera's
// look-at point with it from 10 % of the slide, and both stand again past 75 %.
TEST_F(PlayerControllerTest, ASlideAtFullRunLowersTheColliderAndRestoresIt) {
    open();
    settle();
    auto* capsule = soldier->getComponent<CapsuleCollider>();
    Transform* look = cam->LookAt.get();
    ASSERT_TRUE(capsule && look);
    hold(Key::LeftShift);
    hold(Key::W);
    ASSERT_TRUE(stepUntil([&] { return pc->CurrentSpeed >= 1.3f; }, 600));
    const float lookY = look->position().y;
    const float drop = 2.5f * look->parent()->lossyScale().y; // the rig's scale fits the drop
    ASSERT_LT(drop, 1.0f) << "the camera stays above the floor";
    script().key(0, Key::Space, true).key(1, Key::Space, false);
    step();
    EXPECT_TRUE(pc->isSliding);
    EXPECT_FALSE(pc->isRolling);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Slide") && anim->currentStateTime(0) > 0.15f; }, 120));
    EXPECT_FALSE(anim->boolOf("Slide"));
    EXPECT_FLOAT_EQ(capsule->height(), 0.15f);
    EXPECT_NEAR(soldier->transform().position().y, 0, 0.05f) << "the low capsule rests on the floor";
    EXPECT_NEAR(look->position().y, lookY - drop, 0.05f);
    EXPECT_FALSE(pc->processCharRotation);
    EXPECT_FALSE(pc->canInteract());

    ASSERT_TRUE(stepUntil([&] { return !pc->isSliding; }, 120));
    EXPECT_FLOAT_EQ(capsule->height(), 1.8f);
    EXPECT_FLOAT_EQ(capsule->center().y, 0.9f);
    EXPECT_NEAR(look->position().y, lookY, 0.05f);
    EXPECT_TRUE(pc->processCharRotation);
}

// C crouches and stands again; the camera is told every frame.
TEST_F(PlayerControllerTest, CrouchingTogglesTheCrouchSetAndTellsTheCamera) {
    open();
    settle();
    script().key(0, Key::C, true).key(1, Key::C, false);
    step(30);
    EXPECT_TRUE(pc->IsCrouched);
    EXPECT_TRUE(anim->boolOf("Crouch"));
    EXPECT_TRUE(cam->IsCrouched);
    EXPECT_TRUE(tag0Is("Crouch")) << state0();
    hold(Key::W);
    step(60);
    EXPECT_GT(body->velocity().z, 0.5f) << "crouched walking moves";
    script().key(0, Key::C, true).key(1, Key::C, false);
    step(30);
    EXPECT_FALSE(pc->IsCrouched);
    EXPECT_FALSE(cam->IsCrouched);
    EXPECT_TRUE(tag0Is("Locomotion")) << state0();
}

// The body turns toward the camera's heading only while a movement axis is held, and slower the
// faster it runs.
TEST_F(PlayerControllerTest, TheBodyTurnsTowardTheCameraHeadingOnlyWhileMoving) {
    open();
    settle();
    // Swing the camera a quarter turn to the right; standing still, the soldier turns on the spot
    // by its clip, so measure against the camera only once moving.
    for (std::uint64_t f = 0; f < 10; ++f)
        script().mouse(f, {36, 0});
    step(10);
    EXPECT_NEAR(yawOf(cam->transform()), 90, 1);
    step(40); // the turn on the spot ends once the mouse rests
    const float still = yawOf(soldier->transform());
    hold(Key::D);
    step(3);
    const float after = yawOf(soldier->transform());
    EXPECT_GT(after, still) << "turning toward the camera";
    // Rate (4.5 + |sideways|) × dt per frame: a few frames close most of the gap.
    step(60);
    EXPECT_NEAR(yawOf(soldier->transform()), 90, 3);

    // Without a camera the soldier keeps walking where it faces.
    pc->PCamera = nullptr;
    for (std::uint64_t f = 0; f < 10; ++f)
        script().mouse(f, {-36, 0});
    hold(Key::W);
    step(60);
    EXPECT_NEAR(yawOf(cam->transform()), 0, 1);
    EXPECT_NEAR(yawOf(soldier->transform()), 90, 3);
    EXPECT_GT(pc->CurrentSpeed, 0.5f) << "it still walks";
}

class CoverTest : public SoldierFixture {
protected:
    void press(Key key) {
        script().key(0, key, true).key(1, key, false);
        step(2);
    }
    // Stands the soldier before a wall (or in the open) and presses X.
    void takeCover(float x) {
        open({x, 0, 2.4f});
        settle();
        press(Key::X);
    }
};

// X before a wall: the soldier faces it, low walls crouch it, and the state machine goes through
// "StartCover" to "Cover"; in the open X does nothing.
TEST_F(CoverTest, TakingCoverFacesTheWallCrouchesBehindLowOnesAndPlaysTheCoverStates) {
    struct Case {
        const char* name;
        float x;
        bool covers, crouched;
    };
    const Case cases[] = {
        {"low wall", -10, true, true},
        {"tall wall", 10, true, false},
        {"no wall", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeCover(c.x);
        EXPECT_EQ(pc->IsInCover, c.covers);
        EXPECT_EQ(pc->IsCrouched, c.crouched);
        EXPECT_EQ(anim->boolOf("InCover"), c.covers);
        EXPECT_EQ(pc->processCharRotation, !c.covers);
        if (!c.covers) {
            EXPECT_TRUE(tag0Is("Locomotion")) << state0();
            continue;
        }
        EXPECT_NEAR(pc->coverHit.normal.z, -1, 1e-3f);
        EXPECT_NEAR(soldier->transform().forward().z, 1, 1e-3f);
        ASSERT_TRUE(stepUntil([&] { return tag0Is("StartCover"); }, 60)) << state0();
        step();
        EXPECT_FALSE(anim->boolOf("StartCover")) << "lowered once the state plays";
        ASSERT_TRUE(stepUntil([&] { return tag0Is("Cover"); }, 120)) << state0();
        EXPECT_FALSE(pc->canInteract() && pc->isRolling);
        // No roll or slide from cover; Space away from an edge is simply consumed.
        press(Key::Space);
        EXPECT_FALSE(pc->isRolling);
        EXPECT_TRUE(pc->IsInCover);
    }
}

// The open edges: a ray beside each shoulder finds no wall. On a narrow pillar both are open and the
// left one decides last; moving back along the wall lets go of the edge (and the side reads 0).
TEST_F(CoverTest, OpenEdgesSetTheCoverSideAndMovingBackReleasesThem) {
    struct Case {
        const char* name;
        float x;
        Key move; // held after taking cover (Key::Escape: nothing)
        int side;
        bool limit;
    };
    const Case cases[] = {
        {"middle of the wall", 10, Key::Escape, 0, false},
        {"right end", 11.5f, Key::Escape, 1, true},
        {"left end", 8.5f, Key::Escape, -1, true},
        {"right end, moving left", 11.5f, Key::A, 0, false},
        {"pillar", 30, Key::Escape, -1, true},
        {"pillar, moving right", 30, Key::D, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeCover(c.x);
        ASSERT_TRUE(pc->IsInCover);
        if (c.move != Key::Escape) hold(c.move);
        step(20);
        EXPECT_EQ(anim->intOf("CoverSide"), c.side);
        EXPECT_EQ(pc->reachCoverLimit, c.limit);
    }
}

// S leaves cover anywhere; at an edge Space leaves it evading toward the stick and, now out of
// cover, rolls in the same frame. The body turns freely again once the cover state has let go.
TEST_F(CoverTest, LeavingCoverByKeyAndByEvadingIntoARoll) {
    takeCover(10);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Cover"); }, 120));
    press(Key::S);
    EXPECT_FALSE(pc->IsInCover);
    EXPECT_FALSE(anim->boolOf("InCover"));
    EXPECT_TRUE(pc->wasUncovering);
    ASSERT_TRUE(stepUntil([&] { return pc->processCharRotation; }, 120));
    EXPECT_FALSE(pc->wasUncovering);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Locomotion"); }, 120)) << state0();

    takeCover(11.5f);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Cover"); }, 120));
    step(10);
    ASSERT_TRUE(pc->reachCoverLimit);
    hold(Key::D);
    step();
    press(Key::Space);
    EXPECT_FALSE(pc->IsInCover);
    EXPECT_EQ(anim->intOf("EvadeSide"), 1);
    EXPECT_TRUE(pc->isRolling || tag0Is("Roll")) << "the same Space rolls";
    EXPECT_EQ(anim->intOf("RollSide"), 1);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Roll"); }, 120)) << state0();
}

// E before a marked obstacle: its kind decides how high the soldier is lifted, the kind's parameter
// starts the jump, the collider is low early in it, and past 60 % the soldier stands and turns
// freely again. Unmarked obstacles, a step that reaches the waist and open ground refuse.
TEST_F(CoverTest, SteppingOverEachKindOfObstacle) {
    struct Case {
        const char* name;
        float x;
        const char* kind; // "" when refused
        float height;
    };
    const Case cases[] = {
        {"hurdle", -16, "JumpOver", 0.8f}, {"step", -22, "StepUp", 0.2f}, {"wall", -28, "JumpWall", 4.6f},
        {"too tall a step", -34, "", 0},   {"unmarked wall", -10, "", 0}, {"open ground", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open({c.x, 0, 2.4f});
        settle();
        const float y = soldier->transform().position().y;
        press(Key::E);
        const bool passes = *c.kind != 0;
        EXPECT_EQ(pc->isPassingOver, passes);
        EXPECT_EQ(pc->processCharRotation, !passes);
        if (!passes) {
            EXPECT_EQ(pc->jumpType, "");
            EXPECT_TRUE(pc->canInteract());
            continue;
        }
        EXPECT_EQ(pc->jumpType, c.kind);
        EXPECT_NEAR(pc->jumpHeight, y + c.height, 1e-3f);
        EXPECT_FALSE(pc->canInteract());
        ASSERT_TRUE(stepUntil([&] { return tag0Is("Jump"); }, 60)) << state0();
        step(2);
        EXPECT_FALSE(anim->boolOf(c.kind)) << "lowered once the jump plays";
        EXPECT_TRUE(pc->startedJump);
        EXPECT_FLOAT_EQ(soldier->getComponent<CapsuleCollider>()->height(), 0.15f);
        EXPECT_GT(soldier->transform().position().y, 0.005f) << "lifted toward the jump height";
        ASSERT_TRUE(stepUntil([&] { return !pc->isPassingOver; }, 120));
        EXPECT_FLOAT_EQ(soldier->getComponent<CapsuleCollider>()->height(), 1.8f);
        EXPECT_TRUE(pc->processCharRotation);
        EXPECT_TRUE(stepUntil([&] { return !tag0Is("Jump"); }, 120));
        step(3); // a physics step sees the jump over
        EXPECT_FALSE(pc->startedJump);
        const Vec3 at = soldier->transform().position();
        if (std::string(c.kind) == "JumpOver") {
            EXPECT_GT(at.z, 3.2f) << "over the hurdle";
            EXPECT_NEAR(at.y, 0, 0.05f);
        } else if (std::string(c.kind) == "StepUp") {
            EXPECT_NEAR(at.y, 0.6f, 0.05f) << "up on the step";
        } else {
            EXPECT_GT(at.z, 3.2f) << "over the wall (2.5 high, z 2.8 … 3.2)";
            EXPECT_TRUE(stepUntil([&] { return soldier->transform().position().y < 0.05f; }, 120))
                << "down on the far side";
        }
        EXPECT_TRUE(stepUntil([&] { return pc->canInteract(); }, 300)) << "back on the ground";
    }
}

// The controller's lift toward the wall's top is a share per frame, so the climb state's own rise
// carries the body: over a 2.5 wall and down the far side at 60 and at 30 frames a second.
TEST_F(CoverTest, TheWallClimbClearsTheWallAtAnyFrameRate) {
    for (const float dt : {1.0f / 60, 1.0f / 30}) {
        SCOPED_TRACE(dt);
        open({-28, 0, 2.4f});
        step(5, dt);
        script().key(0, Key::E, true).key(1, Key::E, false);
        float highest = 0;
        ASSERT_TRUE(stepUntil(
            [&] {
                highest = std::max(highest, soldier->transform().position().y);
                return tag0Is("Jump");
            },
            60, dt))
            << state0();
        EXPECT_EQ(state0(), "ClimbWall");
        ASSERT_TRUE(stepUntil(
            [&] {
                highest = std::max(highest, soldier->transform().position().y);
                return !tag0Is("Jump");
            },
            400, dt));
        EXPECT_GT(highest, 1.9f) << "the low collider (0.6 above the feet) clears the top at 2.5";
        EXPECT_TRUE(stepUntil([&] { return soldier->transform().position().y < 0.05f && pc->canInteract(); },
                              300, dt));
        EXPECT_GT(soldier->transform().position().z, 3.2f) << "beyond the wall (z 2.8 … 3.2)";
    }
}

// Behind a low wall the right button steps out to aim: the crouch is saved and lifted, the camera
// aims, and after 0.28 s the body follows the camera again; letting go brings the crouch back and,
// 0.28 s later, the soldier back to its place, facing the wall.
TEST_F(CoverTest, AimingOutOfLowCoverAndBack) {
    takeCover(-10);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Cover"); }, 120));
    const Vec3 place = soldier->transform().position();
    script().pointerButton(0, 1, true);
    step();
    EXPECT_TRUE(pc->IsAimedInCover);
    EXPECT_FALSE(pc->IsCrouched);
    EXPECT_TRUE(pc->wasCrouched);
    EXPECT_TRUE(pc->isAimingTransitionInCover);
    EXPECT_FALSE(pc->processCharRotation);
    step();
    EXPECT_TRUE(anim->boolOf("CoverAim"));
    EXPECT_TRUE(cam->IsAimed);
    EXPECT_FALSE(cam->IsCrouched);
    step(20); // 0.28 s
    EXPECT_FALSE(pc->isAimingTransitionInCover);
    EXPECT_TRUE(pc->processCharRotation);
    EXPECT_TRUE(pc->IsAimedInCover) << "held while the button is";

    // Turn away while aiming, then let go.
    for (std::uint64_t f = 0; f < 5; ++f)
        script().mouse(f, {36, 0});
    hold(Key::D);
    step(30);
    release(Key::D);
    script().pointerButton(0, 1, false);
    step();
    EXPECT_FALSE(pc->IsAimedInCover);
    EXPECT_TRUE(pc->IsCrouched);
    step(20);
    EXPECT_NEAR(math::distance(soldier->transform().position(), place), 0, 0.05f);
    EXPECT_NEAR(soldier->transform().forward().z, 1, 1e-3f) << "facing the wall again";
    EXPECT_FALSE(pc->processCharRotation);
    EXPECT_TRUE(pc->IsInCover);

    // Standing behind the middle of a tall wall there is nothing to lean out of.
    takeCover(10);
    ASSERT_TRUE(stepUntil([&] { return tag0Is("Cover"); }, 120));
    script().pointerButton(0, 1, true);
    step(5);
    EXPECT_FALSE(pc->IsAimedInCover);
    EXPECT_FALSE(cam->IsAimed);
}

// Walking into the crate pushes it: the soldier faces it, puts the weapon away and its hands on it,
// and the crate moves; stopping lets go and the body turns freely again.
TEST_F(PlayerControllerTest, WalkingIntoACratePushesItAndStoppingLetsGo) {
    open({20, 0, -33});
    settle();
    Transform& crate = world.find("CrateBody")->transform();
    const float crateZ = crate.position().z;
    hold(Key::W);
    ASSERT_TRUE(stepUntil([&] { return pc->IsPushing; }, 240));
    EXPECT_TRUE(pc->wasPushing);
    ASSERT_TRUE(pc->pushObject);
    EXPECT_EQ(&pc->pushObject->object(), world.find("Face"));
    EXPECT_FALSE(pc->processCharRotation);
    step(2);
    EXPECT_TRUE(anim->boolOf("Push"));
    EXPECT_EQ(anim->intOf("Weapon"), 0);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Push"); }, 60)) << state0();
    step(120);
    EXPECT_TRUE(pc->IsPushing);
    EXPECT_GT(crate.position().z, crateZ + 0.3f) << "the crate moved ahead";

    release(Key::W);
    ASSERT_TRUE(stepUntil([&] { return !pc->IsPushing; }, 120));
    EXPECT_FALSE(pc->pushObject);
    EXPECT_TRUE(pc->processCharRotation);
    EXPECT_TRUE(stepUntil([&] { return tag0Is("Locomotion"); }, 60)) << state0();
}

// A push object must leave the moving body to its parent; one that carries its own says so.
TEST_F(PlayerControllerTest, APushObjectCarryingItsOwnBodyIsReportedOnce) {
    load(R"([{"name": "Box", "components": [{"type": "RigidBody"}, {"type": "BoxCollider"},
             {"type": "VESK_PushObject"}]}])");
    step(3);
    int reports = 0;
    for (const std::string& line : Log::lastTexts(50))
        reports += line.find("You should not use rigidbody component to this object.") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

} // namespace
} // namespace ip
