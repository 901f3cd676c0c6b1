// Level data: what loads, how references and templates resolve, and the one-line errors.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <gmock/gmock.h>

#include <array>
#include <stdexcept>

using namespace ip;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The hooks of every Probe append here, so the order of entries is the order in which the engine
// ran them, across objects. It is shared by all tests in this file and has to be cleared before a
// part that checks it.
std::vector<std::string> events;

// The values run from 0, and level data may give the number instead of a name: 2 reads as Shoot.
enum class Mode { Idle, Patrol, Shoot };

} // namespace

// A specialisation has to be declared in a namespace that encloses the template, so the unnamed
// namespace is closed for it and opened again after. It must also come before describe registers
// the mode field, which needs these names.
template <> struct ip::EnumNames<Mode> {
    static constexpr std::pair<Mode, const char*> values[] = {
        {Mode::Idle, "idle"}, {Mode::Patrol, "patrol"}, {Mode::Shoot, "shoot"}};
};

namespace {

// One field of every kind level data can set.
class Probe : public Behaviour {
    // Brings in the declaration of describe, which is defined after the class.
    IP_COMPONENT(Probe)
public:
    bool flag = false;
    int count = 0;
    std::uint8_t small = 0;
    float speed = 0;
    double precise = 0;
    // The default "-" marks a probe that level data gave no label, so its hook entries read
    // "-.create".
    std::string label = "-";
    Vec2 v2{0};
    Vec3 v3{0};
    Vec4 v4{0};
    Quat rot{1, 0, 0, 0};
    Color tint;
    Rect area;
    Mode mode = Mode::Idle;
    Handle<SceneObject> target;
    // A reference may point to an object, to a component of a given type or to a Transform. The
    // type of the handle decides what a path given for it has to lead to.
    Handle<Probe> peer;
    Handle<Transform> anchor;
    TemplateRef bullet;
    std::vector<Handle<SceneObject>> route;
    std::vector<bool> switches;
    std::array<int, 2> pair{};
    // Filled in by onCreate and not by level data, so describe leaves it out.
    std::string targetAtCreate;

    // Notes the target's name at this moment, because a later check could not tell whether the
    // reference was set before or after the hook ran.
    void onCreate() override {
        targetAtCreate = target ? target->name() : "-";
        events.push_back(label + ".create");
    }
    void onEnable() override { events.push_back(label + ".enable"); }
    void onStart() override { events.push_back(label + ".start"); }
    void onDestroy() override { events.push_back(label + ".destroy"); }
};
// Ties each name used in level data to its member. A name without an entry here is refused as an
// unknown field, so a new member cannot be set from data until it is listed.
void Probe::describe(Fields<Probe>& f) {
    f.field("flag", &Probe::flag);
    f.field("count", &Probe::count);
    f.field("small", &Probe::small);
    f.field("speed", &Probe::speed);
    f.field("precise", &Probe::precise);
    f.field("label", &Probe::label);
    f.field("v2", &Probe::v2);
    f.field("v3", &Probe::v3);
    f.field("v4", &Probe::v4);
    f.field("rot", &Probe::rot);
    f.field("tint", &Probe::tint);
    f.field("area", &Probe::area);
    f.field("mode", &Probe::mode);
    f.field("target", &Probe::target);
    f.field("peer", &Probe::peer);
    f.field("anchor", &Probe::anchor);
    f.field("bullet", &Probe::bullet);
    f.field("route", &Probe::route);
    f.field("switches", &Probe::switches);
    f.field("pair", &Probe::pair);
}

class Marker : public Behaviour {
    IP_COMPONENT(Marker)
};
// Registers no fields, so in level data a Marker takes nothing of its own. It serves where only
// the type matters, as in the case of a wrong component type.
void Marker::describe(Fields<Marker>&) {}

// Each test gets its own content directory with a small set of templates, some good and some
// broken on purpose, and a world that looks templates up there.
class LoaderTest : public test::WorldFixture {
protected:
    LoaderTest() {
        // The registry is a single shared instance while this constructor runs for each test, so
        // in one process the same types are added again and again.
        Registry::instance().add<Probe>();
        Registry::instance().add<Marker>();
        events.clear();
        // A gun whose references name its own parts; a turret carrying a gun copy.
        content.write("templates/gun.json", R"({"name": "Gun",
            "components": [{"type": "Probe", "label": "gun", "target": "/Gun/Barrel",
                            "peer": "/Gun/Barrel:Probe"}],
            "children": [{"name": "Barrel", "components": [{"type": "Probe", "label": "barrel",
                                                             "target": "/Gun"}]}]})");
        // The turret nests a gun and changes its speed to 2. This gives two layers of paths and
        // overrides, as a scene may override the nested copy once more.
        content.write("templates/turret.json", R"({"name": "Turret",
            "components": [{"type": "Probe", "label": "turret", "target": "/Turret/Gun/Barrel"}],
            "children": [{"template": "templates/gun",
                          "overrides": {"components": {"Probe": {"speed": 2}}}}]})");
        content.write("templates/twin.json", R"({"name": "Twin", "components": [
            {"type": "Probe", "label": "first"}, {"type": "Probe", "label": "second"}]})");
        // A template that contains itself, and below it a pair that contain each other. Without a
        // check for this, building one would not end.
        content.write("templates/self.json",
                      R"({"name": "Self", "children": [{"template": "templates/self"}]})");
        content.write("templates/ping.json",
                      R"({"name": "Ping", "children": [{"template": "templates/pong"}]})");
        content.write("templates/pong.json",
                      R"({"name": "Pong", "children": [{"template": "templates/ping"}]})");
        content.write("templates/slowgun.json", R"({"name": "Slow",
            "components": [{"type": "Probe", "speed": "fast"}]})");
        content.write("templates/oddgun.json", R"({"name": "Odd", "components": [{"type": "Gizmo"}]})");
        world.scenes().templates().setContentDir(content.path());
    }
    // The `which`-th probe of the object at `path`; a missing one fails the test by exception.
    Probe& at(const char* path, std::size_t which = 0) {
        // Throwing rather than returning null lets the tests use the result directly. An index
        // past the last probe throws as well, from the vector's at.
        SceneObject* o = world.objectAtPath(path);
        if (!o) throw std::runtime_error(std::string("nothing at ") + path);
        return *o->getComponents<Probe>().at(which);
    }

    test::ContentDir content;
};

