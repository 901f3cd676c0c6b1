// The animator: transitions (conditions, exit time, cross-fades, interruptions, any-state), layers
// and masks, parameters (damped floats, triggers, unknown names), root motion on a body and on a
// transform, the IK pass, bad level data, dumps, and the shipped clips against the composer.
#include "support/RunProgram.h"
#include "support/WorldFixture.h"

// This program replaces operator new and delete (to count allocations, below) with malloc and free;
// the compiler cannot see that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include "Composer.h"
#include "app/Report.h"
#include "engine/anim/AnimationService.h"
#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Fields.h"

#include <glm/gtc/quaternion.hpp>
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <regex>
#include <sstream>
#include <stb_image.h>

using namespace ip;
using ::testing::HasSubstr;

namespace {

// A small rig: hips, spine, chest, neck, head and a right arm.
constexpr const char* kRig =
    R"([{"name": "Char", "components": [{"type": "Animator", "controller": "controllers/test"}],
  "children": [{"name": "Hips", "transform": {"position": [0, 1, 0]}, "children": [
    {"name": "HipsShape"},
    {"name": "Spine", "transform": {"position": [0, 0.2, 0]}, "children": [
      {"name": "Chest", "transform": {"position": [0, 0.2, 0]}, "children": [
        {"name": "Neck", "transform": {"position": [0, 0.2, 0]}, "children": [
          {"name": "Head", "transform": {"position": [0, 0.1, 0]}}]},
        {"name": "RightUpperArm", "transform": {"position": [0.2, 0.1, 0]}, "children": [
          {"name": "RightForearm", "transform": {"position": [0, -0.3, 0]}, "children": [
            {"name": "RightHand", "transform": {"position": [0, -0.3, 0]}}]}]}]}]}]}]}])";

// Writes the clip as a single line and leaves "root" out when it is empty. The numbers come out
// with six decimals (1 becomes 1.000000), and the columns expected by the bad-data test count on
// that: the first bone's name starts at column 46.
std::string clip(float length, bool loop, const std::string& bones, const std::string& root = "") {
    return "{\"length\": " + std::to_string(length) + ", \"loop\": " + (loop ? "true" : "false") +
           (root.empty() ? "" : ", \"root\": " + root) + ", \"bones\": {" + bones + "}}";
}
// A single key holds the spine still at x degrees, so reading the spine's angle tells which clip
// is playing, or how far a fade between two has come.
std::string spineAt(float x) {
    return "\"Spine\": {\"rotation\": [{\"time\": 0, \"euler\": [" + std::to_string(x) + ", 0, 0]}]}";
}

// Each part serves a test: "Jump" and "Again" reach Once without and with "toSelf",
// "interruption": "target" lets B's own transition cut into the fade from A, and Mode starts at 2
// so that B stays until a test sets 3. The leading comment line also makes the loader prove that
// it accepts one.
constexpr const char* kController = R"(// test controller
{
  "parameters": [
    {"name": "Speed", "type": "float"}, {"name": "Go", "type": "bool"}, {"name": "Jump", "type": "trigger"},
    {"name": "Again", "type": "trigger"}, {"name": "Mode", "type": "int", "default": 2}],
  "layers": [
    {"name": "Base", "ikPass": true, "states": [
        {"name": "A", "tag": "TagA", "motion": {"clip": "clips/a"}},
        {"name": "B", "tag": "TagB", "motion": {"clip": "clips/b"}},
        {"name": "Once", "tag": "Once", "motion": {"clip": "clips/once"}},
        {"name": "Blend", "tag": "Blend", "motion": {"blend1d": "Speed", "children": [
            {"clip": "clips/a", "threshold": 0}, {"clip": "clips/b", "threshold": 1}]}}],
     "transitions": [
        {"from": "any", "to": "Once", "conditions": [{"parameter": "Jump", "test": "trigger"}]},
        {"from": "any", "to": "Once", "toSelf": true, "conditions": [{"parameter": "Again"}]},
        {"from": "A", "to": "B", "duration": 0.5, "interruption": "target", "conditions": [{"parameter": "Go", "test": "true"}]},
        {"from": "B", "to": "Blend", "duration": 0.5, "conditions": [{"parameter": "Mode", "test": "equals", "value": 3}]},
        {"from": "Once", "to": "A", "exitTime": 1.5, "duration": 0}]},
    {"name": "Upper", "mask": ["Neck"], "states": [{"name": "C", "tag": "TagC", "motion": {"clip": "clips/c"}}]},
    {"name": "Third", "states": [{"name": "X", "tag": "TagX", "motion": {"clip": "clips/empty"}}]}]
})";

class AnimatorTest : public test::WorldFixture {
protected:
    // The content is written before a rig is loaded, so a test can replace a clip here by writing
    // the same path again ahead of loadRig.
    AnimatorTest() {
        world.scenes().templates().setContentDir(content.path());
        content.write("clips/a.json", clip(1, true, spineAt(10)));
        content.write("clips/b.json", clip(1, true, spineAt(50)));
        // Sweeps the spine from 0 to 90 degrees in one second without looping, so its angle also
        // shows the time within the clip.
        content.write("clips/once.json", clip(1, false,
                                              R"("Spine": {"rotation": [{"time": 0, "euler": [0, 0, 0]},
                                                                         {"time": 1, "euler": [90, 0, 0]}]})"));
        // Turns the head and tries the spine too; the upper layer's mask keeps it off the spine.
        content.write(
            "clips/c.json",
            clip(1, true,
                 "\"Head\": {\"rotation\": [{\"time\": 0, \"euler\": [0, 30, 0]}]}, " + spineAt(80)));
        // Moves no bone: the third layer has a state and a tag to report, yet cannot disturb the
        // pose of the other two.
        content.write("clips/empty.json", clip(1, true, ""));
        content.write("controllers/test.json", kController);
    }
    // A failed ASSERT returns from this helper only, not from the test that called it. The bone
    // pointers are good for as long as their objects live.
    void loadRig() {
        load(kRig);
        animator = world.find("Char")->getComponent<Animator>();
        ASSERT_NE(animator, nullptr);
        spine = animator->bone("Spine");
        head = animator->bone("Head");
    }
    // The local angle, in degrees, so turning the character or the hips does not change it.
    float spineX() const { return glm::degrees(glm::eulerAngles(spine->localRotation()).x); }

    test::ContentDir content;
    Animator* animator = nullptr;
    Transform* spine = nullptr;
    Transform* head = nullptr;
};

