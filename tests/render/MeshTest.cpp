// Meshes: the primitives' shape and winding, meshes built at run time, and refused input.
#include "engine/render/Mesh.h"
#include "engine/core/Log.h"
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
