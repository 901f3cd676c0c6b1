// Scene changes: the build list, loads at the end of the frame, kept objects, asynchronous loads.
#include "support/WorldFixture.h"

#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> events;

class Tracer : public Behaviour {
    IP_COMPONENT(Tracer)
public:
    std::string label = "-";
    int frames = 0;
    void onStart() override { events.push_back(label + ".start"); }
    void onFrame() override { ++frames; }
    void onDestroy() override { events.push_back(label + ".destroy"); }
};
void Tracer::describe(Fields<Tracer>& f) {
    f.field("label", &Tracer::label);
}

class SceneManagerTest : public test::WorldFixture {
protected:
    SceneManagerTest() {
        Registry::instance().add<Tracer>();
        events.clear();
        content.write("build.json", R"({"scenes": ["scenes/a.json", "scenes/b.json", "scenes/bad.json"]})");
        content.write("scenes/a.json",
                      R"([{"name": "A", "components": [{"type": "Tracer", "label": "a"}]}])");
        content.write("scenes/b.json", R"([
            {"name": "B", "components": [{"type": "Tracer", "label": "b"}]},
            {"template": "templates/one"}, {"template": "templates/two"}, {"template": "templates/one"}])");
        content.write("scenes/bad.json", R"([{"name": "Bad", "components": [{"type": "Nope"}]}])");
        content.write("templates/one.json", R"({"name": "One"})");
        content.write("templates/two.json", R"({"name": "Two"})");
        std::string error;
        EXPECT_TRUE(world.scenes().loadBuild(content.path(), error)) << error;
        EXPECT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
        step();
    }
    std::vector<std::string> rootNames() {
        std::vector<std::string> out;
        for (SceneObject* r : world.roots())
            out.push_back(r->name());
        return out;
    }
    test::ContentDir content;
};

TEST_F(SceneManagerTest, LoadHappensAtTheEndOfTheFrameAndKeptObjectsSurvive) {
    auto& keeper = make("Keeper");
    auto& kept = keeper.addComponent<Tracer>();
    kept.label = "kept";
    world.keepAcrossLoads(keeper);
    step();
    events.clear();

    world.scenes().loadScene(1);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0) << "nothing changes before the frame ends";
    EXPECT_NE(world.find("A"), nullptr);
    step();
    EXPECT_EQ(world.scenes().activeSceneIndex(), 1);
    EXPECT_EQ(world.scenes().activeSceneName(), "scenes/b.json");
    EXPECT_THAT(rootNames(), ElementsAre("Keeper", "B", "One", "Two", "One"));
    EXPECT_EQ(world.find("A"), nullptr);

    step();
    // The old scene's behaviour is destroyed, the new one starts; the kept one does not restart.
    EXPECT_THAT(events, ElementsAre("a.destroy", "b.start"));
    EXPECT_GE(kept.frames, 3) << "the kept behaviour runs on across the load";

    // A second load keeps it again.
    world.scenes().loadScene(0);
    step(2);
    EXPECT_THAT(rootNames(), ElementsAre("Keeper", "A"));
}

TEST_F(SceneManagerTest, AsyncLoadReportsProgressAndWaitsForActivation) {
    auto load = world.scenes().loadSceneAsync(1);
    load->allowSceneActivation = false;
    std::vector<float> seen{load->progress()};
    for (int i = 0; i < 20; ++i) {
        step();
        seen.push_back(load->progress());
        ASSERT_NE(world.find("A"), nullptr) << "the old scene plays on while the next one prepares";
    }
    EXPECT_EQ(seen.front(), 0.0f);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i], seen[i - 1]) << "progress never goes back";
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 0.9f; }), 0)
        << "progress moves through steps between 0 and 0.9";
    EXPECT_FLOAT_EQ(seen.back(), 0.9f) << "held at 0.9 while activation waits";
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0);

    load->allowSceneActivation = true;
    step();
    EXPECT_TRUE(load->isDone());
    EXPECT_FALSE(load->failed());
    EXPECT_EQ(load->progress(), 1.0f);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 1);
    EXPECT_THAT(rootNames(), ElementsAre("B", "One", "Two", "One"));
    EXPECT_FALSE(world.scenes().loadPending());

    // However many templates a scene names, preparation ends at exactly 0.9.
    content.write("scenes/a.json", R"([{"name": "A"}, {"template": "templates/one"}])");
    auto again = world.scenes().loadSceneAsync(0);
    again->allowSceneActivation = false;
    step(10);
    EXPECT_EQ(again->progress(), 0.9f);
    again->allowSceneActivation = true;
    step();
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0);
}