TEST_F(AnimatorTest, AConditionStartsACrossFadeWhoseWeightRunsFromSourceToTarget) {
    loadRig();
    step();
    EXPECT_NEAR(spineX(), 10, 1e-3);
    animator->setBool("Go", true);
    // The frame that takes the transition leaves its weight at 0; the fade moves on from the next
    // frame.
    step();
    ASSERT_TRUE(animator->isInTransition(0));
    EXPECT_NEAR(spineX(), 10, 1e-3) << "the fade starts on the source pose";
    // Tags of every layer while the base layer fades.
    EXPECT_EQ(animator->currentStateTag(0), Animator::hashOf("TagA"));
    EXPECT_EQ(animator->nextStateTag(0), Animator::hashOf("TagB"));
    EXPECT_EQ(animator->currentStateTag(1), Animator::hashOf("TagC"));
    EXPECT_FALSE(animator->isInTransition(1));
    EXPECT_EQ(animator->currentStateTag(2), Animator::hashOf("TagX"));
    EXPECT_EQ(animator->currentStateName(0), Animator::hashOf("A"));
    step(15); // 0.25 s of 0.5
    EXPECT_NEAR(animator->transitionProgress(0), 0.5f, 1e-3);
    EXPECT_NEAR(spineX(), 30, 0.05) << "half way between 10 and 50";
    // 30 frames after the start the half second is over, and B becomes the current state instead
    // of the next one.
    step(15);
    EXPECT_FALSE(animator->isInTransition(0));
    EXPECT_EQ(animator->currentStateTag(0), Animator::hashOf("TagB"));
    EXPECT_NEAR(spineX(), 50, 1e-3);
}

TEST_F(AnimatorTest, ALoopingStateCountsPassesAndAOneShotHoldsItsEndUntilItsExitTime) {
    loadRig();
    // 150 frames of 1/60 s make 2.5 s, two and a half passes of the one-second clip.
    step(150);
    EXPECT_NEAR(animator->currentStateTime(0), 2.5f, 1e-3) << "normalized time goes on above 1 in a loop";
    animator->raiseTrigger("Jump");
    // The transition into Once gives no duration, so the state changes within this one frame and
    // starts at time 0.
    step();
    EXPECT_EQ(animator->currentStateTag(0), Animator::hashOf("Once"));
    EXPECT_FALSE(animator->boolOf("Jump")) << "the transition consumed its trigger";
    step(60);
    EXPECT_NEAR(animator->currentStateTime(0), 1.0f, 1e-3);
    step(15);
    EXPECT_NEAR(spineX(), 90, 0.01) << "past its end the clip holds its last pose";
    EXPECT_GT(animator->currentStateTime(0), 1.2f);
    EXPECT_EQ(animator->currentStateTag(0), Animator::hashOf("Once"));
    // 60 + 15 + 16 frames make 91, just past the 90 that exit time 1.5 needs; the extra one leaves
    // room for rounding.
    step(16);
    EXPECT_EQ(animator->currentStateTag(0), Animator::hashOf("TagA")) << "exit time 1.5 reached";
}

// Runs the two any-state transitions into Once against each other: the one without "toSelf" must
// leave a running Once alone, the other must restart it.
TEST_F(AnimatorTest, AnyStateTransitionsRestartTheirTargetOnlyWhenAllowed) {
    loadRig();
    animator->raiseTrigger("Jump");
    step(30);
    const float t = animator->currentStateTime(0);
    animator->raiseTrigger("Jump");
    step();
    EXPECT_GT(animator->currentStateTime(0), t) << "without \"toSelf\" the state runs on";
    EXPECT_TRUE(animator->boolOf("Jump")) << "an unused trigger stays raised";
    // The unused Jump is still raised; with it gone, the restart can come only from Again.
    animator->clearTrigger("Jump");
    animator->raiseTrigger("Again");
    step();
    EXPECT_NEAR(animator->currentStateTime(0), 0, 1e-6) << "\"toSelf\" restarts it";
    EXPECT_FALSE(animator->boolOf("Again"));
}

TEST_F(AnimatorTest, AnInterruptionFadesFromThePoseAsItStands) {
    loadRig();
    animator->setBool("Go", true);
    step(16); // a quarter of the way from 10 to 50
    // The first of the 16 frames starts the fade, so 15 of its 30 have run and the spine stands
    // near 30.
    const float before = spineX();
    animator->setInt("Mode", 3); // B's transition may interrupt the fade into B
    step();
    EXPECT_TRUE(animator->isInTransition(0));
    EXPECT_EQ(animator->nextStateTag(0), Animator::hashOf("Blend"));
    // With Speed at 0 the blend shows clip a, at 10 degrees. A new fade that started from 10 or
    // from 50, not from the present pose, would jump by about 20, far more than the 1.5 allowed.
    EXPECT_NEAR(spineX(), before, 1.5) << "no pop";
}

// Clip c asks for 80 degrees on the spine as well, so a spine at 10 shows that the mask shut it
// out and not that the clip was silent.
TEST_F(AnimatorTest, AMaskedLayerLeavesOtherBonesToTheBaseLayer) {
    loadRig();
    step();
    EXPECT_NEAR(glm::degrees(glm::eulerAngles(head->localRotation()).y), 30, 1e-3);
    EXPECT_NEAR(spineX(), 10, 1e-3) << "the spine is not in the upper layer's mask";
    // The base layer leaves the head unturned, so half the weight gives half of the 30 degrees.
    animator->setLayerWeight(1, 0.5f);
    step();
    EXPECT_NEAR(glm::degrees(glm::eulerAngles(head->localRotation()).y), 15, 1e-2);
}

