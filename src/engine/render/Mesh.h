// Mesh: triangles over a list of vertices, with per-vertex normals and texture coordinates and the
// local box around them. A mesh is a value; copies share their arrays until one of them is edited,
// so every renderer naming "box" costs one set of arrays. Triangles wind clockwise seen from the
// front (the side their normal points to), as the left-handed frame makes natural.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Describe.h"
#include "engine/scene/JsonFwd.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class Mesh {
public:
    Mesh();
    Mesh(const Mesh&) = default;
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(const Mesh& other);
    Mesh& operator=(Mesh&& other) noexcept;
    // Grows whenever any mesh is edited or assigned, so a cache of mesh boxes can tell cheaply
    // that none of them changed since it last looked.
    static std::uint64_t changes();

    // Unit primitives, centred on the origin: box 1x1x1; sphere of radius 0.5; capsule and
    // cylinder of radius 0.5 and height 2 along y; cone of radius 0.5 and height 1 along y, apex up;
    // plane 10x10 in xz facing +y; quad 1x1 in xy facing -z.
    static Mesh box();
    static Mesh sphere();
    static Mesh capsule();
    static Mesh cylinder();
    static Mesh plane();
    static Mesh cone();
    static Mesh quad();
    // The primitive of that name, or nothing.
    static std::optional<Mesh> primitive(std::string_view name);
    static std::span<const std::string_view> primitiveNames();

    // The primitive this mesh still is, or "" once it was built or edited.
    const std::string& primitiveName() const { return d_->primitive; }
    bool empty() const { return d_->vertices.empty(); }
    int vertexCount() const { return static_cast<int>(d_->vertices.size()); }
    const std::vector<Vec3>& vertices() const { return d_->vertices; }
    const std::vector<Vec3>& normals() const { return d_->normals; }
    const std::vector<Vec2>& uv() const { return d_->uv; }
    // Three vertex indices per triangle.
    const std::vector<int>& triangles() const { return d_->triangles; }
    Bounds bounds() const { return d_->bounds; }
    // Changes on every edit; a drawing backend re-uploads when it differs from what it holds.
    std::uint64_t revision() const { return d_->revision; }
    // What to draw for this mesh when its round outline spans `radiusPixels` on screen: for the round
    // primitives (sphere, capsule, cylinder, cone) the coarsest of their cached variants with fewer
    // segments whose outline still keeps within half a pixel of the true shape; this mesh itself
    // when none does, or when it is no round primitive (or was edited).
    const Mesh& detailFor(float radiusPixels) const;
    bool hasCoarserCuts() const { return !d_->coarser.empty(); }

    // New vertices also renew the bounds. Normals and coordinates that no longer match the count
    // are dropped, and so are triangles that would point past the end.
    void setVertices(std::vector<Vec3> vertices);
    // Refused with a log line (the mesh keeps what it had) when the count is not a multiple of
    // three or an index is outside the vertices.
    bool setTriangles(std::vector<int> triangles);
    // Refused with a log line unless empty or one per vertex.
    bool setUv(std::vector<Vec2> uv);
    bool setNormals(std::vector<Vec3> normals);
    // Each vertex gets the area-weighted average of the faces around it.
    void recalculateNormals();
    void recalculateBounds();
    void clear();

    // Why `triangles` cannot go with `vertexCount` vertices, or "" when it can.
    static std::string checkTriangles(const std::vector<int>& triangles, int vertexCount);

private:
    struct Data {
        std::vector<Vec3> vertices;
        std::vector<Vec3> normals;
        std::vector<Vec2> uv;
        std::vector<int> triangles;
        Bounds bounds;
        std::string primitive;
        std::uint64_t revision = 0;
        // A round primitive's variants with fewer segments, finest first, and how far each one's
        // outline strays from the true shape (a share of the radius).
        std::span<const Mesh> coarser;
        float outlineError = 0;
    };
    Data& edit();

    std::shared_ptr<Data> d_;
    friend class MeshBuilder;
};

// Level data names a primitive ("box", "sphere", ...), or spells a mesh out as
// {"vertices": [[x, y, z], ...], "triangles": [i, ...], "uv": [[u, v], ...]}; null or "" is none.
template <> struct Codec<Mesh> {
    static bool read(const Json& j, Mesh& out, FieldReader& r);
    static Json write(const Mesh& m, const FieldWriter& w);
};

} // namespace ip
