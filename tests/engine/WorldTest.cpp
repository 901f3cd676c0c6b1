// The frame driver's semantics that the game relies on.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <functional>

using namespace ip;
using ::testing::ElementsAre;

namespace {

// Checks the frame driver by logging what happens during a frame and comparing the log with an
// expected order. Recorder appends one labelled entry per hook or message, and Runner starts a
// coroutine supplied by the test, so hooks and routines end up in the same list. The tests build
// objects through the fixture, advance the world with step calls of known length, and then read
// the list. Since the list is shared by the whole file, it is emptied when a fixture is built, and
// often again after setup so that creation entries do not count.
std::vector<std::string> events;

class Recorder : public Behaviour {
    IP_COMPONENT(Recorder)
public:
    // onCreate runs inside addComponent, so the label is chosen beforehand.
    static inline std::string nextLabel = "r";
    // Copied while the component is being constructed, so a later change to nextLabel does not
    // rename it. This holds even when onCreate is put off because the parent is inactive.
    std::string label = nextLabel;
    void onCreate() override { events.push_back(label + ".create"); }
    void onEnable() override { events.push_back(label + ".enable"); }
    void onDisable() override { events.push_back(label + ".disable"); }
    void onStart() override { events.push_back(label + ".start"); }
    void onPhysicsStep() override { events.push_back(label + ".physics"); }
    void onFrame() override { events.push_back(label + ".frame"); }
    void onAfterFrame() override { events.push_back(label + ".after"); }
    void onGui() override { events.push_back(label + ".gui"); }
    void onDestroy() override { events.push_back(label + ".destroy"); }
    void Ping() { events.push_back(label + ".ping"); }
    void Hit(const int& amount) { events.push_back(label + ".hit" + std::to_string(amount)); }
};
// Ping is registered both as an operation and as a message, while Hit is a message only. Tests
// that send or invoke by name depend on these exact strings.
void Recorder::describe(Fields<Recorder>& f) {
    f.field("label", &Recorder::label);
    f.operation("Ping", &Recorder::Ping);
    f.message("Ping", &Recorder::Ping);
    f.message("Hit", &Recorder::Hit);
}

// Runs a routine that the test hands in.
class Runner : public Behaviour {
    IP_COMPONENT(Runner)
public:
    // Kept as a member because a coroutine lambda's captures live in the closure object, not in
    // the coroutine frame. The closure therefore has to outlive the routines it started.
    std::function<Routine(Runner&)> body;
    // Runs at the first step after the component is added, which is why tests can assign body
    // after addComponent. With no body set, no routine starts.
    void onStart() override {
        if (body) startRoutine(body(*this));
    }
};
void Runner::describe(Fields<Runner>&) {}

class WorldTest : public test::WorldFixture {
protected:
    // The types are registered before a test adds them, and the log is emptied because it would
    // otherwise still hold the previous test's entries.
    WorldTest() {
        Registry::instance().add<Recorder>();
        Registry::instance().add<Runner>();
        events.clear();
    }
    // Sets the label for exactly one construction, then restores the default so that a later
    // Recorder added directly does not inherit it.
    Recorder& recorder(SceneObject& o, std::string label) {
        Recorder::nextLabel = std::move(label);
        auto& r = o.addComponent<Recorder>();
        Recorder::nextLabel = "r";
        return r;
    }
};

TEST_F(WorldTest, OneFrameRunsTheHooksInOrder) {
    auto& o = make("a");
    auto& r = recorder(o, "a");
    // A zero delay does not call Ping on the spot. It fires in the delayed-call phase of the next
    // step, between onFrame and onAfterFrame.
    r.invoke("Ping", 0.0f);
    auto& runner = o.addComponent<Runner>();
    runner.body = [](Runner&) -> Routine {
        events.push_back("routine.1");
        co_await nextFrame();
        events.push_back("routine.2");
    };
    // Drops the create and enable entries from setup, leaving only what the frame itself produces.
    events.clear();
    // 0.02 s frame: exactly one fixed step.
    world.step(0.02f);
    // The routine runs up to its first wait inside the start phase, hence routine.1 before the
    // physics step. onGui runs twice per frame.
    EXPECT_THAT(events, ElementsAre("a.start", "routine.1", "a.physics", "a.frame", "a.ping", "a.after",
                                    "a.gui", "a.gui"));
    // A next-frame wait resumes in the following frame's routine phase, after onFrame.
    events.clear();
    // Half a fixed step of game time, with nothing carried over from the first frame, so no
    // physics entry is expected. The ping is also absent because a delayed call fires once.
    world.step(0.01f);
    EXPECT_THAT(events, ElementsAre("a.frame", "routine.2", "a.after", "a.gui", "a.gui"));
}

TEST_F(WorldTest, PhysicsStepsFollowAccumulatedGameTime) {
    auto& o = make("a");
    recorder(o, "a");
    step(1, 0.05f); // 2 steps, 0.01 carried
    step(1, 0.01f); // 1 more
    auto physics = std::count(events.begin(), events.end(), "a.physics");
    EXPECT_EQ(physics, 3);
    // A long hitch is clamped to a third of a second.
    events.clear();
    // The clamped frame is 0.3333 s, which holds 16 whole steps of 0.02 s (0.32 s). Unclamped, 5 s
    // would give about 250.
    world.step(5.0f);
    EXPECT_FLOAT_EQ(world.time().deltaTime(), 1.0f / 3.0f);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a.physics"), 16);
}

TEST_F(WorldTest, StartRunsAfterTheSpawningCodeReturns) {
    auto& spawner = make("spawner");
    auto& runner = spawner.addComponent<Runner>();
    runner.body = [this](Runner&) -> Routine {
        auto& child = make("child");
        recorder(child, "child");
        events.push_back("spawner.returned");
        co_return;
    };
    // A single step covers the whole list: the child is spawned during the start phase and still
    // gets its own onStart and frame hooks in that step.
    step();
    // onCreate and onEnable inside the spawn, onStart only at the next start phase.
    EXPECT_THAT(events, ElementsAre("child.create", "child.enable", "spawner.returned", "child.start",
                                    "child.frame", "child.after", "child.gui", "child.gui"));
}

TEST_F(WorldTest, DestructionWaitsForTheEndOfTheFrame) {
    auto& o = make("victim");
    // The handle observes the object without keeping it alive, so it can show the moment of
    // destruction.
    Handle<SceneObject> h(&o);
    auto& runner = o.addComponent<Runner>();
    runner.body = [this](Runner& self) -> Routine {
        world.destroy(self.object());
        // The rest of this step still runs on the live object.
        events.push_back(world.find("victim") ? "still found" : "gone");
        events.push_back(self.object().name());
        co_await nextFrame();
        events.push_back("never");
    };
    recorder(o, "v");
    step();
    // The routine asked for destruction during this step, and by the time the step returns the
    // object is gone.
    EXPECT_FALSE(h);
    step(3);
    EXPECT_EQ(std::count(events.begin(), events.end(), "never"), 0);
    EXPECT_NE(std::find(events.begin(), events.end(), "still found"), events.end());
    // Nothing may be logged after v.destroy, even though three more frames have run since.
    EXPECT_EQ(events.back(), "v.destroy");
}

TEST_F(WorldTest, DelayedDestructionCountsGameTime) {
    auto& o = make("shell");
    Handle<SceneObject> h(&o);
    world.destroy(o, 0.5f);
    // 20 frames of 0.02 s leave 0.1 s of the delay. The 100 frozen frames would cover 2 s if they
    // counted, and the last 6 add 0.12 s, reaching 0.52 s.
    step(20, 0.02f); // 0.4 s
    EXPECT_TRUE(h);
    world.time().setTimeScale(0);
    step(100, 0.02f);
    EXPECT_TRUE(h) << "frozen game time must not count";
    world.time().setTimeScale(1);
    step(6, 0.02f);
    EXPECT_FALSE(h);
}

TEST_F(WorldTest, TimeScaleZeroFreezesRoutinesAndDelayedCallsButNotFrames) {
    auto& o = make("a");
    auto& r = recorder(o, "a");
    auto& runner = o.addComponent<Runner>();
    runner.body = [](Runner&) -> Routine {
        co_await wait(0.1f);
        events.push_back("waited");
    };
    // The routine must already be inside its wait before time is frozen, so that the test covers a
    // wait in progress and not one that has yet to begin.
    step(); // starts the routine
    r.invoke("Ping", 0.05f);
    world.time().setTimeScale(0);
    events.clear();
    step(60);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a.frame"), 60);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a.physics"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "waited"), 0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a.ping"), 0);
    EXPECT_EQ(world.time().deltaTime(), 0.0f);
    world.time().setTimeScale(1);
    // Ten default frames are about 0.17 s, since three make 0.05 s. That is enough for both the
    // 0.1 s wait and the 0.05 s call, and each must complete exactly once.
    step(10);
    EXPECT_EQ(std::count(events.begin(), events.end(), "waited"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "a.ping"), 1);
}

