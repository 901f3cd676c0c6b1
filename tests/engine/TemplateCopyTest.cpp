// Template copies after the first follow the plan the first one left, not the level data: they must
// come out exactly as a copy read from the level data would, references remapped to their own parts.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

using namespace ip;

namespace {

class Part : public Behaviour {
    IP_COMPONENT(Part)
public:
    std::string label = "-";
    float speed = 0;
    Color tint;
    Handle<SceneObject> target;
    Handle<Part> peer;
    std::vector<Handle<SceneObject>> route;
    TemplateRef shot;
    int clamped = 0; // through a setter that clamps
};
void Part::describe(Fields<Part>& f) {
    f.field("label", &Part::label)
        .field("speed", &Part::speed, [](float v) { return v < 0 ? std::string("must be 0 or more") : ""; })
        .field("tint", &Part::tint)
        .field("target", &Part::target)
        .field("peer", &Part::peer)
        .field("route", &Part::route)
        .field("shot", &Part::shot)
        .property<int>(
            "clamped", [](const Part& p) { return p.clamped; },
            [](Part& p, int v) { p.clamped = std::min(v, 10); });
}

// Everything level data and dumps can see of a copy, with references written as paths inside it.
class CopyWriter : public FieldWriter {
public:
    explicit CopyWriter(const SceneObject& root) : root_(root) {}
    Json objectPath(const SceneObject* o) const override {
        if (!o) return nullptr;
        std::string path;
        for (const SceneObject* x = o; x != &root_; x = &x->transform().parent()->object()) {
            path = "/" + x->name() + path;
            if (!x->transform().parent()) return "outside:" + o->path();
        }
        return "." + path;
    }

private:
    const SceneObject& root_;
};

Json describeCopy(const SceneObject& root) {
    CopyWriter writer(root);
    Json out = Json::array();
    std::vector<const SceneObject*> stack{&root};
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        Json comps = Json::array();
        for (auto& c : o->components()) {
            Json fields = Json::object();
            for (const FieldInfo& f : c->type().fields)
                fields[f.name] = f.write(*c, writer);
            comps.push_back({{"type", c->typeName()}, {"enabled", c->enabled()}, {"fields", fields}});
        }
        out.push_back({{"path", writer.objectPath(o)},
                       {"tag", o->tag()},
                       {"layer", o->layer()},
                       {"active", o->activeSelf()},
                       {"components", comps}});
        const auto& kids = o->transform().children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(&(*it)->object());
    }
    return out;
}

class TemplateCopyTest : public test::WorldFixture {
protected:
    TemplateCopyTest() {
        Registry::instance().add<Part>();
        // A gun whose fields name its own parts, inside a turret that overrides it and adds to it.
        content.write("templates/gun.json", R"({"name": "Gun", "tag": "Enemy", "layer": 9,
            "components": [{"type": "Part", "label": "gun", "target": "/Gun/Barrel", "speed": 3,
                            "peer": "/Gun/Barrel:Part", "route": ["/Gun", "/Gun/Barrel"],
                            "tint": "#ff8000", "shot": "templates/shot", "clamped": 40}],
            "children": [{"name": "Barrel", "active": false,
                          "components": [{"type": "Part", "label": "barrel", "target": "/Gun"}]}]})");
        content.write("templates/shot.json", R"({"name": "Shot", "components": [{"type": "Part"}]})");
        content.write("templates/turret.json", R"({"name": "Turret",
            "components": [{"type": "Part", "label": "turret", "target": "/Turret/Cannon/Barrel",
                            "enabled": false}],
            "children": [{"template": "templates/gun",
                          "overrides": {"name": "Cannon", "tag": "Untagged",
                                        "components": {"Part": {"speed": 5, "target": "/Turret"}},
                                        "children": {"Barrel": {"active": true}},
                                        "addChildren": [{"name": "Sight"}]}}]})");
        world.scenes().templates().setContentDir(content.path());
    }

    SceneObject* spawn(const char* ref) {
        return world.spawn(TemplateRef{ref}, Vec3(1, 2, 3), Quat(1, 0, 0, 0));
    }

    test::ContentDir content;
};

TEST_F(TemplateCopyTest, LaterCopiesMatchTheFirstAndNameTheirOwnParts) {
    for (const char* ref : {"templates/gun", "templates/turret"}) {
        SCOPED_TRACE(ref);
        SceneObject* first = spawn(ref);
        ASSERT_TRUE(first);
        EXPECT_TRUE(world.scenes().loader().hasPlan(ref));
        SceneObject* second = spawn(ref);
        ASSERT_TRUE(second);
        EXPECT_EQ(describeCopy(*first), describeCopy(*second));
        // Every reference of the second copy lands inside it.
        for (Part* p : second->getComponentsInChildren<Part>(true)) {
            if (p->target) {
                EXPECT_EQ(&p->target->transform().root(), &second->transform());
            }
            if (p->peer) {
                EXPECT_EQ(&p->peer->transform().root(), &second->transform());
            }
            for (auto& h : p->route)
                EXPECT_EQ(&h->transform().root(), &second->transform());
        }
    }
    // The parts' finding indexes see the planned copies like any other.
    EXPECT_EQ(world.findAllWithTag("Enemy").size(), 2u);
    EXPECT_EQ(world.findObjectsOfType<Part>(true).size(), 2u * 2 + 2u * 3);
    Part* turret = world.find("Turret")->getComponent<Part>();
    EXPECT_FALSE(turret->enabled());
    EXPECT_EQ(world.find("Cannon")->getComponent<Part>()->clamped, 10);
}

