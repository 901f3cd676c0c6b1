// The render components as level data: what loads, what dumps show, and the errors for bad values.
#include "app/Report.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSettings.h"
#include "support/WorldFixture.h"

#include <gmock/gmock.h>

namespace ip::test {
namespace {

using ::testing::HasSubstr;

// One scene holds the render components with values chosen to be recognisable later. The first
// test loads it and reads the values from the components themselves; the second loads it again,
// runs a frame, and reads them from the JSON dump, then feeds a dumped mesh back through the
// loader. The last test uses small scenes of its own, each with one bad component, and checks the
// error text. A number changed here has to be changed in the expectations of both tests that load
// it.
constexpr const char* kScene = R"([
  {"name": "Main Camera", "tag": "MainCamera", "transform": {"position": [0, 1, -10]},
   "components": [{"type": "Camera", "fieldOfView": 50, "near": 0.5, "far": 200,
                   "viewport": [0, 0, 0.5, 1], "depth": 2}]},
  {"name": "Spare", "components": [{"type": "Camera", "enabled": false}]},
  {"name": "Sky", "components": [{"type": "RenderSettings",
      "skyMaterial": {"name": "night", "color": "#102040", "texture": "textures/night.png"}}]},
  {"name": "Dlight", "components": [{"type": "Light", "kind": "directional", "intensity": 0.4}]},
  {"name": "Lamp", "components": [{"type": "Light", "kind": "point", "color": [1, 0.5, 0], "range": 7}]},
  {"name": "Turret", "transform": {"position": [0, 1, 5]}, "components": [
     {"type": "MeshRenderer", "mesh": "sphere",
      "material": {"color": [1, 0, 0, 0.5], "transparent": true}}],
   "children": [{"name": "Shard", "components": [{"type": "MeshRenderer", "enabled": false,
      "mesh": {"vertices": [[0, 0, 0], [0, 1, 0], [1, 0, 0]], "triangles": [0, 1, 2],
               "uv": [[0, 0], [0, 1], [1, 0]]}}]}]},
  {"name": "PredictionLine", "components": [{"type": "LineRenderer",
      "points": [[0, 0, 0], [0, 1, 4]], "startWidth": 0.3, "endWidth": 0.05}]},
  {"name": "particleJetpack2", "components": [{"type": "Particles", "startSize": 0.4,
      "emissionRate": 30, "lifetime": 0.5, "scale": 0.15, "playOnCreate": false}]}
])";

// Adds nothing to the fixture but a suite name. GoogleTest builds a new fixture object for each
// test, so no test sees the scene another one loaded.
class LevelDataTest : public WorldFixture {};