TEST_F(WorldTest, RealtimeWaitsIgnoreTheTimeScale) {
    auto& runner = make("a").addComponent<Runner>();
    runner.body = [](Runner&) -> Routine {
        co_await waitRealtime(0.1f);
        events.push_back("done");
    };
    // Time is frozen before the first step, so the routine also starts under a zero scale.
    world.time().setTimeScale(0);
    step(10);
    EXPECT_THAT(events, ElementsAre("done"));
}

TEST_F(WorldTest, DeactivationStopsRoutinesButDisablingDoesNot) {
    auto& parent = make("parent");
    auto& child = make("child", &parent.transform());
    int ticks = 0;
    auto body = [&ticks](Runner&) -> Routine {
        for (;;) {
            ++ticks;
            co_await nextFrame();
        }
    };
    auto& runner = child.addComponent<Runner>();
    runner.body = body;
    step(3);
    // One tick comes from the start phase and one from each of the two following frames. The two
    // disabled frames then bring the count to 5.
    EXPECT_EQ(ticks, 3);
    runner.setEnabled(false);
    step(2);
    EXPECT_EQ(ticks, 5) << "a disabled behaviour keeps its routines";
    parent.setActive(false);
    step(2);
    parent.setActive(true);
    // Reactivation does not run onStart a second time, so nothing starts the routine again and the
    // count stays at 5.
    step(2);
    EXPECT_EQ(ticks, 5) << "deactivating an ancestor ends them for good";
}

