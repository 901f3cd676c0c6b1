// Drawing in batches, headless: every renderer a camera sees is drawn once, with its own matrix and
// colour, in a batch of its mesh, texture, lights and winding; blended ones keep far to near.
#include "engine/render/DrawBatches.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderService.h"
#include "support/WorldFixture.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace ip::test {
namespace {

// What the batches of the first pass held, copied out while the frame's pointers hold.
struct Drawn {
    struct Step {
        std::vector<std::string> names; // the renderers' objects, instance by instance
        std::vector<MeshInstance> instances;
        std::vector<std::uint64_t> revisions;
        const Mesh* shape = nullptr; // what the batch draws
        std::vector<std::string> textures;
        std::vector<Mat4> matrices; // the renderers' own world matrices
        std::vector<Color> colors;
        bool mesh = false, blended = false, mirrored = false;
        std::vector<int> lights; // the light set, as indices into the frame's lights
    };
    std::vector<Step> steps;
    std::vector<std::string> transparentOrder; // what the pass handed over, far to near
    int lightSets = 0;
};

class BatchingBackend final : public RenderBackend {
public:
    explicit BatchingBackend(Drawn& out) : out_(out) {}
    void drawFrame(const RenderFrame& frame) override {
        out_ = {};
        if (frame.passes.empty()) return;
        lights_.reset(frame.lights);
        batches_.build(frame.passes[0], lights_);
        for (const Drawable* d : frame.passes[0].transparent)
            out_.transparentOrder.push_back(d->object().name());
        for (const DrawStep& s : batches_.steps()) {
            Drawn::Step& step = out_.steps.emplace_back();
            step.mesh = s.mesh != nullptr;
            step.blended = s.blended;
            step.mirrored = s.mirrored;
            if (!s.mesh) {
                step.names.push_back(s.drawable->object().name());
                continue;
            }
            step.lights = lights_.sets()[std::size_t(s.lightSet)];
            step.shape = s.shape;
            // The instances follow the renderers of the pass that went into the batch; find each
            // by its matrix and colour.
            for (int i = s.firstInstance; i < s.firstInstance + s.instanceCount; ++i)
                step.instances.push_back(batches_.instances()[std::size_t(i)]);
        }
        // Which renderer each instance is: matched on the renderers of the pass.
        for (Drawn::Step& step : out_.steps) {
            for (const MeshInstance& m : step.instances) {
                const MeshRenderer* found = nullptr;
                for (const auto* list : {&frame.passes[0].opaque, &frame.passes[0].transparent})
                    for (Drawable* d : *list)
                        if (auto* r = dynamic_cast<MeshRenderer*>(d);
                            r && r->worldMatrix() == m.model && r->material.color == m.color)
                            found = r;
                step.names.push_back(found ? found->object().name() : "?");
                step.revisions.push_back(found ? found->mesh.revision() : 0);
                step.textures.push_back(found ? found->material.texture.path : "?");
            }
        }
        out_.lightSets = int(lights_.sets().size());
    }

private:
    Drawn& out_;
    FrameLights lights_;
    DrawBatches batches_;
};

class DrawBatchesTest : public WorldFixture {
protected:
    DrawBatchesTest() {
        world.ensureService<RenderService>().setBackend(std::make_unique<BatchingBackend>(drawn));
    }

    void camera() {
        SceneObject& o = make("Camera");
        o.transform().setPosition({0, 0, -10});
        o.addComponent<Camera>();
    }
    MeshRenderer& renderer(const std::string& name, Mesh mesh, Vec3 position, Color color,
                           const std::string& texture = "", Vec3 scale = Vec3(1), bool transparent = false) {
        SceneObject& o = make(name);
        o.transform().setPosition(position);
        o.transform().setLocalScale(scale);
        auto& r = o.addComponent<MeshRenderer>();
        r.mesh = std::move(mesh);
        r.material.color = color;
        r.material.texture = {texture};
        r.material.transparent = transparent;
        return r;
    }
    void light(LightKind kind, Vec3 position, float range = 10) {
        SceneObject& o = make("Light");
        o.transform().setPosition(position);
        auto& l = o.addComponent<Light>();
        l.kind = kind;
        l.range = range;
    }
    // Every instance of every batch, by object name.
    std::multiset<std::string> instancesDrawn() const {
        std::multiset<std::string> out;
        for (const Drawn::Step& s : drawn.steps)
            if (s.mesh) out.insert(s.names.begin(), s.names.end());
        return out;
    }

