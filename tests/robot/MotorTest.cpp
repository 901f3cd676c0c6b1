// The robot's movement component: driving and turning from the movement keys, landing on the
// ground, jumping only from the ground, and the jet pack, all through the physics service.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "robot/Robot.h"
#include "robot/RobotMotor.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// What the robot's collision hook hears, as "<object> <tag>".
class ContactLog : public Behaviour {
    IP_COMPONENT(ContactLog)
public:
    std::vector<std::string> hits;
    void onCollisionEnter(Collision& c) override {
        hits.push_back(c.object()->name() + " " + c.object()->tag());
    }
};
void ContactLog::describe(Fields<ContactLog>&) {}

constexpr float kFixed = 0.02f; // one physics step a frame

class MotorTest : public test::WorldFixture {
protected:
    MotorTest() {
        Registry::instance().add<ContactLog>();
        Registry::instance().resetClassState();
    }

    // A "ground" box with its top at y = 0 and the robot, a capsule 2 high, with its feet `height`
    // above it, facing `yaw` degrees. `motor` adds fields to the motor, `robot` components to the robot.
    void level(const std::string& motor = "", float height = 0, float yaw = 0, const std::string& robot = "",
               const std::string& extra = "") {
        load(R"([{"name": "Ground", "tag": "ground", "transform": {"position": [0, -0.5, 0]},
                  "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
                 {"name": "J3", "tag": "J3", "transform": {"position": [0, )" +
             std::to_string(1 + height) + R"(, 0], "euler": [0, )" + std::to_string(yaw) + R"(, 0]},
                  "components": [{"type": "RigidBody"}, {"type": "CapsuleCollider", "radius": 0.5, "height": 2},
                                 {"type": "RobotMotor")" +
             motor + R"(}, {"type": "ContactLog"})" + robot + "]}" + extra + "]");
        robot_ = world.find("J3");
        motor_ = robot_->getComponent<RobotMotor>();
    }
    // Lets the robot come to rest on the ground.
    void settle() {
        step(30, kFixed);
        ASSERT_NEAR(robot_->transform().position().y, 1, 0.05);
        ASSERT_TRUE(motor_->isGrounded());
    }
    std::uint64_t now() { return world.time().frameCount(); }
    // Holds `key` for `frames` frames, then lets go.
    void hold(Key key, int frames, float dt = kFixed) {
        script().key(now(), key, true).key(now() + static_cast<std::uint64_t>(frames), key, false);
        step(frames + 1, dt);
    }
    // The highest the robot's feet rise above the ground over `frames` frames.
    float peak(int frames, float dt = kFixed) {
        float top = 0;
        for (int i = 0; i < frames; ++i) {
            step(1, dt);
            top = std::max(top, robot_->transform().position().y - 1);
        }
        return top;
    }
    float yaw() const {
        Vec3 f = robot_->transform().forward();
        return std::atan2(f.x, f.z) * math::kRadToDeg;
    }
    Vec3 position() const { return robot_->transform().position(); }

    SceneObject* robot_ = nullptr;
    RobotMotor* motor_ = nullptr;
};

TEST_F(MotorTest, TheRobotFallsOntoTheGroundLandsAndTheRobotHearsIt) {
    level("", 2, 0, R"(, {"type": "J3", "airborne": true})");
    auto& log = *robot_->getComponent<ContactLog>();
    auto& j3 = *robot_->getComponent<J3>();
    step(1, kFixed);
    EXPECT_FALSE(motor_->isGrounded());
    ASSERT_TRUE(stepUntil(
        [&] {
            // The motor leaves `airborne` to the robot, which clears it on the ground contact.
            if (log.hits.empty()) {
                EXPECT_TRUE(j3.airborne);
            }
            return !log.hits.empty();
        },
        100, kFixed));
    EXPECT_THAT(log.hits, ElementsAre("Ground ground"));
    EXPECT_FALSE(j3.airborne);
    step(20, kFixed);
    EXPECT_NEAR(position().y, 1, 0.05) << "it stands on the ground, not in it";
    EXPECT_TRUE(motor_->isGrounded());
    EXPECT_EQ(log.hits.size(), 1u) << "it stays in contact";
    EXPECT_LT(math::angleBetween(robot_->transform().up(), math::kUp), 0.1f);
}

struct DriveCase {
    const char* name;
    Key key;
    float startYaw;
    Vec3 moved;      // over half a second
    float turnedYaw; // where it faces afterwards
};

void PrintTo(const DriveCase& c, std::ostream* os) {
    *os << c.name;
}

class Drive : public MotorTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(Drive, TheMovementKeysDriveAlongTheFacingAndTurn) {
    const DriveCase& c = GetParam();
    level("", 0, c.startYaw);
    settle();
    const Vec3 start = position();
    hold(c.key, 25); // half a second
    step(2, kFixed); // and it stops when the key is let go
    const Vec3 moved = position() - start;
    EXPECT_NEAR(moved.x, c.moved.x, 0.2f);
    EXPECT_NEAR(moved.z, c.moved.z, 0.2f);
    EXPECT_NEAR(moved.y, 0, 0.05f) << "it stays on the ground";
    EXPECT_NEAR(math::deltaAngle(yaw(), c.turnedYaw), 0, 1.0f) << yaw();
    EXPECT_LT(math::angleBetween(robot_->transform().up(), math::kUp), 0.1f) << "turning keeps it upright";
    const Vec3 v = robot_->getComponent<RigidBody>()->velocity();
    EXPECT_LT(std::hypot(v.x, v.z), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Keys, Drive,
                         ::testing::Values(DriveCase{"W forward", Key::W, 0, {0, 0, 3}, 0},
                                           DriveCase{"S back", Key::S, 0, {0, 0, -3}, 0},
                                           DriveCase{"W facing right", Key::W, 90, {3, 0, 0}, 90},
                                           DriveCase{
                                               "W facing back left", Key::W, 225, {-2.121f, 0, -2.121f}, 225},
                                           DriveCase{"D turns right on the spot", Key::D, 0, {0, 0, 0}, 60},
                                           DriveCase{"A turns left on the spot", Key::A, 0, {0, 0, 0}, -60}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(MotorTest, SpeedsAndTurnRateAreLevelData) {
    level(R"(, "moveSpeed": 2, "turnSpeed": 30)");
    settle();
    hold(Key::W, 25);
    EXPECT_NEAR(position().z, 1, 0.1f);
    hold(Key::D, 50);
    EXPECT_NEAR(yaw(), 30, 1.0f);
}

TEST_F(MotorTest, AWallStopsItBecauseItMovesAsABody) {
    level("", 0, 0, "",
          R"(, {"name": "Wall", "transform": {"position": [0, 2, 3]},
                "components": [{"type": "BoxCollider", "size": [20, 4, 1]}]})");
    settle();
    hold(Key::W, 100); // two seconds: 12 units of drive, with the wall 2 units ahead
    EXPECT_GT(position().z, 1.5f);
    EXPECT_LT(position().z, 2.05f) << "the robot's front stays at the wall's face (z = 2.5)";
    EXPECT_THAT(robot_->getComponent<ContactLog>()->hits, ::testing::Contains("Wall Untagged"));
}

struct JumpCase {
    const char* name;
    float dt;
    int phase; // frames waited before Space goes down, to land the press on frames with and without a step
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << c.name;
}

class Jump : public MotorTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(Jump, SpaceJumpsFromTheGroundButNotInTheAir) {
    const JumpCase& c = GetParam();
    const int second = static_cast<int>(std::lround(1.0f / c.dt));
    level();
    settle();
    step(c.phase, c.dt);
    hold(Key::Space, 1, c.dt);
    // Starting up at 6 units per second against gravity, the feet rise about 1.83.
    const float firstPeak = peak(second / 5, c.dt);
    EXPECT_GT(position().y - 1, 0.5f) << "it left the ground";
    EXPECT_FALSE(motor_->isGrounded());

    // Another press while still rising must not add a second jump.
    hold(Key::Space, 1, c.dt);
    const float top = std::max(firstPeak, peak(second * 2, c.dt));
    EXPECT_GT(top, 1.6f);
    EXPECT_LT(top, 2.0f);
    EXPECT_NEAR(position().y, 1, 0.05f) << "back on the ground";
    EXPECT_TRUE(motor_->isGrounded());
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, Jump,
                         ::testing::Values(JumpCase{"fixed", kFixed, 0}, JumpCase{"fast_even", 0.01f, 0},
                                           JumpCase{"fast_odd", 0.01f, 1}, JumpCase{"slow", 0.05f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotorTest, APressWhileFallingDoesNotJump) {
    level("", 3);
    step(5, kFixed);
    hold(Key::Space, 1);
    float fastestUp = -1;
    for (int i = 0; i < 60; ++i) {
        step(1, kFixed);
        fastestUp = std::max(fastestUp, robot_->getComponent<RigidBody>()->velocity().y);
    }
    EXPECT_LT(fastestUp, 1) << "a jump would start at 6 up";
    EXPECT_NEAR(position().y, 1, 0.05f);
}

TEST_F(MotorTest, TheJetPackLiftsOnlyWhenEnabledAndOnlyInTheAir) {
    struct Case {
        const char* name;
        std::string motor;
        int holdFrames;
        float lowest, highest; // of the peak
    };
    const Case cases[] = {
        {"no jet pack: holding Space is one jump", "", 50, 1.6f, 2.0f},
        {"jet pack, tapped: one jump", R"(, "jetPack": true)", 1, 1.6f, 2.0f},
        // 6 up and 15 - 9.81 more each second while held: about 8.6 up after the second, 16 at the top.
        {"jet pack, held: it climbs", R"(, "jetPack": true, "jetCeiling": 100)", 50, 12, 20},
        // Held for five seconds it would be 80 up; the thrust fades below the ceiling and it hovers.
        {"jet pack, held long: it stays under its ceiling", R"(, "jetPack": true)", 300, 6, 9},
        {"a ceiling from level data", R"(, "jetPack": true, "jetCeiling": 4, "jetFade": 1)", 300, 3, 5},
        {"jet pack on the ground does not fire", R"(, "jetPack": true, "jumpSpeed": 0)", 50, 0, 0.05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.clear();
        level(c.motor);
        settle();
        script()
            .key(now(), Key::Space, true)
            .key(now() + static_cast<std::uint64_t>(c.holdFrames), Key::Space, false);
        const float top = peak(c.holdFrames + 150);
        EXPECT_GE(top, c.lowest);
        EXPECT_LE(top, c.highest);
    }
}

TEST_F(MotorTest, WithoutADynamicBodyItSaysSoOnceAndMovesNothing) {
    for (const char* body : {"", R"({"type": "RigidBody", "isKinematic": true}, )"}) {
        SCOPED_TRACE(body);
        world.clear();
        Log::clear();
        load(std::string(R"([{"name": "J3", "components": [)") + body + R"({"type": "RobotMotor"}]}])");
        script().key(now(), Key::W, true).key(now() + 2, Key::Space, true);
        step(10, kFixed);
        EXPECT_EQ(world.find("J3")->transform().position(), Vec3(0));
        int errors = 0;
        for (const LogLine& l : Log::lines())
            errors += l.level == LogLevel::Error;
        EXPECT_EQ(errors, 1);
        EXPECT_TRUE(Log::contains("RobotMotor on /J3: needs a non-kinematic RigidBody"));
        script().key(now(), Key::W, false).key(now(), Key::Space, false);
        step();
    }
}

} // namespace