// A running rig keeps its bones' addresses between frames; a bone destroyed meanwhile drops out,
// and the record it leaves is soon another object's, which the rig must never pose.
TEST_F(AnimatorTest, ADestroyedBoneDropsOutAndItsRecordsNextTenantIsLeftAlone) {
    loadRig();
    step();
    ASSERT_NEAR(glm::degrees(glm::eulerAngles(head->localRotation()).y), 30, 1e-3);
    // Kept as a number because the pointer must not be used once the head is gone; it serves only
    // to recognise the address later.
    const auto headRecord = reinterpret_cast<std::uintptr_t>(head);
    world.destroy(head->object());
    step(); // destroyed at the end of this frame
    std::vector<Transform*> tenants;
    bool reused = false;
    // Several objects are made because it is not certain which of them gets the freed record; the
    // ASSERT below stops the test if none does, as it would then prove nothing.
    for (int i = 0; i < 4; ++i) {
        Transform& t = make("Tenant" + std::to_string(i)).transform();
        // 5 degrees differs from the 30 that clip c writes to the head, so a pose written to the
        // old address would show.
        t.setLocalRotation(math::fromEuler(Vec3(0, 5, 0)));
        reused |= reinterpret_cast<std::uintptr_t>(&t) == headRecord;
        tenants.push_back(&t);
    }
    ASSERT_TRUE(reused) << "the head's record went to a new object";
    animator->setBool("Go", true);
    // Long enough for the whole fade, one frame to start and 30 to run, so both the old and the
    // new clip pose the rig without its head.
    step(40);
    EXPECT_EQ(animator->bone("Head"), nullptr);
    for (Transform* t : tenants)
        EXPECT_NEAR(glm::degrees(glm::eulerAngles(t->localRotation()).y), 5, 1e-4) << t->object().name();
    EXPECT_NEAR(spineX(), 50, 1e-3) << "the other bones go on";
}

// Characters built alike share the tables that map clip tracks and masks to bones; one whose bones
// come in another order (the arm before the neck) must get its own and pose the same.
TEST_F(AnimatorTest, CharactersWithOtherBoneOrdersPoseAlikeOnOneController) {
    // Only the name changes, so this one matches the first character bone for bone.
    const std::string twin = std::string(kRig).replace(std::string(kRig).find("\"Char\""), 6, "\"Twin\"");
    std::string reordered = std::string(kRig).replace(std::string(kRig).find("\"Char\""), 6, "\"Swap\"");
    // Must match the text in kRig character for character, blanks and line break included; the
    // ASSERT below catches the two drifting apart.
    const std::string neck = R"({"name": "Neck", "transform": {"position": [0, 0.2, 0]}, "children": [
          {"name": "Head", "transform": {"position": [0, 0.1, 0]}}]},
        )";
    const std::size_t at = reordered.find(neck);
    ASSERT_NE(at, std::string::npos);
    reordered.erase(at, neck.size());
    const std::string armEnd = R"({"name": "RightHand", "transform": {"position": [0, -0.3, 0]}}]}]})";
    // The neck goes in again behind the arm. Cutting at its last brace drops the comma that
    // followed it in the old place, and a new one goes in front.
    reordered.insert(reordered.find(armEnd) + armEnd.size(), ",\n" + neck.substr(0, neck.rfind('}') + 1));
    // One scene of the three: each text is a one-object array.
    const auto object = [](const std::string& scene) { return scene.substr(1, scene.size() - 2); };
    load("[" + object(kRig) + ", " + object(twin) + ", " + object(reordered) + "]");
    // The second frame checks that whatever the first one set up for the three characters still
    // fits them.
    for (int frame = 0; frame < 2; ++frame) {
        step();
        for (const char* name : {"Char", "Twin", "Swap"}) {
            SCOPED_TRACE(name);
            SceneObject* o = world.find(name);
            ASSERT_NE(o, nullptr);
            const Animator* a = o->getComponent<Animator>();
            ASSERT_NE(a, nullptr);
            EXPECT_NEAR(glm::degrees(glm::eulerAngles(a->bone("Head")->localRotation()).y), 30, 1e-3);
            EXPECT_NEAR(glm::degrees(glm::eulerAngles(a->bone("Spine")->localRotation()).x), 10, 1e-3)
                << "the upper layer's mask keeps it off the spine";
            // No clip here moves the forearm, so an angle other than 0 means a track landed on the
            // wrong bone.
            EXPECT_NEAR(glm::degrees(glm::eulerAngles(a->bone("RightForearm")->localRotation()).x), 0, 1e-3);
        }
    }
}

// Covers the parameter interface: the shape of the damping curve, a default value, and wrong
// calls, which must change nothing.
TEST_F(AnimatorTest, DampedFloatsFollowCriticallyAndParametersAnswerByNameAndHash) {
    loadRig();
    const float dt = 1.0f / 60;
    float previous = 0, at03 = 0;
    for (int i = 1; i <= 90; ++i) {
        animator->setFloat("Speed", 1, 0.3f, dt);
        const float v = animator->floatOf(Animator::hashOf("Speed"));
        EXPECT_GE(v, previous) << "rises without overshoot";
        EXPECT_LE(v, 1.0f);
        previous = v;
        // 18 frames of 1/60 s are 0.3 s, exactly the damping time.
        if (i == 18) at03 = v;
    }
    // Critical damping at rate 2 / 0.3 gives 1 - (1 + 2) * e^-2 after one damping time, about
    // 0.594. By frame 90, five damping times in, less than a thousandth is left.
    EXPECT_NEAR(at03, 1 - 3 * std::exp(-2.0f), 0.03) << "one damping time in";
    EXPECT_NEAR(previous, 1, 0.01);
    EXPECT_EQ(animator->intOf("Mode"), 2) << "the default";

    // Four wrong calls but three mistakes: the unknown name twice, a bool written to a float, and
    // a value that is not a number. The log is cleared first so that older lines do not count.
    Log::clear();
    animator->setFloat("Nope", 3);
    animator->setFloat("Nope", 4);
    animator->setBool("Speed", true); // the wrong kind
    animator->setFloat("Speed", std::nanf(""));
    EXPECT_EQ(animator->floatOf("Speed"), previous);
    int lines = 0;
    for (const auto& l : Log::lines())
        lines += l.text.find("Animator on /Char") != std::string::npos;
    EXPECT_EQ(lines, 3) << "each mistake logged once";
}