TEST_F(LoaderTest, EveryKindOfFieldReadsIntoItsMember) {
    load(R"([
        // Comments of both kinds are allowed.
        {"name": "A", "components": [{"type": "Probe", /* every codec */
            "flag": true, "count": -7, "small": 200, "speed": 2.5, "precise": 0.1, "label": "h\u00e9\n",
            "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4], "rot": [0, 90, 0],
            "tint": "#ff000080", "area": [1, 2, 30, 40], "mode": "patrol", "bullet": "templates/gun",
            "switches": [true, false, true], "pair": [3, 4]}]},
        {"name": "B", "components": [{"type": "Probe",
            "speed": 3, "rot": [0, 0.7071068, 0, 0.7071068], "tint": [0.5, 0.25, 0], "mode": 2,
            "bullet": null}]}
    ])");
    Probe& a = at("/A");
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.count, -7);
    EXPECT_EQ(a.small, 200);
    EXPECT_FLOAT_EQ(a.speed, 2.5f);
    EXPECT_DOUBLE_EQ(a.precise, 0.1);
    EXPECT_EQ(a.label, "h\xc3\xa9\n");
    EXPECT_EQ(a.v2, Vec2(1, 2));
    EXPECT_EQ(a.v3, Vec3(1, 2, 3));
    EXPECT_EQ(a.v4, Vec4(1, 2, 3, 4));
    // A turn of 90 degrees about y takes the z axis to the x axis, so x comes out close to 1.
    // Degrees read as radians, or the angles in another order, would fail.
    EXPECT_NEAR((a.rot * Vec3(0, 0, 1)).x, 1, 1e-5) << "three numbers are Euler degrees";
    // In the text form the last two digits are alpha: 80 in hex is 128, and 128 / 255 is about
    // 0.5.
    EXPECT_EQ(a.tint, (Color{1, 0, 0, 128 / 255.0f}));
    EXPECT_EQ(a.area, (Rect{1, 2, 30, 40}));
    EXPECT_EQ(a.mode, Mode::Patrol);
    EXPECT_EQ(a.bullet.path, "templates/gun");
    EXPECT_EQ(a.switches, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(a.pair, (std::array<int, 2>{3, 4}));

    Probe& b = at("/B");
    EXPECT_FLOAT_EQ(b.speed, 3) << "an integer is a fine float";
    // The same 90 degree turn as for A, written as a quaternion. The numbers in the data put w
    // last, while Quat takes it first, so a mix-up of the order shows here.
    EXPECT_NEAR((b.rot * Vec3(0, 0, 1)).x, 1, 1e-5) << "four numbers are x, y, z, w";
    EXPECT_EQ(b.tint, (Color{0.5f, 0.25f, 0, 1})) << "alpha defaults to 1";
    EXPECT_EQ(b.mode, Mode::Shoot) << "an enum may be given by number";
    EXPECT_TRUE(b.bullet.empty());
}