TEST_F(WorldTest, NestedRoutinesResumeTheirCaller) {
    auto& runner = make("a").addComponent<Runner>();
    runner.body = [](Runner&) -> Routine {
        auto inner = []() -> Routine {
            events.push_back("inner.1");
            co_await wait(0.05f);
            events.push_back("inner.2");
        };
        events.push_back("outer.1");
        // Awaiting a routine runs it up to its first wait at once, and the outer one continues
        // only when the inner one has finished, 0.05 s later.
        co_await inner();
        events.push_back("outer.2");
    };
    step(10);
    EXPECT_THAT(events, ElementsAre("outer.1", "inner.1", "inner.2", "outer.2"));
}

TEST_F(WorldTest, FindingSeesActiveObjectsOnly) {
    auto& root = make("Level");
    auto& a = make("Turret", &root.transform());
    a.setTag("sentryGun");
    recorder(a, "t");
    root.setActive(false);
    EXPECT_EQ(world.find("Turret"), nullptr);
    EXPECT_EQ(world.findWithTag("sentryGun"), nullptr);
    EXPECT_EQ(world.findObjectOfType<Recorder>(), nullptr);
    // The true argument includes components on inactive objects, which the default search leaves
    // out.
    EXPECT_NE(world.findObjectOfType<Recorder>(true), nullptr);
    EXPECT_EQ(root.transform().find("Turret"), &a.transform()) << "child paths see inactive children";
    root.setActive(true);
    EXPECT_EQ(world.find("Turret"), &a);
    EXPECT_EQ(world.find("Level/Turret"), &a);
    // A bare name matches at any depth, but a leading slash does not match Turret because it is a
    // child of Level.
    EXPECT_EQ(world.find("/Turret"), nullptr);
    EXPECT_EQ(world.findAllWithTag("sentryGun").size(), 1u);
}