TEST_F(AnimatorTest, APausedGameOrADisabledAnimatorHoldsThePose) {
    loadRig();
    // Once is used because its spine moves the whole time; clip a holds one angle and would look
    // frozen even if time ran on.
    animator->raiseTrigger("Jump");
    step(10);
    const float t = animator->currentStateTime(0), x = spineX();
    world.time().setTimeScale(0);
    step(10);
    EXPECT_EQ(animator->currentStateTime(0), t);
    // Back to normal speed before the animator is disabled, so the second half tests the disabling
    // alone.
    world.time().setTimeScale(1);
    animator->setEnabled(false);
    step(10);
    EXPECT_EQ(animator->currentStateTime(0), t);
    EXPECT_EQ(spineX(), x);
}

TEST_F(AnimatorTest, DumpsShowParametersAndEachLayersState) {
    loadRig();
    animator->setBool("Go", true);
    // Three frames into a fade of 30, so the dump is taken while the base layer has both a current
    // and a next state.
    step(3);
    const Json dump = app::worldDump(world);
    Json fields;
    for (const auto& o : dump["objects"])
        if (o["path"] == "/Char")
            for (const auto& c : o["components"])
                if (c["type"] == "Animator") fields = c["fields"];
    // The search leaves fields null when no Animator is found on /Char, and this stops the test
    // before the lookups below.
    ASSERT_TRUE(fields.is_object());
    EXPECT_EQ(fields["parameters"]["Go"], true);
    EXPECT_EQ(fields["parameters"]["Mode"], 2);
    EXPECT_EQ(fields["layers"][0]["state"], "A");
    EXPECT_EQ(fields["layers"][0]["tag"], "TagA");
    EXPECT_EQ(fields["layers"][0]["inTransition"], true);
    EXPECT_EQ(fields["layers"][0]["nextState"], "B");
    EXPECT_EQ(fields["layers"][2]["tag"], "TagX");
    EXPECT_GT(fields["layers"][1]["normalizedTime"].get<float>(), 0);
}

// Bad data: one line naming the file, line and column; nothing is left behind.
TEST_F(AnimatorTest, BadClipsAndControllersStopTheLoadWithOneLine) {
    // Each case overwrites one file of a working set with text; message must then occur in the
    // error of the load.
    struct Case {
        const char* what;
        std::string file, text, message;
    };
    const std::string states = R"("states": [{"name": "A", "motion": {"clip": "clips/a"}}])";
    // The columns in the messages are counted from these texts, so changing a blank or an indent
    // moves them. A bad member is placed at its key and a bad list entry at its own start: "to" in
    // the unknown state case begins at column 102, "Wing" at column 23.
    const Case cases[] = {
        {"unknown bone", "clips/a.json",
         clip(1, true, "\"Tail\": {\"rotation\": [{\"time\": 0, \"euler\": [0, 0, 0]}]}"),
         "clips/a.json:1:46: clip \"clips/a\" moves bone \"Tail\", which /Char does not have"},
        {"key not a number", "clips/a.json",
         clip(1, true, "\"Spine\": {\"rotation\": [{\"time\": 0, \"euler\": [0, \"x\", 0]}]}"),
         "controllers/test.json:1:50: clips/a.json:1:94: expected a number"},
        {"unknown parameter", "controllers/test.json",
         R"({"layers": [{"states": [{"name": "A", "motion": {"clip": "clips/a"}}],
           "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "Fly", "test": "true"}]}]}]})",
         "controllers/test.json:2:69: condition on unknown parameter \"Fly\""},
        {"no motion", "controllers/test.json", R"({"layers": [{"states": [{"name": "A"}]}]})",
         "controllers/test.json:1:25: state \"A\" has no \"motion\""},
        {"unknown state", "controllers/test.json",
         "{\"layers\": [{" + states + R"(, "transitions": [{"from": "A", "to": "Run", "exitTime": 1}]}]})",
         "controllers/test.json:1:102: layer \"Layer 0\" has no state \"Run\""},
        {"blend tree without children", "controllers/test.json",
         R"({"parameters": [{"name": "S", "type": "float"}],
           "layers": [{"states": [{"name": "A", "motion": {"blend1d": "S", "children": []}}]}]})",
         "controllers/test.json:2:76: a blend tree needs a list of children"},
        {"thresholds out of order", "controllers/test.json",
         R"({"parameters": [{"name": "S", "type": "float"}],
           "layers": [{"states": [{"name": "A", "motion": {"blend1d": "S", "children": [
             {"clip": "clips/a", "threshold": 1}, {"clip": "clips/b", "threshold": 0.5}]}}]}]})",
         "controllers/test.json:3:71: thresholds must rise from child to child"},
        {"unknown mask bone", "controllers/test.json",
         "{\"layers\": [{\"mask\": [\"Wing\"], " + states + "}]}",
         "controllers/test.json:1:23: the mask of layer \"Layer 0\" names bone \"Wing\", which /Char does "
         "not have"},
    };
    for (const Case& c : cases) {
        // Every case gets a directory of its own with good files, so a bad file from one case
        // cannot cause the error of the next.
        test::ContentDir dir;
        world.scenes().templates().setContentDir(dir.path());
        dir.write("clips/a.json", clip(1, true, spineAt(10)));
        dir.write("clips/b.json", clip(1, true, spineAt(50)));
        dir.write("controllers/test.json", R"({"layers": [{)" + states + "}]}");
        // Written last, so that it replaces the good version of the same path.
        dir.write(c.file, c.text);
        const std::string error = loadError(kRig);
        // Column 55 of kRig is the "controller" key of its Animator: the error first says where
        // the scene asked for the controller, then what is wrong with it.
        EXPECT_THAT(error, HasSubstr("test.json:1:55: /Char: ")) << c.what;
        EXPECT_THAT(error, HasSubstr(c.message)) << c.what;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        EXPECT_TRUE(world.allObjects().empty()) << c.what << ": nothing half-loaded";
    }
}