TEST_F(LevelDataTest, RenderComponentsLoadFromLevelData) {
    load(kScene);
    Camera* cam = Camera::main(world);
    // ASSERT ends the test here on null, because the lines below read through the pointer.
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(cam->object().name(), "Main Camera");
    EXPECT_FLOAT_EQ(cam->fieldOfView, 50);
    EXPECT_FLOAT_EQ(cam->nearClip, 0.5f);
    EXPECT_FLOAT_EQ(cam->farClip, 200);
    EXPECT_EQ(cam->viewport, (Rect{0, 0, 0.5f, 1}));
    EXPECT_EQ(cam->depth, 2);
    // Two cameras are loaded, but Spare has "enabled": false, so only Main Camera is counted.
    EXPECT_EQ(Camera::allEnabled(world).size(), 1u);

    RenderSettings* sky = RenderSettings::current(world);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->skyMaterial.name, "night");
    EXPECT_EQ(sky->skyMaterial.texture.path, "textures/night.png");
    // The last two hex digits of #102040 are blue: 0x40 is 64, so the channel is 64 / 255, about
    // 0.251.
    EXPECT_NEAR(sky->skyMaterial.color.b, 64 / 255.0f, 1e-6f);

    auto* dlight = world.find("Dlight")->getComponent<Light>();
    EXPECT_EQ(dlight->kind, LightKind::Directional);
    EXPECT_FLOAT_EQ(dlight->intensity, 0.4f);
    auto* lamp = world.find("Lamp")->getComponent<Light>();
    EXPECT_EQ(lamp->kind, LightKind::Point);
    EXPECT_FLOAT_EQ(lamp->range, 7);

    auto* turret = world.find("Turret")->getComponent<MeshRenderer>();
    EXPECT_EQ(turret->mesh.primitiveName(), "sphere");
    EXPECT_TRUE(turret->material.transparent);
    // The alpha is the fourth number of the colour [1, 0, 0, 0.5]; "transparent" is a key of its
    // own beside it.
    EXPECT_FLOAT_EQ(turret->material.alpha(), 0.5f);
    auto* shard = world.find("Turret")->transform().find("Shard")->object().getComponent<MeshRenderer>();
    EXPECT_FALSE(shard->enabled());
    EXPECT_EQ(shard->mesh.vertexCount(), 3);
    ASSERT_EQ(shard->mesh.normals().size(), 3u); // worked out on load
    // The largest value on each axis, taken separately: x from (1, 0, 0) and y from (0, 1, 0), so
    // no vertex lies at this corner. It is in the mesh's own space, without Turret's position.
    EXPECT_EQ(shard->mesh.bounds().max(), Vec3(1, 1, 0));

    auto* line = world.find("PredictionLine")->getComponent<LineRenderer>();
    EXPECT_EQ(line->positionCount(), 2);
    EXPECT_FLOAT_EQ(line->startWidth, 0.3f);

    auto* jet = world.find("particleJetpack2")->getComponent<Particles>();
    EXPECT_FALSE(jet->isPlaying());
    // The size is startSize times scale: 0.4 * 0.15 = 0.06.
    EXPECT_FLOAT_EQ(jet->particleSize(), 0.4f * 0.15f);

    // The game switches the sky while playing.
    sky->skyMaterial = Material{"Day", Color::white(), {}, false};
    // Asks the world again instead of reading through `sky`, so the check covers what a fresh
    // look-up finds.
    EXPECT_EQ(RenderSettings::current(world)->skyMaterial.name, "Day");
    // Seen from the camera: the sphere is, the disabled shard is not.
    step();
    // The camera is at z = -10 and the sphere at z = 5 on its axis, so the depth is 15, between
    // near 0.5 and far 200.
    EXPECT_TRUE(turret->isVisible());
    // Shard sits at its parent's position, also in front of the camera, so it is the disabled flag
    // that hides it, not its place.
    EXPECT_FALSE(shard->isVisible());
}

// Dumps name every field as level data does, and add the computed `visible` and `isPlaying`.
TEST_F(LevelDataTest, DumpsWriteTheSameFieldsBack) {
    load(kScene);
    // Visibility is settled during a frame, so the dump has to come after one for "visible" to be
    // true on Turret.
    step();
    nlohmann::json dump = app::worldDump(world);
    // Walks the dump's arrays for the object with this path, then for its first component of this
    // type, and returns a copy of that component's fields.
    auto fieldsOf = [&](const std::string& path, const std::string& type) {
        for (const auto& o : dump["objects"])
            if (o["path"] == path)
                for (const auto& c : o["components"])
                    if (c["type"] == type) return c["fields"];
        // FAIL() cannot be used in a lambda that returns a value, so this records the failure and
        // goes on. The null returned below lets the caller's look-ups by key yield null instead of
        // crashing.
        ADD_FAILURE() << "no " << type << " at " << path;
        return nlohmann::json();
    };
    auto cam = fieldsOf("/Main Camera", "Camera");
    // 0.5 has an exact binary form, so a float written to JSON still equals the double here; 0.4
    // would not.
    EXPECT_EQ(cam["near"], 0.5);
    EXPECT_EQ(cam["far"], 200);
    EXPECT_EQ(cam["viewport"], nlohmann::json::parse("[0, 0, 0.5, 1]"));
    auto turret = fieldsOf("/Turret", "MeshRenderer");
    EXPECT_EQ(turret["mesh"], "sphere");
    EXPECT_EQ(turret["visible"], true);
    EXPECT_EQ(turret["material"]["transparent"], true);
    auto shard = fieldsOf("/Turret/Shard", "MeshRenderer");
    EXPECT_EQ(shard["visible"], false);
    EXPECT_EQ(shard["mesh"]["triangles"], nlohmann::json::parse("[0, 1, 2]"));
    EXPECT_EQ(fieldsOf("/Dlight", "Light")["kind"], "directional");
    EXPECT_EQ(fieldsOf("/particleJetpack2", "Particles")["isPlaying"], false);
    EXPECT_EQ(fieldsOf("/Sky", "RenderSettings")["skyMaterial"]["name"], "night");
    EXPECT_EQ(fieldsOf("/PredictionLine", "LineRenderer")["points"].size(), 2u);

    // What a dump writes for a mesh built at run time loads back as the same mesh (in a new scene).
    Mesh original =
        world.find("Turret")->transform().find("Shard")->object().getComponent<MeshRenderer>()->mesh;
    // The dumped mesh is pasted in as JSON text. `original` is a copy held by value, so it does
    // not depend on the first scene once the next one loads.
    std::string again = R"([{"name": "Copy", "components": [{"type": "MeshRenderer", "mesh": )" +
                        shard["mesh"].dump() + "}]}]";
    load(again);
    auto* copy = world.find("Copy")->getComponent<MeshRenderer>();
    // Compared without a tolerance: the coordinates must come through the text exactly, as the
    // zeros and ones used here do.
    EXPECT_EQ(copy->mesh.vertices(), original.vertices());
    EXPECT_EQ(copy->mesh.triangles(), original.triangles());
    EXPECT_EQ(copy->mesh.uv(), original.uv());
}