TEST_F(WorldTest, EnableAndDisableFollowTheHierarchy) {
    auto& root = make("root");
    // The parent is inactive before the child is attached, so creation is deferred to the first
    // activation. No step runs, hence no start entry.
    root.setActive(false);
    auto& child = make("child", &root.transform());
    recorder(child, "c");
    EXPECT_TRUE(events.empty()) << "nothing is created under an inactive parent";
    root.setActive(true);
    root.setActive(false);
    EXPECT_THAT(events, ElementsAre("c.create", "c.enable", "c.disable"));
}

TEST_F(WorldTest, MessagesReachReceiversUpwardAndDownward) {
    auto& top = make("top");
    auto& mid = make("mid", &top.transform());
    auto& leaf = make("leaf", &mid.transform());
    recorder(top, "top");
    recorder(leaf, "leaf");
    events.clear();
    // The message begins at the sending object and climbs. mid has no Recorder and is passed over
    // without stopping the climb.
    leaf.sendMessageUpwards("Hit", 3);
    EXPECT_THAT(events, ElementsAre("leaf.hit3", "top.hit3"));
    events.clear();
    // A name without a receiver is ignored quietly. The Ping after it goes to mid alone, so the
    // Recorders above and below stay silent.
    mid.sendMessageUpwards("Nobody answers this");
    mid.sendMessage("Ping");
    EXPECT_TRUE(events.empty());
    // Despite its name, this call includes the object itself, which answers before its
    // descendants.
    top.sendMessageToChildren("Ping");
    EXPECT_THAT(events, ElementsAre("top.ping", "leaf.ping"));
}

TEST_F(WorldTest, HandlesReadMissingOnceDestroyed) {
    auto& o = make("a");
    auto& r = recorder(o, "a");
    Handle<SceneObject> ho(&o);
    Handle<Recorder> hr(&r);
    Handle<SceneObject> copy = ho;
    world.destroy(o);
    EXPECT_TRUE(ho) << "alive until the end of the frame";
    step();
    EXPECT_FALSE(ho);
    EXPECT_FALSE(hr);
    EXPECT_TRUE(ho == copy) << "a dead entry still equals itself";
    // A new object reusing the slot is not mistaken for the old one.
    auto& fresh = make("b");
    EXPECT_FALSE(ho);
    // The new object may take over the old one's slot, so equality has to depend on more than the
    // slot.
    EXPECT_NE(Handle<SceneObject>(&fresh), ho);
}

TEST_F(WorldTest, TransformsFollowTheLeftHandedFrame) {
    auto& o = make("a");
    o.transform().setEulerAngles({0, 90, 0});
    EXPECT_NEAR(o.transform().forward().x, 1, 1e-5);
    o.transform().setEulerAngles({90, 0, 0});
    EXPECT_NEAR(o.transform().forward().y, -1, 1e-5) << "positive pitch looks down";
    // A pitch of 30 degrees keeps clear of plus or minus 90, where different Euler angles describe
    // the same rotation and could not be read back reliably.
    Vec3 e{30, 45, 60};
    o.transform().setEulerAngles(e);
    Vec3 back = o.transform().eulerAngles();
    EXPECT_NEAR(back.x, 30, 1e-3);
    EXPECT_NEAR(back.y, 45, 1e-3);
    EXPECT_NEAR(back.z, 60, 1e-3);

    auto& parent = make("p");
    parent.transform().setPosition({10, 0, 0});
    parent.transform().setEulerAngles({0, 90, 0});
    parent.transform().setLocalScale({2, 2, 2});
    auto& child = make("c", &parent.transform());
    // The local offset (0, 0, 1) is scaled to (0, 0, 2), turned by the 90 degree yaw to (2, 0, 0)
    // and moved by the parent's 10, giving x = 12.
    child.transform().setLocalPosition({0, 0, 1});
    EXPECT_NEAR(child.transform().position().x, 12, 1e-4);
    child.transform().setParent(nullptr);
    EXPECT_NEAR(child.transform().position().x, 12, 1e-4) << "world pose stays when detached";
    // To keep the world pose, the child takes over the parent's scale as its own local scale.
    EXPECT_NEAR(child.transform().localScale().x, 2, 1e-4);

    o.transform().setPosition({0, 0, 0});
    o.transform().lookAt({0, 0, -5});
    EXPECT_NEAR(o.transform().forward().z, -1, 1e-5);
    EXPECT_NEAR(o.transform().up().y, 1, 1e-5);
}