// Root motion: a walk whose root travels 1.4 units a second.
class RootMotionTest : public AnimatorTest, public ::testing::WithParamInterface<float> {
protected:
    // The keys lie 0.7 apart for each half second, so the speed is even and distance can be
    // checked from any starting point in the loop.
    RootMotionTest() {
        content.write("clips/walk.json",
                      clip(1, true, spineAt(0),
                           R"([{"time": 0, "position": [0, 0, 0]}, {"time": 0.5, "position": [0, 0, 0.7]},
                               {"time": 1, "position": [0, 0, 1.4]}])"));
        content.write("controllers/walk.json",
                      R"({"layers": [{"states": [{"name": "Walk", "motion": {"clip": "clips/walk"}}]}]})");
    }
    // The rig on a capsule body standing on a ground box; `dropFrom` lifts it into the air.
    void loadBody(float dropFrom) {
        // The rig loads with the usual test controller and is then switched to the walk, so the
        // shared scene text needs no second version.
        loadRig();
        std::string error;
        ASSERT_TRUE(animator->setController("controllers/walk", error)) << error;
        animator->applyRootMotion = true;
        SceneObject& c = animator->object();
        c.transform().setPosition({0, dropFrom, 0});
        auto& capsule = c.addComponent<CapsuleCollider>();
        capsule.setHeight(1.8f);
        capsule.setRadius(0.3f);
        // Half of the height of 1.8, which puts the bottom of the capsule at the character's
        // origin, between its feet.
        capsule.setCenter({0, 0.9f, 0});
        auto& body = c.addComponent<RigidBody>();
        // Without this the upright capsule could tip over, and the travel would no longer follow
        // the clip.
        body.setFreezeRotation(true);
        // The clip alone should set the speed; rubbing on the ground must not slow the body.
        body.friction = 0;
        SceneObject& ground = make("Ground");
        // The box is 1 high, so its top lies at y = 0.
        ground.transform().setPosition({0, -0.5f, 0});
        ground.addComponent<BoxCollider>().setSize({100, 1, 100});
    }
};

// Root motion must drive the body along the ground without taking over its fall, at each of the
// frame lengths listed below.
TEST_P(RootMotionTest, TheBodyTravelsAtTheClipsSpeedWhileGravityStillPulls) {
    const float dt = GetParam();
    loadBody(0.6f);
    const float y0 = animator->transform().position().y;
    step(static_cast<int>(std::lround(0.3f / dt)), dt);
    EXPECT_LT(animator->transform().position().y, y0 - 0.1f) << "still falls";
    step(static_cast<int>(std::lround(1.0f / dt)), dt); // lands and settles
    const Vec3 start = animator->transform().position();
    // Rounded to whole frames, so the expected distance is taken from frames * dt and not from 2
    // s: about 2.8 units, give or take 0.028.
    const int frames = static_cast<int>(std::lround(2.0f / dt));
    step(frames, dt);
    const float travel = glm::length(animator->transform().position() - start);
    EXPECT_NEAR(travel, 1.4f * frames * dt, 0.01f * 1.4f * frames * dt) << "within 1 % at dt " << dt;
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, RootMotionTest, ::testing::Values(1.0f / 30, 1.0f / 60, 1.0f / 144));

TEST_F(AnimatorTest, ARootBonesTravelAndTurnAreTakenOutOfThePoseIntoRootMotion) {
    // Replaces the fixture's clip a before the rig is loaded, so the ordinary controller plays it.
    content.write("clips/a.json", R"({"length": 1, "loop": true, "rootBone": "Hips", "bones": {"Hips": {
        "position": [{"time": 0, "value": [0, 1, 0]}, {"time": 1, "value": [0, 0.9, 1.4]}],
        "rotation": [{"time": 0, "euler": [0, 0, 0]}, {"time": 1, "euler": [0, 90, 0]}]}}})");
    loadRig();
    animator->applyRootMotion = true;
    Transform* hips = animator->bone("Hips");
    // Half of the one-second clip: 45 of 90 degrees, 0.7 of 1.4 units forward, and the hips'
    // height half way from 1 to 0.9. Turn and travel go to the character, while the height stays
    // in the pose.
    step(30);
    EXPECT_NEAR(animator->transform().eulerAngles().y, 45, 0.01) << "the hips' turn turns the character";
    EXPECT_NEAR(animator->transform().position().z, 0.7f, 1e-3) << "and their travel moves it";
    EXPECT_NEAR(hips->localPosition().z, 0, 1e-6) << "the pose stays in place";
    EXPECT_NEAR(hips->localPosition().y, 0.95f, 1e-4) << "but keeps its height";
    EXPECT_NEAR(glm::degrees(glm::eulerAngles(hips->localRotation()).y), 0, 1e-3);
}

class StepCounter : public Behaviour {
    IP_COMPONENT(StepCounter)
public:
    int steps = 0;
    void Step() { ++steps; }
};
void StepCounter::describe(Fields<StepCounter>& f) {
    // The name here has to equal the event's name in the clip, since that text is what links the
    // two.
    f.message("Step", &StepCounter::Step);
}

TEST_F(AnimatorTest, ClipEventsReachTheCharacterAsMessagesEachTimeTheyAreCrossed) {
    content.write("clips/a.json",
                  R"({"length": 1, "loop": true, "bones": {}, "events": [{"time": 0.5, "name": "Step"}]})");
    loadRig();
    auto& counter = animator->object().addComponent<StepCounter>();
    // 29 frames end at 0.483 s, just short of the event at 0.5; two more reach 0.517 and cross it.
    // Another 60 frames cross it once more, at 1.5.
    step(29);
    EXPECT_EQ(counter.steps, 0);
    step(2);
    EXPECT_EQ(counter.steps, 1);
    step(60);
    EXPECT_EQ(counter.steps, 2) << "again on the next pass of the loop";
}

// A plain test on the parameterised fixture: it uses the default frame length and must not call
// GetParam, which has no value here.
TEST_F(RootMotionTest, WithoutABodyTheTransformMovesAndTheDeltaCanBeReadAlone) {
    loadRig();
    std::string error;
    ASSERT_TRUE(animator->setController("controllers/walk", error)) << error;
    // The clip walks along +z; a quarter turn makes that +x in the world, which shows that the
    // displacement is given in world axes.
    animator->transform().setEulerAngles({0, 90, 0});
    step(30);
    EXPECT_EQ(animator->transform().position(), Vec3(0)) << "root motion is off";
    EXPECT_NEAR(animator->rootMotion().displacement.x, 1.4f / 60, 1e-4) << "turned to +x";
    animator->applyRootMotion = true;
    // The clip is half way through when this starts, so 60 frames run over its end and back to the
    // middle: one full length, 1.4 units, with no jump back at the wrap.
    step(60);
    EXPECT_NEAR(animator->transform().position().x, 1.4f, 1e-3) << "across the loop's wrap";
}

