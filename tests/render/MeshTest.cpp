// Meshes: the primitives' shape and winding, meshes built at run time, and refused input.
#include "engine/render/Mesh.h"
#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "support/WorldFixture.h"

#include <gmock/gmock.h>

namespace ip::test {
namespace {

using ::testing::HasSubstr;

struct PrimitiveCase {
    const char* name;
    Vec3 size;
};

const PrimitiveCase kPrimitives[] = {
    {"box", {1, 1, 1}},  {"sphere", {1, 1, 1}},  {"capsule", {1, 2, 1}}, {"cylinder", {1, 2, 1}},
    {"cone", {1, 1, 1}}, {"plane", {10, 0, 10}}, {"quad", {1, 1, 0}},
};

Vec3 faceNormal(const Mesh& m, std::size_t tri) {
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    return glm::cross(v[t[tri + 1]] - v[t[tri]], v[t[tri + 2]] - v[t[tri]]);
}

// Each primitive is centred, has its unit size, one normal and coordinate per vertex, and every
// triangle winds so that its face points the way its vertices' normals do (outward).
TEST(MeshTest, PrimitivesHaveTheirSizeAndFaceOutward) {
    for (const PrimitiveCase& p : kPrimitives) {
        SCOPED_TRACE(p.name);
        auto mesh = Mesh::primitive(p.name);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->primitiveName(), p.name);
        Bounds b = mesh->bounds();
        EXPECT_NEAR(glm::length(b.center), 0, 1e-5f);
        EXPECT_NEAR(b.size().x, p.size.x, 1e-4f);
        EXPECT_NEAR(b.size().y, p.size.y, 1e-4f);
        EXPECT_NEAR(b.size().z, p.size.z, 1e-4f);
        ASSERT_EQ(mesh->normals().size(), mesh->vertices().size());
        ASSERT_EQ(mesh->uv().size(), mesh->vertices().size());
        ASSERT_GT(mesh->triangles().size(), 0u);
        EXPECT_EQ(Mesh::checkTriangles(mesh->triangles(), mesh->vertexCount()), "");
        for (const Vec3& n : mesh->normals())
            EXPECT_NEAR(glm::length(n), 1, 1e-4f);
        int inward = 0, slivers = 0;
        for (std::size_t i = 0; i < mesh->triangles().size(); i += 3) {
            Vec3 f = faceNormal(*mesh, i);
            if (glm::length(f) < 1e-7f) ++slivers;
            const auto& t = mesh->triangles();
            Vec3 avg = mesh->normals()[t[i]] + mesh->normals()[t[i + 1]] + mesh->normals()[t[i + 2]];
            if (glm::dot(f, avg) <= 0) ++inward;
        }
        EXPECT_EQ(inward, 0);
        EXPECT_EQ(slivers, 0);
    }
    EXPECT_FALSE(Mesh::primitive("torus"));
}

TEST(MeshTest, FlatPrimitivesFaceTheWayTheyAreDocumented) {
    EXPECT_EQ(Mesh::plane().normals().front(), Vec3(0, 1, 0));
    EXPECT_EQ(Mesh::quad().normals().front(), Vec3(0, 0, -1));
    // Recomputing gives the same answer from the winding alone.
    Mesh q = Mesh::quad();
    q.recalculateNormals();
    for (const Vec3& n : q.normals())
        EXPECT_NEAR(glm::distance(n, Vec3(0, 0, -1)), 0, 1e-6f);
}

// A fan like the one the game builds every frame: vertices, triangles and coordinates set at run
// time, then normals and bounds recomputed.
TEST(MeshTest, MeshBuiltAtRunTimeGetsNormalsAndBounds) {
    Mesh m;
    EXPECT_TRUE(m.empty());
    // Seen from above (+y), 0 -> 1 -> 2 runs clockwise, so the fan faces up.
    m.setVertices({{0, 0, 0}, {-1, 0, 4}, {1, 0, 4}, {3, 0, 3}});
    ASSERT_TRUE(m.setTriangles({0, 1, 2, 0, 2, 3}));
    ASSERT_TRUE(m.setUv({{0, 0}, {-1, 4}, {1, 4}, {3, 3}}));
    m.recalculateNormals();
    m.recalculateBounds();
    ASSERT_EQ(m.normals().size(), 4u);
    for (const Vec3& n : m.normals())
        EXPECT_NEAR(glm::distance(n, Vec3(0, 1, 0)), 0, 1e-6f);
    EXPECT_EQ(m.bounds().min(), Vec3(-1, 0, 0));
    EXPECT_EQ(m.bounds().max(), Vec3(3, 0, 4));
    EXPECT_EQ(m.primitiveName(), "");

    // New vertices renew the bounds by themselves.
    m.setVertices({{0, 0, 0}, {-1, 2, 4}, {1, 0, 4}, {3, 0, 3}});
    EXPECT_EQ(m.bounds().max(), Vec3(3, 2, 4));
    // A vertex shared by faces takes their area-weighted mean: the eaves of a roof keep their slope,
    // the ridge points up between both slopes.
    Mesh roof;
    roof.setVertices({{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 1}, {0, 1, 1}, {1, 0, 1}});
    ASSERT_TRUE(roof.setTriangles({0, 4, 1, 0, 3, 4, 1, 4, 5, 1, 5, 2}));
    roof.recalculateNormals();
    EXPECT_NEAR(glm::distance(roof.normals()[0], glm::normalize(Vec3(-1, 1, 0))), 0, 1e-6f);
    EXPECT_NEAR(glm::distance(roof.normals()[5], glm::normalize(Vec3(1, 1, 0))), 0, 1e-6f);
    Vec3 ridge = roof.normals()[1] + roof.normals()[4];
    EXPECT_NEAR(ridge.x, 0, 1e-6f);
    EXPECT_GT(ridge.y, 0);
}

TEST(MeshTest, EditingACopyLeavesThePrimitiveAlone) {
    Mesh a = Mesh::box();
    Mesh b = a;
    b.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(a.vertexCount(), 24);
    EXPECT_EQ(Mesh::box().vertexCount(), 24);
    EXPECT_EQ(Mesh::box().primitiveName(), "box");
    EXPECT_EQ(b.vertexCount(), 3);
    EXPECT_NE(a.revision(), b.revision());
}

// How far inside the true round shape an edge on the outline lies at its middle, as a share of the
// radius: the outline is made of those edges, so this is how far the drawn outline strays.
float outlineStray(const Mesh& m, std::string_view name) {
    auto inward = [&](Vec3 p) {
        if (name == "sphere") return 0.5f - glm::length(p);
        if (name == "capsule") return 0.5f - glm::length(p - Vec3(0, std::clamp(p.y, -0.5f, 0.5f), 0));
        return 0.5f - glm::length(Vec2(p.x, p.z)); // cylinder: the rims and the side
    };
    float worst = 0;
    const auto& v = m.vertices();
    const auto& t = m.triangles();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Vec3 a = v[std::size_t(t[i])], b = v[std::size_t(t[i - i % 3 + (i + 1) % 3])];
        // A cylinder's discs run in to the axis; only edges between two points on the rim are outline.
        if (name == "cylinder" && (std::abs(inward(a)) > 1e-4f || std::abs(inward(b)) > 1e-4f)) continue;
        worst = std::max(worst, inward((a + b) * 0.5f));
    }
    return worst / 0.5f;
}