// An index counts only siblings of the same name, from 0, and may be left out for the first:
// "/Level/J3" is j0 and "/Level/J3[2]" is j2. Boss stands before Level in the file, so its paths
// can be resolved only after all objects have been built.
TEST_F(LoaderTest, ReferencesNameObjectsAndComponentsByPath) {
    // The boss refers forward, into siblings that share a name.
    load(R"([
        {"name": "Boss", "components": [{"type": "Probe", "label": "boss", "target": "/Level/J3[1]",
            "peer": "/Level/J3[2]:Probe", "anchor": "/Level/J3", "route": ["/Level/J3[2]", "/Level", null]}]},
        {"name": "Level", "children": [
            {"name": "J3", "components": [{"type": "Probe", "label": "j0"}]},
            {"name": "J3", "components": [{"type": "Probe", "label": "j1"}]},
            {"name": "J3", "components": [{"type": "Probe", "label": "j2", "target": "", "peer": null,
                                           "anchor": "/Level/J3[1]:Transform"}]}]}
    ])");
    Probe& boss = at("/Boss");
    SceneObject* j1 = world.objectAtPath("/Level/J3[1]");
    ASSERT_TRUE(boss.target);
    EXPECT_EQ(boss.target.get(), j1);
    EXPECT_EQ(boss.peer->label, "j2");
    // The path names no component. The handle is for a Transform, and that type is enough to pick
    // the right one from the object.
    EXPECT_EQ(&boss.anchor->object(), world.objectAtPath("/Level/J3"));
    ASSERT_EQ(boss.route.size(), 3u);
    EXPECT_EQ(boss.route[0]->getComponent<Probe>()->label, "j2");
    EXPECT_EQ(boss.route[1]->name(), "Level");
    // The null keeps its place in the list, so the size stays 3 and the indices of the other
    // entries do not shift.
    EXPECT_FALSE(boss.route[2]) << "null in a list is a missing entry";
    EXPECT_EQ(boss.targetAtCreate, "J3") << "references are set before any onCreate";

    Probe& j2 = at("/Level/J3[2]");
    EXPECT_FALSE(j2.target) << "an empty reference reads as missing";
    EXPECT_FALSE(j2.peer);
    // The component can also be named after a colon, which leads to the same Transform as the
    // handle's type alone would.
    EXPECT_EQ(&j2.anchor->object(), j1);
}