// IK: a behaviour that sets goals in the IK pass.
class Reacher : public Behaviour {
    IP_COMPONENT(Reacher)
public:
    Vec3 target{0};
    float weight = 1;
    Vec3 look{0};
    float lookWeight = 0;
    // Sets both goals again in every pass, so a test changes the fields and sees the result after
    // the next step. The look goal has no effect until lookWeight is raised.
    void onIkPass(int) override {
        auto* a = object().getComponent<Animator>();
        a->reachFor(Limb::RightHand, target, weight);
        a->lookToward(look, lookWeight);
    }
};
// IP_COMPONENT declares describe, so it is defined even though there is nothing to describe.
void Reacher::describe(Fields<Reacher>&) {}

class IkTest : public AnimatorTest {
protected:
    // The reacher is added after the rig is loaded because it looks up the Animator on its own
    // object. The first step poses the arm before a test reads positions from it.
    void SetUp() override {
        loadRig();
        reacher = &animator->object().addComponent<Reacher>();
        hand = animator->bone("RightHand");
        shoulder = animator->bone("RightUpperArm");
        elbow = animator->bone("RightForearm");
        step();
    }
    Reacher* reacher = nullptr;
    Transform *hand = nullptr, *shoulder = nullptr, *elbow = nullptr;
};

TEST_F(IkTest, AHandReachesATargetInReachAndStretchesTowardOneOutOfReach) {
    // The unposed shoulder is at (0.2, 1.5, 0), about 0.39 from this point, and the arm is 0.3 +
    // 0.3 long, so it reaches with a bent elbow. The next target lies about 2.7 away, so the arm
    // can only point at it at its full 0.6.
    reacher->target = {0.35f, 1.3f, 0.3f};
    step();
    EXPECT_LT(glm::length(hand->position() - reacher->target), 1e-3f);
    reacher->target = {2, 1.5f, 2};
    step();
    const Vec3 s = shoulder->position();
    EXPECT_NEAR(glm::length(hand->position() - s), 0.6f, 1e-3) << "fully stretched";
    EXPECT_GT(glm::dot(glm::normalize(hand->position() - s), glm::normalize(reacher->target - s)), 0.9999f);
}

TEST_F(IkTest, WeightZeroLeavesThePoseAsAnimated) {
    reacher->weight = 0;
    // This frame runs with weight 0 too, so the poses kept below are purely animated. Clip a holds
    // still, and so the next frame must match them exactly.
    step();
    const Quat armBefore = shoulder->localRotation(), headBefore = head->localRotation();
    reacher->target = {0.35f, 1.3f, 0.3f};
    reacher->look = {3, 2, 1};
    step();
    EXPECT_EQ(shoulder->localRotation(), armBefore);
    EXPECT_EQ(head->localRotation(), headBefore);
    // Shows that the look goal was a real one, and that it was the weight of 0 which kept the head
    // still before.
    reacher->lookWeight = 1;
    step();
    const Vec3 toPoint = glm::normalize(reacher->look - head->position());
    EXPECT_GT(glm::dot(head->forward(), toPoint), glm::dot(Vec3(0, 0, 1), toPoint) + 0.05f)
        << "turns toward it";
}

// Runs another character's frame from inside this one's IK pass.
class Nester : public Behaviour {
    IP_COMPONENT(Nester)
public:
    Animator* inner = nullptr;
    void onIkPass(int) override {
        // Calls update directly, so the other character's whole frame runs while the outer one is
        // half way through its own.
        if (inner) inner->update(1.0f / 60);
    }
};
void Nester::describe(Fields<Nester>&) {}

// A frame's poses live in scratch shared by the animators of a thread; a frame run from inside
// another's IK pass must not work on the outer one's.
TEST_F(AnimatorTest, AFrameRunInsideAnotherCharactersIkPassLeavesItsPoseAlone) {
    const std::string rig = std::string(kRig).substr(1, std::string(kRig).size() - 2);
    // Cuts the same rig out under a new name, so the three characters differ in nothing else.
    auto named = [&](const std::string& name) {
        std::string r = rig;
        r.replace(r.find("\"Char\""), 6, "\"" + name + "\"");
        return r;
    };
    load("[" + named("Char") + ", " + named("Other") + ", " + named("Alone") + "]");
    auto setUp = [&](const char* name, Vec3 target) {
        auto& reacher = world.find(name)->addComponent<Reacher>();
        reacher.target = target;
        reacher.look = {3, 2, 1};
        reacher.lookWeight = 1;
        return world.find(name)->getComponent<Animator>();
    };
    Animator* outer = setUp("Char", {0.35f, 1.3f, 0.3f});
    Animator* inner = setUp("Other", {-0.3f, 0.9f, -0.2f});
    // The control: the same goals as the outer character but nothing nested inside its frame. The
    // three stand at the same place, so equal targets ask for equal poses and the comparison can
    // be exact.
    Animator* alone = setUp("Alone", {0.35f, 1.3f, 0.3f});
    world.find("Char")->addComponent<Nester>().inner = inner;
    step(3);
    for (const char* bone :
         {"Spine", "Chest", "Neck", "Head", "RightUpperArm", "RightForearm", "RightHand"}) {
        EXPECT_EQ(outer->bone(bone)->localRotation(), alone->bone(bone)->localRotation()) << bone;
        EXPECT_EQ(outer->bone(bone)->localPosition(), alone->bone(bone)->localPosition()) << bone;
    }
    // Without this the test would also pass if the inner character were posed just like the
    // others, when mixed-up scratch could not be seen.
    EXPECT_NE(inner->bone("RightForearm")->localRotation(), alone->bone("RightForearm")->localRotation())
        << "the inner character reached for its own target";
}

class Destroyer : public Behaviour {
    IP_COMPONENT(Destroyer)
public:
    SceneObject* victim = nullptr;
    void onIkPass(int) override {
        if (victim) world().destroyImmediate(*victim);
        // The object is gone after the first pass; clearing the pointer keeps the next pass from
        // destroying it again.
        victim = nullptr;
    }
};
void Destroyer::describe(Fields<Destroyer>&) {}