TEST_F(SceneManagerTest, BadLoadsKeepTheCurrentScene) {
    // An index outside the build: logged, the async handle fails at once, no fatal error.
    world.scenes().loadScene(7);
    auto none = world.scenes().loadSceneAsync(-1);
    EXPECT_TRUE(none->failed());
    step();
    EXPECT_FALSE(world.fatalError());
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0);

    // Malformed level data found during play stops the program with the loader's line.
    auto bad = world.scenes().loadSceneAsync(2);
    ASSERT_TRUE(stepUntil([&] { return bad->failed() || bad->isDone(); }, 50));
    EXPECT_TRUE(bad->failed());
    ASSERT_TRUE(world.fatalError());
    EXPECT_THAT(*world.fatalError(), HasSubstr("scenes/bad.json:1:"));
    EXPECT_THAT(*world.fatalError(), HasSubstr("unknown component type \"Nope\""));
    EXPECT_NE(world.find("A"), nullptr);
    EXPECT_EQ(world.scenes().activeSceneIndex(), 0);

    // A build file that is missing or malformed leaves the build in use.
    test::ContentDir other;
    other.write("build.json", R"({"scenes": [1]})");
    std::string error;
    EXPECT_FALSE(world.scenes().loadBuild(other.path(), error));
    EXPECT_THAT(error, HasSubstr("build.json"));
    EXPECT_EQ(world.scenes().sceneCount(), 3);
    EXPECT_EQ(world.scenes().contentDir(), content.path());
}

// Scene files are content: a build may not name a file outside its folder, by name or through a link.
TEST_F(SceneManagerTest, SceneFilesStayInsideTheContentFolder) {
    test::ContentDir outside;
    outside.write("secret.json", R"([{"name": "Secret"}])");
    test::ContentDir other;
    std::filesystem::create_directories(other.path() + "/scenes");
    std::filesystem::create_symlink(outside.path() + "/secret.json", other.path() + "/scenes/link.json");
    other.write("scenes/ok.json", "[]");
    const std::pair<std::string, const char*> cases[] = {
        {outside.path() + "/secret.json", "relative to the content folder"},
        {"../" + std::filesystem::path(outside.path()).filename().string() + "/secret.json", "climb out"},
        {"scenes/" + std::string(300, 'x') + ".json", "too long"}};
    for (const auto& [entry, why] : cases) {
        SCOPED_TRACE(entry);
        other.write("build.json", nlohmann::json{{"scenes", {"scenes/ok.json", entry}}}.dump());
        std::string error;
        EXPECT_FALSE(world.scenes().loadBuild(other.path(), error));
        EXPECT_THAT(error, HasSubstr("build.json:1:"));
        EXPECT_THAT(error, HasSubstr(why));
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A link is only known to lead out when the scene is read.
    other.write("build.json",
                R"({"scenes": ["scenes/ok.json", "scenes/link.json", "scenes", "scenes/a\nb.json"]})");
    std::string error;
    ASSERT_TRUE(world.scenes().loadBuild(other.path(), error)) << error;
    EXPECT_FALSE(world.scenes().loadSceneNow(1, error));
    EXPECT_THAT(error, HasSubstr("outside the content folder"));
    EXPECT_FALSE(world.scenes().loadSceneNow(2, error));
    EXPECT_THAT(error, HasSubstr("no such file"));
    EXPECT_FALSE(world.scenes().loadSceneNow(3, error));
    EXPECT_THAT(error, HasSubstr("scene \"scenes/a\\nb.json\": no such file"));
    EXPECT_EQ(world.find("Secret"), nullptr);
}

} // namespace

namespace {

// The scene read last stays parsed for the next load of it, but a file written since is read again,
// even one of the same length.
TEST_F(SceneManagerTest, ASceneLoadedAgainIsReadAgainOnceItsFileChanged) {
    std::string error;
    ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
    EXPECT_THAT(rootNames(), ElementsAre("A"));
    content.write("scenes/a.json", R"([{"name": "Z", "components": [{"type": "Tracer", "label": "z"}]}])");
    ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
    EXPECT_THAT(rootNames(), ElementsAre("Z"));
    // Another scene in between, then back to the changed one.
    ASSERT_TRUE(world.scenes().loadSceneNow(1, error)) << error;
    ASSERT_TRUE(world.scenes().loadSceneNow(0, error)) << error;
    EXPECT_THAT(rootNames(), ElementsAre("Z"));
    content.write("scenes/a.json", "[{\"name\": \"Y\", \"nmae\": 1}]");
    EXPECT_FALSE(world.scenes().loadSceneNow(0, error));
    EXPECT_THAT(error, HasSubstr("unknown object member"));
    EXPECT_THAT(rootNames(), ElementsAre("Z"));
}

} // namespace