TEST_F(LoaderTest, ReferencesIntoALongRowOfSiblingsNameWhatThePathsName) {
    // A row longer than the loader scans sibling by sibling, names repeating in a pattern; every
    // reference must land where the world's own path look-up lands.
    std::string row, route;
    const char* names[] = {"Post", "Rail", "Post", "Gate"};
    // Each probe is labelled with its place in the row, which later tells the 40 objects apart
    // even where their names are equal.
    for (int i = 0; i < 40; ++i)
        row += std::string(i ? "," : "") + R"({"name": ")" + names[i % 4] + R"(", "components": [
            {"type": "Probe", "label": ")" +
               std::to_string(i) + R"("}]})";
    std::vector<std::string> paths;
    int seen[4] = {};
    for (int i = 0; i < 40; ++i) {
        // Rows 0 and 2 of the pattern are both "Post", so they share a counter. The first entries
        // become Post, Rail, Post[1], Gate, Post[2], Rail[1]. Counting per slot of the pattern
        // would give the wrong index from the second Post on.
        const int n = i % 4 == 2 ? 0 : i % 4; // the two "Post" share one count
        const int index = seen[n]++;
        paths.push_back(std::string("/Row/") + names[i % 4] +
                        (index ? "[" + std::to_string(index) + "]" : ""));
        route += std::string(i ? "," : "") + "\"" + paths.back() + "\"";
    }
    load(R"([{"name": "Row", "children": [)" + row + R"(]},
             {"name": "Walker", "components": [{"type": "Probe", "route": [)" +
         route + "]}]}]");
    Probe& walker = at("/Walker");
    ASSERT_EQ(walker.route.size(), 40u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Two separate checks: the loader agrees with the world's look-up, and that look-up finds
        // the object this path was made for. Without the label both could be wrong in the same
        // way.
        SceneObject* named = world.objectAtPath(paths[i]);
        ASSERT_TRUE(named) << paths[i];
        EXPECT_EQ(walker.route[i].get(), named) << paths[i];
        EXPECT_EQ(named->getComponent<Probe>()->label, std::to_string(i)) << paths[i];
    }
}
// Inside a template "/Gun" means the root of the copy being built. The scene holds two guns, and
// the second is "/Level/Gun[1]", so resolving the template's paths against the whole scene would
// leave both copies pointing to the first one or to nothing.
TEST_F(LoaderTest, TemplateCopiesReferToTheirOwnObjects) {
    load(
        R"([{"name": "Level", "children": [{"template": "templates/gun"}, {"template": "templates/gun"}]}])");
    for (const char* path : {"/Level/Gun", "/Level/Gun[1]"}) {
        SCOPED_TRACE(path);
        SceneObject* gun = world.objectAtPath(path);
        ASSERT_NE(gun, nullptr);
        // Looked up from the gun itself, so that it is this copy's barrel and not the other one's.
        SceneObject* barrel = &gun->transform().find("Barrel")->object();
        Probe& g = *gun->getComponent<Probe>();
        EXPECT_EQ(g.target.get(), barrel);
        EXPECT_EQ(g.peer.get(), barrel->getComponent<Probe>());
        EXPECT_EQ(barrel->getComponent<Probe>()->target.get(), gun);
    }
    EXPECT_NE(at("/Level/Gun").target, at("/Level/Gun[1]").target);

    // A spawned copy is remapped the same way and is created inside spawn.
    events.clear();
    SceneObject* spawned = world.spawn({"templates/gun"}, {5, 0, 0}, Quat(1, 0, 0, 0));
    ASSERT_NE(spawned, nullptr);
    EXPECT_EQ(spawned->getComponent<Probe>()->target.get(), &spawned->transform().find("Barrel")->object());
    // The parent comes before the child, and each probe is enabled right after it is created. No
    // start is listed because no frame has been stepped yet.
    EXPECT_THAT(events, ElementsAre("gun.create", "gun.enable", "barrel.create", "barrel.enable"));
    EXPECT_FLOAT_EQ(spawned->transform().position().x, 5);
}

// Each path is resolved in the file it was written in. "/Level" in the override is an object of
// the scene, while the "/Gun/Barrel" paths in the template still mean the copy's own barrel,
// although the scene has renamed both parts.
TEST_F(LoaderTest, OverridesChangeTheCopyAndResolveInTheOverridingFile) {
    load(R"([
        {"name": "Level"},
        {"template": "templates/gun", "overrides": {
            "name": "LeftGun", "tag": "enemy", "layer": "Ignore Raycast", "active": true,
            "transform": {"position": [1, 2, 3]},
            "components": {"Probe": {"speed": 9, "target": "/Level"}},
            "children": {"Barrel": {"name": "Muzzle", "components": {"Probe": {"label": "muzzle"}}}},
            "addComponents": [{"type": "Marker"}],
            "addChildren": [{"name": "Sight", "components": [{"type": "Probe", "label": "sight",
                                                                "target": "/LeftGun/Muzzle"}]}]}},
        {"template": "templates/twin", "overrides": {"components": {"Probe[1]": {"label": "changed"}}}},
        {"template": "templates/turret", "overrides": {
            "children": {"Gun/Barrel": {"components": {"Probe": {"label": "deep"}}}}}}
    ])");
    SceneObject* gun = world.objectAtPath("/LeftGun");
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->tag(), "enemy");
    // The layer is given by name and stored as its number, which is 2 for "Ignore Raycast".
    EXPECT_EQ(gun->layer(), 2);
    EXPECT_EQ(gun->transform().localPosition(), Vec3(1, 2, 3));
    Probe& g = *gun->getComponent<Probe>();
    EXPECT_FLOAT_EQ(g.speed, 9);
    EXPECT_EQ(g.label, "gun") << "fields not overridden keep the template's values";
    EXPECT_EQ(g.target.get(), world.objectAtPath("/Level")) << "an override names scene objects";
    EXPECT_EQ(g.peer->label, "muzzle") << "the template's own reference follows the renamed child";
    EXPECT_NE(gun->getComponent<Marker>(), nullptr);
    // The added child names its target by the new names, LeftGun and Muzzle, so a path in the
    // overriding file sees the tree as it is after the overrides.
    EXPECT_EQ(at("/LeftGun/Sight").target.get(), world.objectAtPath("/LeftGun/Muzzle"));

    EXPECT_EQ(at("/Twin", 0).label, "first");
    // "Probe[1]" picks the second component of that type, again counted from 0; the first one
    // keeps its own label.
    EXPECT_EQ(at("/Twin", 1).label, "changed");

    // Nested: the turret's gun copy has the turret's override and the scene's deep one.
    EXPECT_EQ(at("/Turret").target.get(), world.objectAtPath("/Turret/Gun/Barrel"));
    // The speed comes from the turret file and the barrel's label from the scene, so both layers
    // apply to the one copy and neither undoes the other.
    EXPECT_FLOAT_EQ(at("/Turret/Gun").speed, 2);
    EXPECT_EQ(at("/Turret/Gun/Barrel").label, "deep");
    EXPECT_EQ(at("/Turret/Gun").target.get(), world.objectAtPath("/Turret/Gun/Barrel"));
}