// The animation phase fetches the characters after the running one ahead of time; one that the
// running one's IK pass destroys on the spot is dropped from that, and the rest pose as they would
// one by one.
TEST_F(AnimatorTest, TheAnimationPhaseRunsTheCrowdAsEachCharacterAloneWouldEvenWhenOneIsDestroyed) {
    const std::string rig = std::string(kRig).substr(1, std::string(kRig).size() - 2);
    std::string crowd = "[";
    for (int i = 0; i < 8; ++i)
        crowd += (i ? ", " : "") +
                 std::regex_replace(rig, std::regex("\"Char\""), "\"C" + std::to_string(i) + "\"");
    load(crowd + "]");
    std::vector<Animator*> animators;
    for (int i = 0; i < 8; ++i) {
        animators.push_back(world.find("C" + std::to_string(i))->getComponent<Animator>());
        // Even characters start the fade to B and odd ones stay in A, which gives two groups with
        // different poses.
        animators.back()->setBool("Go", i % 2 == 0);
    }
    SceneObject* doomed = &animators[2]->object();
    // C1 comes just before C2 in the scene, so its victim is a character whose turn is still to
    // come.
    world.find("C1")->addComponent<Destroyer>().victim = doomed;
    // Characters of one half start alike, so they pose alike frame after frame.
    step(20);
    EXPECT_EQ(world.find("C2"), nullptr);
    const auto& running = world.service<AnimationService>()->animators();
    EXPECT_EQ(running.size(), 7u);
    for (int i = 0; i < 8; ++i) {
        // Its pointer in animators is dead by now and must not be read.
        if (i == 2) continue;
        const Animator* a = animators[static_cast<std::size_t>(i)];
        EXPECT_NE(std::find(running.begin(), running.end(), a), running.end()) << i;
        // C0 and C1 stand for their groups; neither is the one destroyed.
        const Animator* same = animators[i % 2 == 0 ? 0u : 1u];
        for (const char* bone : {"Spine", "Head"})
            EXPECT_EQ(a->bone(bone)->localRotation(), same->bone(bone)->localRotation()) << i << " " << bone;
    }
    EXPECT_NE(animators[0]->bone("Spine")->localRotation(), animators[1]->bone("Spine")->localRotation())
        << "the two halves of the crowd fade differently";
}

TEST_F(IkTest, AnElbowSweepingWithItsTargetKeepsItsSide) {
    // 41 targets from -60 to +60 degrees, each about 0.46 from the shoulder. That is less than the
    // arm's 0.6, so the elbow has to bend every time and has a side to keep.
    for (int i = 0; i <= 40; ++i) {
        const float a = glm::radians(-60.0f + 3.0f * static_cast<float>(i));
        reacher->target = shoulder->position() + Vec3(std::sin(a), -0.2f, std::cos(a)) * 0.45f;
        step();
        const Vec3 s = shoulder->position(), h = hand->position(), e = elbow->position();
        const Vec3 along = glm::normalize(h - s);
        // Takes the part along the line from shoulder to hand out of the elbow's offset; what is
        // left points to the side the elbow bends to, and a negative y means downward.
        const Vec3 bend = (e - s) - along * glm::dot(e - s, along);
        EXPECT_LT(bend.y, 0) << "the elbow stays below the line at step " << i;
    }
}

// Compares both ways: every composed clip must match its file byte for byte, and every file in the
// directory must have been composed. A missing file reads as empty text and so fails as well.
TEST(ComposerTest, TheShippedClipsAreWhatTheComposerMakes) {
    const std::filesystem::path dir = std::filesystem::path(IRONPULSE_CONTENT_DIR) / "clips";
    std::set<std::string> composed;
    for (const auto& c : composer::composeAll()) {
        composed.insert(c.name + ".json");
        // Binary mode keeps line ends as they are on disk, so the comparison is exact on each
        // platform.
        std::ifstream in(dir / (c.name + ".json"), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), c.text) << c.name << ": run build/ci/tools/compose-clips content/clips";
    }
    for (const auto& f : std::filesystem::directory_iterator(dir))
        EXPECT_TRUE(composed.count(f.path().filename().string())) << f.path() << " has no recipe";
}

TEST(AnimDemoTest, TheDemoRunsAndItsScreenshotShowsTheCharacter) {
    test::ContentDir out;
    const std::string png = out.path() + "/demo.png";
    // The demo's scene over the real rigs, clips and controllers, as `make demo` puts them together.
    test::ContentDir demo;
    demo.copyFrom(IRONPULSE_CONTENT_DIR);
    // Copied second, so the demo's own files win over shipped ones of the same path.
    demo.copyFrom(IRONPULSE_TEST_DATA "/anim-demo");
    ASSERT_EQ(test::runIronpulse({"--headless", "--frames", "640", "--size", "320x180", "--content",
                                  demo.path(), "--screenshot", png}),
              0);
    int w = 0, h = 0, channels = 0;
    // The last argument asks for three channels whatever the file holds, which the pixel
    // arithmetic below depends on.
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr);
    // Whatever is neither sky (top row) nor ground (bottom row) is the character and its look point.
    auto at = [&](int x, int y) { return pixels + 3 * (y * w + x); };
    // Adds up the differences of the three channels; less than 40 counts as the same colour, so
    // slight shading of sky or ground is not taken for the figure.
    auto near = [](const unsigned char* a, const unsigned char* b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) < 40;
    };
    int figure = 0;
    // Each pixel is compared with the top and the bottom pixel of its own column, so the
    // background may change from left to right.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            figure += !near(at(x, y), at(x, 0)) && !near(at(x, y), at(x, h - 1));
    stbi_image_free(pixels);
    EXPECT_GT(figure, 150) << "the character shows in the picture";
    // At 320 by 180 this is 14400 pixels. More would mean that the background itself differs from
    // its edges and the count says nothing about a character.
    EXPECT_LT(figure, w * h / 4);
}

} // namespace