TEST_F(WorldTest, RandomFormsStayInTheirRanges) {
    Random a(7), b(7);
    for (int i = 0; i < 2000; ++i) {
        // The integer form excludes its upper bound, so 9 is not drawn, while the float form below
        // allows both ends.
        int n = a.range(0, 9);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 9);
        ASSERT_EQ(n, b.range(0, 9)) << "same seed, same sequence";
        float f = a.range(-2.0f, 3.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LE(f, 3.0f);
        ASSERT_LE(glm::length(a.insideUnitSphere()), 1.0f + 1e-6f);
        ASSERT_NEAR(glm::length(a.rotation()), 1.0f, 1e-4f);
        // Repeats the draws that only a has made so far, in the same order. Without this the two
        // generators would drift apart and the next integer comparison would fail.
        b.range(-2.0f, 3.0f), b.insideUnitSphere(), b.rotation();
    }
    EXPECT_EQ(a.range(5, 5), 5) << "an empty range gives its lower bound";
}

} // namespace

namespace {

TEST_F(WorldTest, RoutinesThenDelayedCallsThenDelayedDestructionKeepTheirOrder) {
    auto& o = make("a");
    auto& r = recorder(o, "a");
    auto& doomed = make("d");
    recorder(doomed, "d");
    auto& runner = o.addComponent<Runner>();
    runner.body = [](Runner& self) -> Routine {
        // The log shows "first begins" before "second begins", yet the inner routine reaches its
        // wait first. The resume order therefore follows when routines were started, not when they
        // began waiting.
        events.push_back("first begins");
        // Started from inside the first, so it resumes after it.
        self.startRoutine([]() -> Routine {
            events.push_back("second begins");
            co_await ip::wait(0.05);
            events.push_back("second ends");
        }());
        co_await ip::wait(0.05);
        events.push_back("first ends");
    };
    step(); // starts both routines
    // Requested right after the step in which both routines began waiting, so the waits, this call
    // and the delayed destruction all fall due in the same frame, the third from here.
    r.invoke("Ping", 0.05f);
    auto& r2 = recorder(make("b"), "b");
    // The frames end at about 0.017, 0.033 and 0.05 s, so a 0.04 s delay is first due in the third
    // one, together with the 0.05 s call.
    r2.invoke("Ping", 0.04f); // asked later, due earlier: still fires after "a" in the same frame
    world.destroy(doomed, 0.05f);
    events.clear();
    step(3); // 0.05 s
    // "a"'s own hooks mark the frames and their phases.
    std::erase_if(events, [](const std::string& e) {
        return e.find('.') != std::string::npos && e != "a.frame" && e != "a.after" &&
               !e.ends_with(".ping") && !e.starts_with("d.d");
    });
    // In the third frame the routines resume first, then the delayed calls run, then onAfterFrame,
    // and the delayed destruction comes last.
    EXPECT_THAT(events, ElementsAre("a.frame", "a.after", "a.frame", "a.after", "a.frame", "first ends",
                                    "second ends", "a.ping", "b.ping", "a.after", "d.disable", "d.destroy"));
}

} // namespace