// Small on screen, a round primitive is drawn as a coarser cut of itself whose outline still keeps
// within half a pixel of the true shape; the smaller it shows, the fewer triangles. Anything that is
// not a round primitive (or a primitive once edited) is always drawn as it is.
TEST(MeshTest, RoundPrimitivesSmallOnScreenTakeCoarserCutsThatKeepTheOutline) {
    for (std::string_view name : {"sphere", "capsule", "cylinder"}) {
        SCOPED_TRACE(name);
        const Mesh full = *Mesh::primitive(name);
        ASSERT_TRUE(full.hasCoarserCuts());
        EXPECT_EQ(&full.detailFor(1000), &full);
        std::size_t last = full.triangles().size();
        bool coarser = false;
        for (float radius : {200.0f, 40.0f, 20.0f, 12.0f, 8.0f, 5.0f, 3.0f, 1.0f, 0.0f}) {
            SCOPED_TRACE(radius);
            const Mesh& cut = full.detailFor(radius);
            EXPECT_LE(cut.triangles().size(), last);
            last = cut.triangles().size();
            coarser = coarser || &cut != &full;
            // The full mesh is what was always drawn; a cut is taken only within half a pixel.
            if (&cut != &full) {
                EXPECT_LE(outlineStray(cut, name) * radius, 0.5f + 1e-3f);
            }
            EXPECT_LT(glm::distance(cut.bounds().extents, full.bounds().extents), 1e-5f);
        }
        EXPECT_TRUE(coarser);
        EXPECT_LE(last * 3, full.triangles().size());
    }
    Mesh edited = Mesh::sphere();
    edited.setVertices(edited.vertices());
    for (const Mesh& m : {Mesh::box(), Mesh::plane(), Mesh::quad(), edited}) {
        EXPECT_FALSE(m.hasCoarserCuts());
        EXPECT_EQ(&m.detailFor(0), &m);
    }
}

struct BadTriangles {
    const char* name;
    std::vector<int> triangles;
    const char* why;
};

TEST(MeshTest, BadTrianglesAreRefusedWithALogLine) {
    const BadTriangles cases[] = {
        {"index past the end", {0, 1, 3}, "outside the 3 vertices"},
        {"negative index", {0, -1, 2}, "outside the 3 vertices"},
        {"not whole triangles", {0, 1, 2, 0}, "not a multiple of 3"},
    };
    for (const BadTriangles& c : cases) {
        SCOPED_TRACE(c.name);
        Log::clear();
        Mesh m;
        m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        ASSERT_TRUE(m.setTriangles({0, 1, 2}));
        EXPECT_FALSE(m.setTriangles(c.triangles));
        EXPECT_EQ(m.triangles(), (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(Log::contains(c.why)) << testing::PrintToString(Log::lastTexts(1));
        m.recalculateNormals(); // still safe to use
    }
    Mesh m;
    m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_FALSE(m.setUv({{0, 0}}));
    EXPECT_FALSE(m.setNormals({{0, 0, 1}, {0, 0, 1}}));
    EXPECT_TRUE(m.uv().empty());
}

// Fewer vertices than the triangles use would leave indices pointing nowhere; they are dropped.
TEST(MeshTest, ShrinkingTheVerticesDropsTrianglesThatNoLongerFit) {
    Log::clear();
    Mesh m;
    m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    m.setTriangles({0, 1, 2, 1, 3, 2});
    m.setUv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    m.setVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    EXPECT_TRUE(m.triangles().empty());
    EXPECT_TRUE(m.uv().empty());
    EXPECT_TRUE(Log::contains("were dropped"));
    // Same count keeps everything.
    m.setTriangles({0, 1, 2});
    m.setVertices({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
    EXPECT_EQ(m.triangles().size(), 3u);
}

} // namespace
} // namespace ip::test