namespace {

// The shipped rigs with their own controllers: every bone is there and the state machines run.
class RigTest : public test::WorldFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(RigTest, TheShippedRigsRunTheirControllers) {
    world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
    SceneObject* o = world.spawn({GetParam()}, Vec3(0), Quat(1, 0, 0, 0));
    // The last log lines usually say why a spawn failed, so the newest goes into the message.
    ASSERT_NE(o, nullptr) << Log::lastTexts(3).back();
    auto* a = o->getComponent<Animator>();
    ASSERT_NE(a, nullptr);
    for (const char* b :
         {"Hips", "Spine", "Chest", "Neck", "Head", "LeftShoulder", "LeftUpperArm", "LeftForearm", "LeftHand",
          "RightShoulder", "RightUpperArm", "RightForearm", "RightHand", "LeftThigh", "LeftShin", "LeftFoot",
          "RightThigh", "RightShin", "RightFoot"})
        EXPECT_NE(a->bone(b), nullptr) << b;
    EXPECT_EQ(a->bone("HeadShape"), nullptr) << "visuals are never bones";
    step(30);
    EXPECT_EQ(a->layerCount(), 3);
    EXPECT_GT(a->currentStateTime(0), 0.1f);
    // After half a second of animation the head must still be at standing height, which a rig that
    // folds up or sinks would fail.
    const float head = a->bone("Head")->position().y;
    EXPECT_GT(head, 1.4f);
    EXPECT_LT(head, 1.8f);
}

// The names the soldier and the zombie read and write, with their kinds and the layers of the tags.
TEST(ShippedControllerTest, TheyCarryTheParametersAndTagsTheCharactersUse) {
    struct Contract {
        const char* controller;
        std::vector<std::pair<const char*, ParamKind>> parameters;
        std::vector<std::pair<const char*, int>> tags;
    };
    const auto F = ParamKind::Float, I = ParamKind::Int, B = ParamKind::Bool;
    // The number beside a tag is the layer the code reads it from: the zombie asks for "Hit" on
    // layer 2 and its other tags on layer 0. A name changed in the code has to be changed here and
    // in the controller.
    const Contract contracts[] = {
        {"controllers/humanoid",
         {{"VerticalSpeed", F}, {"HorizontalSpeed", F},
          {"TurnRate", F},      {"Turn", B},
          {"Crouch", B},        {"Aim", B},
          {"CoverAim", B},      {"Grenade", B},
          {"Push", B},          {"Weapon", I},
          {"CantAim", B},       {"Shoot", B},
          {"Attack", B},        {"Heal", B},
          {"Fall", B},          {"Land", B},
          {"Roll", B},          {"RollSide", I},
          {"Slide", B},         {"StartCover", B},
          {"InCover", B},       {"CoverSide", I},
          {"EvadeSide", I},     {"JumpOver", B},
          {"StepUp", B},        {"JumpWall", B},
          {"PickUp", B},        {"PickMiddle", B},
          {"PickDown", B},      {"Reload", B},
          {"GetHit", B},        {"HitSide", I}},
         {{"NoWeapon", 1},
          {"PickObject", 0},
          {"Jump", 0},
          {"Fall", 0},
          {"Land", 0},
          {"Roll", 0},
          {"Slide", 0},
          {"Heal", 2},
          {"StartCover", 0},
          {"Cover", 0},
          {"Hit", 0},
          {"Grenade", 0},
          {"Attack", 0},
          {"Reload", 2}}},
        {"controllers/zombie",
         {{"Speed", F},
          {"Hit_y", F},
          {"Hit_x", F},
          {"Attack", B},
          {"Scream", B},
          {"GetHit", B},
          {"Block", B},
          {"Wounded", B},
          {"Recovered", B},
          {"Die", B}},
         {{"Attack", 0}, {"Scream", 0}, {"Die", 0}, {"Wounded", 0}, {"Hit", 2}}},
    };
    World world;
    world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
    for (const Contract& c : contracts) {
        std::string error;
        // The controller is loaded through the service alone, so no rig or scene is needed to
        // check it.
        auto ctl = world.ensureService<AnimationService>().controller(c.controller, error);
        ASSERT_TRUE(ctl) << error;
        for (auto [name, kind] : c.parameters) {
            const int i = ctl->parameterIndex(Animator::hashOf(name));
            ASSERT_GE(i, 0) << c.controller << " lacks " << name;
            EXPECT_EQ(ctl->parameters[static_cast<std::size_t>(i)].kind, kind) << name;
        }
        for (auto [tag, layer] : c.tags) {
            // Stops before indexing when the controller has fewer layers than the table expects.
            ASSERT_LT(static_cast<std::size_t>(layer), ctl->layers.size());
            const auto& states = ctl->layers[static_cast<std::size_t>(layer)].states;
            EXPECT_TRUE(
                std::any_of(states.begin(), states.end(), [&](const StateDef& s) { return s.tag == tag; }))
                << c.controller << ": no state tagged " << tag << " on layer " << layer;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, RigTest,
                         ::testing::Values("templates/characters/humanoid", "templates/characters/zombie"));

} // namespace

// Counts every allocation of this test program, so a test can see a stretch that makes none.
namespace {
// A running total for the whole program, so only the difference between two readings means
// something.
std::size_t allocations = 0;
}
// Replacement operators have to stand outside every namespace. The default array form calls this
// one, so arrays are counted too.
void* operator new(std::size_t size) {
    ++allocations;
    // malloc may answer a request for 0 bytes with null, which would look like running out of
    // memory here; asking for 1 byte avoids that.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form must be replaced as well, so that memory from malloc goes back through free
// whichever form the compiler calls.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST_F(IkTest, ARunningAnimatorAllocatesNothingPerFrame) {
    reacher->target = {0.35f, 1.3f, 0.3f};
    reacher->look = {3, 2, 1};
    reacher->lookWeight = 1;
    animator->setBool("Go", true);
    // Lets the first frames make what they need once; the claim is about a rig that is already
    // running.
    step(5);
    // Read after the warm-up and before the loops; no test macro or string stands between this and
    // the comparison, as either could allocate.
    const std::size_t before = allocations;
    for (int i = 0; i < 120; ++i) {
        animator->setInt("Mode", i > 60 ? 3 : 2); // an interruption on the way
        animator->update(1.0f / 60);
    }
    // And as the animation phase runs it, fetching ahead.
    for (int i = 0; i < 30; ++i)
        world.service<AnimationService>()->animate(world, 1.0f / 60);
    EXPECT_EQ(allocations, before);
    // Shows that the quiet stretch held real work: Mode is 3 for the last 59 direct updates,
    // enough for the whole 30-frame fade from B to Blend.
    EXPECT_EQ(animator->currentStateTag(0), Animator::hashOf("Blend"));
}

} // namespace