    Drawn drawn;
};

TEST_F(DrawBatchesTest, EverySeenRendererIsDrawnOnceWithItsOwnMatrixAndColourInABatchOfItsKind) {
    camera();
    light(LightKind::Directional, {});
    std::multiset<std::string> expected;
    for (int i = 0; i < 12; ++i) {
        // Boxes and spheres, some textured, one mirrored, every one its own colour and place.
        const std::string name = "R" + std::to_string(i);
        const Vec3 scale = i == 5 ? Vec3(-1, 1, 1) : Vec3(1 + 0.1f * float(i));
        renderer(name, i % 3 == 0 ? Mesh::sphere() : Mesh::box(),
                 {float(i % 4) - 1.5f, float(i / 4) - 1, float(i)},
                 {0.05f * float(i), 0.5f, 1 - 0.05f * float(i), 1}, i % 4 == 1 ? "textures/a.png" : "",
                 scale);
        expected.insert(name);
    }
    renderer("Behind", Mesh::box(), {0, 0, -20}, Color::white()); // out of view
    renderer("Switched off", Mesh::box(), {0, 0, 2}, Color::white()).setEnabled(false);
    renderer("No triangles", Mesh(), {0, 0, 2}, Color::white());
    make("Sparks").addComponent<Particles>().emit(3);
    auto& line = make("Line").addComponent<LineRenderer>();
    line.setPositions({{-1, 0, 3}, {1, 0, 3}});
    step();

    EXPECT_EQ(instancesDrawn(), expected);
    std::set<std::tuple<std::uint64_t, std::string, bool>> keys;
    for (const Drawn::Step& s : drawn.steps) {
        if (!s.mesh) continue;
        SCOPED_TRACE(s.names.front());
        EXPECT_FALSE(s.blended);
        EXPECT_TRUE(keys.emplace(s.revisions.front(), s.textures.front(), s.mirrored).second)
            << "two batches of one kind";
        for (std::size_t i = 0; i < s.names.size(); ++i) {
            EXPECT_EQ(s.revisions[i], s.revisions.front());
            EXPECT_EQ(s.textures[i], s.textures.front());
            EXPECT_EQ(s.mirrored, s.names[i] == "R5");
            const MeshRenderer& r = *world.find(s.names[i])->getComponent<MeshRenderer>();
            EXPECT_EQ(s.instances[i].model, r.worldMatrix());
            EXPECT_EQ(s.instances[i].color, r.material.color);
            // Normals are carried by the inverse transpose, so a scaled box still lights right.
            const glm::mat3 linear(r.worldMatrix());
            EXPECT_LT(
                glm::length(s.instances[i].normal * glm::transpose(linear) * Vec3(1, 2, 3) - Vec3(1, 2, 3)),
                1e-4f);
        }
        // Nearest first within a batch.
        for (std::size_t i = 1; i < s.instances.size(); ++i)
            EXPECT_LE(s.instances[i - 1].model[3].z, s.instances[i].model[3].z);
    }
    // Boxes plain and textured, spheres plain and textured, the mirrored box.
    EXPECT_EQ(keys.size(), 5u);

    // The line on its own after the opaque batches, then the emitter, blended.
    ASSERT_GE(drawn.steps.size(), 2u);
    const Drawn::Step& last = drawn.steps.back();
    const Drawn::Step& beforeLast = drawn.steps[drawn.steps.size() - 2];
    EXPECT_EQ(beforeLast.names, std::vector<std::string>{"Line"});
    EXPECT_EQ(last.names, std::vector<std::string>{"Sparks"});
    EXPECT_TRUE(last.blended);
}

TEST_F(DrawBatchesTest, BlendedRenderersKeepFarToNearAndMergeOnlyAlikeNeighbours) {
    camera();
    // Far to near: A A B A, then an emitter nearer still, then A A.
    const char* names[] = {"t0", "t1", "t2", "t3", "t5", "t6"};
    const float depths[] = {30, 25, 20, 15, 5, 3};
    for (int i = 0; i < 6; ++i)
        renderer(names[i], Mesh::box(), {0, 0, depths[i]}, {1, 0, 0, 0.5f}, i == 2 ? "textures/b.png" : "",
                 Vec3(1), true);
    auto& sparks = make("Sparks").addComponent<Particles>();
    sparks.material.transparent = true;
    sparks.transform().setPosition({0, 0, 10});
    sparks.startSpeed = 0;
    sparks.emit(1);
    step();

    std::vector<std::vector<std::string>> got;
    std::vector<std::string> flat;
    for (const Drawn::Step& s : drawn.steps) {
        EXPECT_TRUE(s.blended);
        got.push_back(s.names);
        flat.insert(flat.end(), s.names.begin(), s.names.end());
    }
    EXPECT_EQ(flat, drawn.transparentOrder);
    const std::vector<std::vector<std::string>> want = {
        {"t0", "t1"}, {"t2"}, {"t3"}, {"Sparks"}, {"t5", "t6"}};
    EXPECT_EQ(got, want);
}

// Spheres further and further away: the near ones are drawn with the full mesh, the far ones with
// coarser cuts of it, each cut a batch of its own; every sphere is still drawn once.
TEST_F(DrawBatchesTest, SpheresFarAwayAreDrawnWithCoarserCutsInBatchesOfTheirOwn) {
    camera();
    std::multiset<std::string> expected;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "S" + std::to_string(i);
        renderer(name, Mesh::sphere(), {0, 0, float(2 << i) - 10}, Color::white());
        expected.insert(name);
    }
    step();