TEST_F(LoaderTest, InactiveObjectsAreBuiltButWaitForActivation) {
    // Kid is not marked inactive itself; it waits because its parent is.
    load(R"([
        {"name": "Shown", "components": [{"type": "Probe", "label": "shown"},
                                         {"type": "Probe", "label": "off", "enabled": false}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Probe", "label": "hidden"}],
         "children": [{"name": "Kid", "components": [{"type": "Probe", "label": "kid"}]}]}
    ])");
    // A disabled behaviour on an active object is created but not enabled.
    EXPECT_THAT(events, ElementsAre("shown.create", "shown.enable", "off.create"));
    // Two frames, so a start that ran again on the second would show up. The disabled probe gets
    // no start at all.
    step(2);
    EXPECT_THAT(events, ElementsAre("shown.create", "shown.enable", "off.create", "shown.start"));
    SceneObject* hidden = world.objectAtPath("/Hidden");
    ASSERT_NE(hidden, nullptr);
    // Looking up by name passes over inactive objects, while the path look-up above finds them, so
    // the handle for waking the object has to come from the path.
    EXPECT_EQ(world.find("Hidden"), nullptr);
    events.clear();
    hidden->setActive(true);
    // Activation runs the delayed create and enable at once, for the object and then for its
    // child. The starts wait for the next step.
    EXPECT_THAT(events, ElementsAre("hidden.create", "hidden.enable", "kid.create", "kid.enable"));
    step();
    EXPECT_THAT(events, ElementsAre("hidden.create", "hidden.enable", "kid.create", "kid.enable",
                                    "hidden.start", "kid.start"));
}

// One broken level text and the parts its error must contain. The message is put together as
// place, object path and fault.
struct BadScene {
    const char* name;
    std::string text;
    const char* where; // the start of the line: exact "file:line:col: " or just the file
    const char* path;  // the object path named, or nullptr where none exists (syntax)
    const char* what;
};