TEST_F(TemplateCopyTest, ATemplateChangedOnDiskIsReadAgainOnceTheFilesAreForgotten) {
    ASSERT_TRUE(spawn("templates/shot"));
    ASSERT_TRUE(spawn("templates/shot"));
    content.write("templates/shot.json",
                  R"({"name": "Shot", "components": [{"type": "Part", "label": "new", "speed": 7}]})");
    // Still the parsed file until the library forgets it (as a scene load from another folder does).
    EXPECT_EQ(spawn("templates/shot")->getComponent<Part>()->label, "-");
    world.scenes().templates().clear();
    EXPECT_FALSE(world.scenes().loader().hasPlan("templates/shot"));
    SceneObject* fresh = spawn("templates/shot");
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getComponent<Part>()->label, "new");
    SceneObject* planned = spawn("templates/shot");
    ASSERT_TRUE(world.scenes().loader().hasPlan("templates/shot"));
    EXPECT_EQ(describeCopy(*fresh), describeCopy(*planned));
}

// A scene's copies, nested ones too, are made by the plans the first copies leave (overrides and
// references from the scene on top), and the scene comes out as one read wholly from the level data.
TEST_F(TemplateCopyTest, AScenesCopiesFollowPlansAndMatchTheLevelData) {
    const std::string scene = R"([{"name": "Level", "children": [
        {"template": "templates/turret"},
        {"template": "templates/turret", "overrides": {"name": "Second", "layer": 4,
            "children": {"Cannon": {"components": {"Part": {"speed": 8, "target": "/Level/Turret"}},
                                    "addChildren": [{"name": "Scope"}]}}}},
        {"template": "templates/gun", "overrides": {"components": {"Part": {"peer": "/Level/Second:Part"}},
            "addComponents": [{"type": "Part", "label": "extra", "target": "/Level/Gun/Barrel"}]}},
        {"template": "templates/gun"}]}])";
    auto build = [&](World& w, bool planning) {
        w.scenes().templates().setContentDir(content.path());
        w.scenes().loader().setPlanning(planning);
        std::string error;
        EXPECT_TRUE(w.scenes().loadText(scene, "scene.json", error)) << error;
        SceneObject* level = w.objectAtPath("/Level");
        return level ? describeCopy(*level) : Json();
    };
    const Json planned = build(world, true);
    for (const char* ref : {"templates/turret", "templates/gun"})
        EXPECT_TRUE(world.scenes().loader().hasPlan(ref)) << ref;
    World fromData;
    EXPECT_EQ(planned, build(fromData, false));
    EXPECT_FALSE(fromData.scenes().loader().hasPlan("templates/gun"));
    EXPECT_EQ(world.objectAtPath("/Level/Second/Cannon")->getComponent<Part>()->speed, 8);
    EXPECT_EQ(world.objectAtPath("/Level/Turret/Cannon")->getComponent<Part>()->speed, 5);
    // A spawn of the nested template follows its plan too.
    SceneObject* spawned = world.spawn(TemplateRef{"templates/turret"}, Vec3(0, 0, 0), Quat(1, 0, 0, 0));
    ASSERT_TRUE(spawned);
    EXPECT_EQ(describeCopy(*spawned), describeCopy(*world.objectAtPath("/Level/Turret")));
}

// Every template the game ships: the copy that follows the plan against one read from the level
// data, taken in the same state of the world (same random numbers, class-wide state as fresh), with
// the hooks that ran inside the spawn included.
TEST(ContentTemplateCopyTest, EveryShippedTemplateCopiesAsItsLevelDataReads) {
    test::registerTypes();
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(IRONPULSE_CONTENT_DIR) / "templates";
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::string ref = "templates/" + fs::relative(entry.path(), dir).replace_extension().generic_string();
        SCOPED_TRACE(ref);
        World world;
        world.scenes().templates().setContentDir(IRONPULSE_CONTENT_DIR);
        auto copy = [&] {
            Registry::instance().resetClassState();
            world.random().seed(11);
            return world.spawn(TemplateRef{ref}, Vec3(4, 0, 2), Quat(1, 0, 0, 0));
        };
        SceneObject* read = copy();
        ASSERT_TRUE(read);
        const Json fromData = describeCopy(*read);
        world.destroyImmediate(*read);
        ASSERT_TRUE(world.scenes().loader().hasPlan(ref));
        SceneObject* planned = copy();
        ASSERT_TRUE(planned);
        EXPECT_EQ(fromData, describeCopy(*planned));
        ++checked;
    }
    Registry::instance().resetClassState();
    EXPECT_GT(checked, 50);
}

} // namespace