    EXPECT_EQ(instancesDrawn(), expected);
    const Mesh& full = world.find("S0")->getComponent<MeshRenderer>()->mesh;
    std::map<std::string, std::size_t> trianglesOf;
    std::set<const Mesh*> shapes;
    for (const Drawn::Step& s : drawn.steps) {
        ASSERT_TRUE(s.mesh && s.shape);
        EXPECT_TRUE(shapes.insert(s.shape).second) << "one batch per cut";
        for (const std::string& name : s.names)
            trianglesOf[name] = s.shape->triangles().size();
    }
    EXPECT_EQ(trianglesOf["S0"], full.triangles().size());
    EXPECT_LT(trianglesOf["S7"], full.triangles().size() / 4);
    for (int i = 1; i < 8; ++i)
        EXPECT_LE(trianglesOf["S" + std::to_string(i)], trianglesOf["S" + std::to_string(i - 1)]);
    EXPECT_GE(shapes.size(), 3u);
}

// With more lights than a surface takes, each renderer gets the directional lights and then the
// point lights nearest to it; renderers that choose alike share a batch, the others do not.
TEST_F(DrawBatchesTest, RenderersTakeTheirNearestLightsAndShareBatchesOnlyWithTheSameChoice) {
    struct Case {
        const char* name;
        int pointsPerSide;
        std::size_t batches;
    };
    const Case cases[] = {
        {"few lights: one set for all", 3, 1},
        {"more than a surface takes: a set per side", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.clear();
        camera();
        light(LightKind::Directional, {});
        std::vector<Vec3> lamps;
        for (float side : {-1.0f, 1.0f})
            for (int i = 0; i < c.pointsPerSide; ++i) {
                lamps.push_back({side * (20 + float(i)), 0, 10});
                light(LightKind::Point, lamps.back(), 100);
            }
        for (int i = 0; i < 4; ++i)
            renderer("Box" + std::to_string(i), Mesh::box(), {i < 2 ? -6.0f : 6.0f, float(i % 2), 10},
                     Color::white());
        step();

        std::size_t batches = 0;
        for (const Drawn::Step& s : drawn.steps) {
            if (!s.mesh) continue;
            ++batches;
            const std::size_t total = 1 + lamps.size();
            if (total <= std::size_t(FrameLights::kMaxLights)) {
                EXPECT_EQ(s.lights.size(), total);
                continue;
            }
            ASSERT_EQ(s.lights.size(), std::size_t(FrameLights::kMaxLights));
            EXPECT_EQ(s.lights.front(), 0) << "the directional light comes first";
            // Every lamp chosen is on this batch's side of the scene.
            const float side = s.instances.front().model[3].x;
            for (std::size_t k = 1; k < s.lights.size(); ++k)
                EXPECT_GT(lamps[std::size_t(s.lights[k] - 1)].x * side, 0) << "lamp " << s.lights[k];
            for (const MeshInstance& m : s.instances)
                EXPECT_EQ(m.model[3].x, side);
        }
        EXPECT_EQ(batches, c.batches);
        EXPECT_EQ(instancesDrawn().size(), 4u);
    }
}

// A point light is left out for a renderer wholly beyond its range (it would add nothing there),
// so the renderer is drawn with fewer lights; one it reaches even at its edge is kept. A renderer
// that no light reaches still keeps one, so it is lit by the ambient light, not drawn unlit.
TEST_F(DrawBatchesTest, PointLightsThatCannotReachARendererAreLeftOutOfItsSet) {
    struct Case {
        const char* name;
        bool sun;
        std::vector<int> near, edge, far; // the frame's light indices each renderer takes
    };
    const Case cases[] = {
        {"with a sun", true, {0, 1}, {0, 2}, {0}},
        {"point lights only", false, {0}, {1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.clear();
        camera();
        if (c.sun) light(LightKind::Directional, {});
        light(LightKind::Point, {-4, 0, 10}, 3); // reaches "Near" only
        // 3.3 from the centre of "Edge", out of its range, yet its near face lies within it.
        light(LightKind::Point, {7.3f, 0, 10}, 3);
        renderer("Near", Mesh::box(), {-4, 0, 11}, Color::white());
        renderer("Edge", Mesh::box(), {4, 0, 10}, Color::white());
        renderer("Far", Mesh::box(), {0, 8, 10}, Color::white());
        step();

        std::map<std::string, std::vector<int>> taken;
        for (const Drawn::Step& s : drawn.steps)
            for (const std::string& name : s.names)
                taken[name] = s.lights;
        EXPECT_EQ(taken["Near"], c.near);
        EXPECT_EQ(taken["Edge"], c.edge);
        EXPECT_EQ(taken["Far"], c.far);
    }
}

} // namespace
} // namespace ip::test