// One row of the table: a label for failure output, a whole component as JSON, and a piece of the
// expected message.
struct BadValue {
    const char* name;
    const char* component;
    const char* what;
};

TEST_F(LevelDataTest, BadValuesGiveOneClearError) {
    // Each row breaks one thing. With a single vertex only index 0 is valid, so triangle [0, 1, 2]
    // is refused; the line point [0, 0] is one number short.
    const BadValue cases[] = {
        {"unknown primitive", R"({"type": "MeshRenderer", "mesh": "teapot"})", "unknown mesh \"teapot\""},
        {"mesh of the wrong type", R"({"type": "MeshRenderer", "mesh": 3})", "expected a primitive name"},
        {"triangle past the vertices",
         R"({"type": "MeshRenderer", "mesh": {"vertices": [[0, 0, 0]], "triangles": [0, 1, 2]}})",
         "outside the 1 vertices"},
        {"uv count", R"({"type": "MeshRenderer", "mesh": {"vertices": [[0, 0, 0]], "uv": [[0, 0], [1, 1]]}})",
         "2 texture coordinates for 1 vertices"},
        {"unknown mesh key", R"({"type": "MeshRenderer", "mesh": {"verts": []}})",
         "unknown mesh key \"verts\""},
        {"visible is computed", R"({"type": "MeshRenderer", "visible": true})", "cannot be set"},
        {"isPlaying is computed", R"({"type": "Particles", "isPlaying": true})", "cannot be set"},
        {"unknown material key", R"({"type": "MeshRenderer", "material": {"colour": [1, 0, 0]}})",
         "unknown material key \"colour\""},
        {"material colour", R"({"type": "MeshRenderer", "material": {"color": "red"}})", "colour"},
        {"material not an object", R"({"type": "RenderSettings", "skyMaterial": "night"})",
         "expected a material"},
        {"light kind", R"({"type": "Light", "kind": "spot"})", "expected one of \"directional\", \"point\""},
        {"camera near", R"({"type": "Camera", "near": "close"})", "expected a number"},
        {"line points", R"({"type": "LineRenderer", "points": [[0, 0]]})", "expected an array of 3 numbers"},
    };
    for (const BadValue& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error =
            loadError(std::string(R"([{"name": "Thing", "components": [)") + c.component + "]}]");
        // The scene text is joined without line breaks, so the line is 1 in each case; the column
        // is left open.
        EXPECT_THAT(error, HasSubstr("test.json:1:"));
        EXPECT_THAT(error, HasSubstr("/Thing"));
        EXPECT_THAT(error, HasSubstr(c.what));
        // A refused scene leaves no object behind. The cases share one world and one object name,
        // so a leftover would also spoil the checks that follow.
        EXPECT_EQ(world.find("Thing"), nullptr);
    }
}

} // namespace
} // namespace ip::test