TEST_F(LoaderTest, BadDataGivesOneLineAndKeepsThePreviousScene) {
    const std::string lead = R"([{"name": "Level", "children": [{"name": "J3"}]},
        {"name": "B", "components": [{"type": "Marker"}]},
        {"name": "A", "components": [{"type": "Probe", )";
    auto field = [&](const char* member) { return lead + member + "}]}]"; };
    const BadScene cases[] = {
        {"MissingComma", "[\n  {\"name\": \"a\"}\n  {\"name\": \"b\"}\n]", "test.json:3:3: ", nullptr,
         "expected ',' or ']'"},
        {"TrailingGarbage", R"([{"name": "a"}] x)", "test.json:1:17: ", nullptr, "after the end"},
        {"CommentLeftOpenAtTheEnd", "[{\"name\": \"a\"}]\n/* to do", "test.json:2:1: ", nullptr,
         "comment is never closed"},
        {"CommentLeftOpenInside", R"([/* {"name": "a"}])", "test.json:1:2: ", nullptr, "never closed"},
        {"DeepNesting", std::string(5000, '['), "test.json:", nullptr, "too deep"},
        {"UnknownType", R"([{"name": "Level", "components": [{"type": "Probee"}]}])",
         "test.json:1:", "/Level", "unknown component type \"Probee\""},
        {"UnknownField", R"([
  {"name": "Level", "children": [
    {"name": "J3"},
    {"name": "J3"},
    {"name": "J3", "components": [{"type": "Probe", "speeed": 3}]}
  ]}
])",
         "test.json:5:53: ", "/Level/J3[2]", "unknown field \"speeed\" of Probe"},
        {"UnknownObjectMember", R"([{"name": "Level", "nmae": "x"}])", "test.json:1:", "/Level",
         "unknown object member \"nmae\""},
        {"StringForFloat", field(R"("speed": "fast")"), "test.json:3:", "/A", "expected a number"},
        {"TwoNumbersForVec3", field(R"("v3": [1, 2])"), "test.json:3:", "/A", "array of 3 numbers"},
        {"BadColourText", field(R"("tint": "#12zz56")"), "test.json:3:", "/A", "bad colour text"},
        {"UnknownEnumName", field(R"("mode": "sleep")"), "test.json:3:", "/A", "one of \"idle\", \"patrol\""},
        {"IntegerOutOfRange", field(R"("small": 300)"), "test.json:3:", "/A", "out of range"},
        {"FloatOutOfRange", field(R"("speed": 1e39)"), "test.json:3:", "/A", "out of range"},
        {"ZeroQuaternion", field(R"("rot": [0, 0, 0, 0])"), "test.json:3:", "/A", "all zero"},
        {"ObjectPathNamesNothing", field(R"("target": "/Level/Nope")"), "test.json:3:", "/A",
         "reference \"/Level/Nope\" names nothing"},
        {"SiblingIndexBeyondTheSiblings", field(R"("target": "/Level/J3[1]")"), "test.json:3:", "/A",
         "names nothing"},
        {"ComponentPathWithWrongType", field(R"("peer": "/B:Marker")"), "test.json:3:", "/A", "not a Probe"},
        {"ComponentPathWithoutThatComponent", field(R"("peer": "/B")"), "test.json:3:", "/A",
         "names no such component"},
        {"TemplateRefNamesNothing", field(R"("bullet": "templates/nope")"), "test.json:3:", "/A",
         "templates/nope"},
        {"TemplateRefWithBadField", field(R"("bullet": "templates/slowgun")"), "test.json:3:", "/A",
         "templates/slowgun.json:2:"},
        {"UnknownTemplate", R"([{"name": "Level", "children": [{"template": "templates/nope"}]}])",
         "test.json:1:", "/Level", "template \"templates/nope\": no such file"},
        {"TemplateClimbsOut", R"([{"template": "../secret"}])", "test.json:1:", "/", "climb out"},
        {"TemplateFromTheRoot", R"([{"template": "/etc/passwd"}])", "test.json:1:", "/", "relative"},
        {"TemplateNameLongerThanAFileName", R"([{"template": "templates/)" + std::string(300, 'x') + R"("}])",
         "test.json:1:", "/", "too long"},
        {"TemplateThatIsAFolder", R"([{"template": "templates"}])", "test.json:1:", "/", "no such file"},
        {"FieldNameWithANewline", field(R"("spe\ned": 3)"), "test.json:3:", "/A",
         "unknown field \"spe\\ned\" of Probe"},
        {"ObjectNameWithANewline", R"([{"name": "Le\nvel", "components": [{"type": "Probee"}]}])",
         "test.json:1:", "/Le\\nvel", "unknown component type"},
        {"TemplateIncludesItself", R"([{"template": "templates/self"}])", "templates/self.json:1:", "/Self",
         "contains itself"},
        {"TemplatesIncludeEachOther", R"([{"template": "templates/ping"}])",
         "templates/pong.json:1:", "/Pong", "contains itself"},
        {"UnknownOverrideKey", R"([{"template": "templates/gun", "overrides": {"colour": 1}}])",
         "test.json:1:", "/Gun", "unknown override \"colour\""},
        {"UnknownChildInOverrides", R"([
    {"template": "templates/gun", "overrides": {"children": {"Nozzle": {}}}}
])",
         "test.json:2:62: ", "/Gun", "no child \"Nozzle\""},
        {"OverrideOfAMissingComponent",
         R"([{"template": "templates/gun", "overrides": {"components": {"Marker": {}}}}])",
         "test.json:1:", "/Gun", "no component \"Marker\""},
        {"BadComponentIndexInOverrides",
         R"([{"template": "templates/twin", "overrides": {"components": {"Probe[x]": {}}}}])",
         "test.json:1:", "/Twin", "Type[n]"},
        {"BadFieldInsideATemplate", R"([{"name": "Level", "children": [{"template": "templates/slowgun"}]}])",
         "templates/slowgun.json:2:", "/Slow", "expected a number"},
        {"BadFieldInAnOverrideOfTheSecondCopy", R"([{"name": "Level", "children": [
            {"template": "templates/gun"},
            {"template": "templates/gun", "overrides": {"children": {"Barrel": {"components": {
                "Probe": {"speed": "x"}}}}}}]}])",
         "test.json:4:", "/Level/Gun[1]/Barrel", "expected a number"},
        {"ErrorAfterNestedCopies", R"([{"name": "Level", "children": [{"template": "templates/turret"}]},
            {"name": "B", "components": [{"type": "Probee"}]}])",
         "test.json:2:", "/B", "unknown component type"},
        {"ErrorInsideANestedCopy", R"([{"name": "Level", "children": [{"template": "templates/turret",
            "overrides": {"children": {"Gun": {"addComponents": [{"type": "Gizmo"}]}}}}]}])",
         "test.json:2:", "/Level/Turret/Gun", "unknown component type \"Gizmo\""},
    };

    // This scene has to survive every failed load below. It holds a probe, so tearing it down
    // would leave a trace in events.
    load(
        R"([{"name": "Old", "components": [{"type": "Probe", "label": "old"}], "children": [{"name": "Kid"}]}])");
    // A handle turns empty when its object is destroyed. Checking handles therefore also catches
    // an old scene that was replaced by another with the same number of objects.
    std::vector<Handle<SceneObject>> before;
    for (SceneObject* o : world.allObjects())
        before.emplace_back(o);
    // Drops the create and enable entries of the old scene, so that anything found at the end
    // comes from the failed loads.
    events.clear();

    for (const BadScene& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = loadError(c.text);
        EXPECT_THAT(error, StartsWith(c.where));
        // Syntax errors come up before any object exists, so those cases have no path to look for.
        if (c.path) {
            EXPECT_THAT(error, HasSubstr(std::string(": ") + c.path + ": "));
        }
        EXPECT_THAT(error, HasSubstr(c.what));
        // Names from the data may hold newlines, as in the two cases made for it. They have to be
        // escaped for the message to stay on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;

        // Checked inside the loop so that the case which left something behind is the one named;
        // ASSERT stops there, as the later counts would be off too.
        ASSERT_EQ(world.allObjects().size(), before.size()) << "nothing half-built is left";
        for (auto& h : before)
            EXPECT_TRUE(h);
    }
    // A failed load must be found out before any hook runs: a create entry would come from the
    // discarded scene and a destroy entry from the old one.
    EXPECT_TRUE(events.empty()) << "no hook ran, for the old scene or the discarded one";
    EXPECT_EQ(world.roots().size(), 1u);
}

TEST_F(LoaderTest, AFailedSpawnLeavesNothingUnderItsParent) {
    auto& parent = make("Parent");
    // The two templates fail for different reasons, an unknown component type and a wrong value
    // for a field. In both cases the half-made copy has to be removed again from under the parent.
    EXPECT_EQ(world.spawn({"templates/oddgun"}, {0, 0, 0}, Quat(1, 0, 0, 0), &parent.transform()), nullptr);
    EXPECT_EQ(world.spawn({"templates/slowgun"}, {0, 0, 0}, Quat(1, 0, 0, 0), &parent.transform()), nullptr);
    EXPECT_TRUE(parent.transform().children().empty());
    // Only the parent is left. The check of its children alone would miss a copy that was detached
    // but still in the world.
    EXPECT_EQ(world.allObjects().size(), 1u);
    // A good copy under the same parent is still made.
    EXPECT_NE(world.spawn({"templates/gun"}, {0, 0, 0}, Quat(1, 0, 0, 0), &parent.transform()), nullptr);
    EXPECT_EQ(parent.transform().children().size(), 1u);
}

} // namespace
