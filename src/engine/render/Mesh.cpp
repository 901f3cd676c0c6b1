#include "engine/render/Mesh.h"

#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>

namespace ip {

namespace {

// Counts every edit and every assignment of any mesh; an edit's count is also its revision.
std::uint64_t changeCount = 0;

std::uint64_t nextRevision() {
    return ++changeCount;
}

constexpr std::array<std::string_view, 7> kPrimitiveNames = {"box",   "sphere", "capsule", "cylinder",
                                                             "plane", "cone",   "quad"};

} // namespace

// Writes straight into a mesh's arrays while a primitive is put together.
class MeshBuilder {
public:
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<int> t;

    int add(Vec3 p, Vec3 normal, Vec2 coord) {
        v.push_back(p);
        n.push_back(normal);
        uv.push_back(coord);
        return static_cast<int>(v.size()) - 1;
    }
    void tri(int a, int b, int c) { t.insert(t.end(), {a, b, c}); }

    // A flat rectangle facing `normal`, seen from the front with `up` up: corners at
    // centre +- right*w/2 +- up*h/2, split into `cols` x `rows` cells.
    void rect(Vec3 centre, Vec3 normal, Vec3 up, float w, float h, int cols = 1, int rows = 1) {
        Vec3 right = glm::cross(normal, up);
        int first = static_cast<int>(v.size());
        for (int j = 0; j <= rows; ++j)
            for (int i = 0; i <= cols; ++i) {
                float s = static_cast<float>(i) / static_cast<float>(cols);
                float q = static_cast<float>(j) / static_cast<float>(rows);
                add(centre + right * ((s - 0.5f) * w) + up * ((q - 0.5f) * h), normal, {s, q});
            }
        auto at = [&](int i, int j) { return first + j * (cols + 1) + i; };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                // bottom-left, top-left, top-right: clockwise from the front
                tri(at(i, j), at(i, j + 1), at(i + 1, j + 1));
                tri(at(i, j), at(i + 1, j + 1), at(i + 1, j));
            }
    }

    // A surface of revolution about y. `rings` run from the top down: radius, height and the
    // (radial, y) normal of each ring.
    struct Ring {
        float radius, y;
        Vec2 normal;
    };
    void lathe(const std::vector<Ring>& rings, int segments) {
        int first = static_cast<int>(v.size());
        for (std::size_t i = 0; i < rings.size(); ++i)
            for (int j = 0; j <= segments; ++j) {
                float a =
                    2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
                Vec3 dir{std::sin(a), 0, std::cos(a)};
                const Ring& r = rings[i];
                add(dir * r.radius + Vec3(0, r.y, 0),
                    glm::normalize(dir * r.normal.x + Vec3(0, r.normal.y, 0)),
                    {static_cast<float>(j) / static_cast<float>(segments),
                     1.0f - static_cast<float>(i) / static_cast<float>(rings.size() - 1)});
            }
        int stride = segments + 1;
        for (std::size_t i = 0; i + 1 < rings.size(); ++i)
            for (int j = 0; j < segments; ++j) {
                int a = first + static_cast<int>(i) * stride + j, b = a + 1, c = a + stride, d = c + 1;
                // Going down then around turns outward; a ring of radius 0 is a point, so its
                // triangle would have no area.
                if (rings[i].radius > 0) tri(a, c, b);
                if (rings[i + 1].radius > 0) tri(b, c, d);
            }
    }

    // A disc at height y facing up (+y) or down.
    void disc(float radius, float y, bool facingUp, int segments) {
        Vec3 normal{0, facingUp ? 1.0f : -1.0f, 0};
        int centre = add({0, y, 0}, normal, {0.5f, 0.5f});
        int first = static_cast<int>(v.size());
        for (int j = 0; j <= segments; ++j) {
            float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(segments);
            Vec3 dir{std::sin(a), 0, std::cos(a)};
            add(dir * radius + Vec3(0, y, 0), normal, {0.5f + dir.x * 0.5f, 0.5f + dir.z * 0.5f});
        }
        for (int j = 0; j < segments; ++j) {
            if (facingUp)
                tri(centre, first + j, first + j + 1);
            else
                tri(centre, first + j + 1, first + j);
        }
    }

    // Ties a round primitive (or one of its cuts) to what detailFor() picks from.
    static void setDetail(Mesh& m, std::span<const Mesh> coarser, float outlineError) {
        m.d_->coarser = coarser;
        m.d_->outlineError = outlineError;
    }

    Mesh finish(std::string_view name) {
        Mesh m;
        Mesh::Data& d = m.edit();
        d.vertices = std::move(v);
        d.normals = std::move(n);
        d.uv = std::move(uv);
        d.triangles = std::move(t);
        m.recalculateBounds();
        m.d_->primitive = std::string(name);
        return m;
    }
};

namespace {

// How finely a round primitive is cut: segments around its axis, and steps per quarter turn of a
// rounded cap.
struct Cut {
    int segments, capSteps;
};
constexpr Cut kFullCut{24, 8};
// The variants drawn when a round primitive is small on screen, finest first. Each step roughly
// halves the triangles; segments and cap steps shrink together so that no direction of the outline
// grows coarse before the other.
constexpr std::array<Cut, 3> kCoarserCuts{{{16, 5}, {12, 4}, {8, 3}}};
// How far an outline may stray from the true round shape on screen before a finer cut is drawn.
constexpr float kOutlinePixels = 0.5f;

// How far the straight edges of a cut stray inside the true outline, as a share of the radius: the
// sagitta of the widest chord. Around the axis that is a segment's; on a rounded cap it is the
// diagonal across a cell (from one ring and segment to the next of each), which spans the most.
float outlineError(Cut cut, bool capped) {
    const float pi = std::numbers::pi_v<float>;
    const float step = 2 * pi / static_cast<float>(cut.segments);
    float worst = 1 - std::cos(step / 2);
    if (!capped) return worst;
    for (int i = 0; i < 2 * cut.capSteps; ++i) {
        const float a = pi * static_cast<float>(i) / static_cast<float>(2 * cut.capSteps);
        const float b = pi * static_cast<float>(i + 1) / static_cast<float>(2 * cut.capSteps);
        // The angle between the diagonal's ends, seen from the centre.
        const float cosSpan = std::cos(a) * std::cos(b) + std::sin(a) * std::sin(b) * std::cos(step);
        worst = std::max(worst, 1 - std::sqrt(std::max(0.0f, (1 + cosSpan) / 2)));
    }
    return worst;
}

std::vector<MeshBuilder::Ring> hemisphere(float radius, float centreY, int steps, bool top) {
    std::vector<MeshBuilder::Ring> out;
    for (int i = 0; i <= steps; ++i) {
        float phi = std::numbers::pi_v<float> * 0.5f * static_cast<float>(i) / static_cast<float>(steps);
        if (!top) phi += std::numbers::pi_v<float> * 0.5f;
        float s = std::sin(phi), c = std::cos(phi);
        // The pole rings are exact points, so their triangles are dropped rather than left slivers.
        if (i == 0 && top) s = 0;
        if (i == steps && !top) s = 0;
        out.push_back({radius * s, centreY + radius * c, {s, c}});
    }
    return out;
}

bool isRound(std::string_view name) {
    return name == "sphere" || name == "capsule" || name == "cylinder" || name == "cone";
}

bool isCapped(std::string_view name) {
    return name == "sphere" || name == "capsule";
}

void buildPrimitive(MeshBuilder& b, std::string_view name, Cut cut) {
    const int segments = cut.segments;
    if (name == "box") {
        const Vec3 axes[6][2] = {{{0, 0, 1}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}},
                                 {{-1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}},  {{0, -1, 0}, {0, 0, -1}}};
        for (auto& [normal, up] : axes)
            b.rect(normal * 0.5f, normal, up, 1, 1);
    } else if (name == "sphere") {
        auto top = hemisphere(0.5f, 0, cut.capSteps, true), bottom = hemisphere(0.5f, 0, cut.capSteps, false);
        top.insert(top.end(), bottom.begin() + 1, bottom.end());
        b.lathe(top, segments);
    } else if (name == "capsule") {
        auto top = hemisphere(0.5f, 0.5f, cut.capSteps, true),
             bottom = hemisphere(0.5f, -0.5f, cut.capSteps, false);
        top.insert(top.end(), bottom.begin(), bottom.end());
        b.lathe(top, segments);
    } else if (name == "cylinder") {
        b.lathe({{0.5f, 1, {1, 0}}, {0.5f, -1, {1, 0}}}, segments);
        b.disc(0.5f, 1, true, segments);
        b.disc(0.5f, -1, false, segments);
    } else if (name == "cone") {
        Vec2 slant = glm::normalize(Vec2(1.0f, 0.5f));
        b.lathe({{0, 0.5f, slant}, {0.5f, -0.5f, slant}}, segments);
        b.disc(0.5f, -0.5f, false, segments);
    } else if (name == "plane") {
        b.rect({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 10, 10, 10, 10);
    } else if (name == "quad") {
        b.rect({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1, 1);
    }
}

// Every primitive, and the coarser cuts of the round ones; built once, alive for the whole run.
struct Primitives {
    std::array<Mesh, kPrimitiveNames.size()> full;
    std::array<std::array<Mesh, kCoarserCuts.size()>, kPrimitiveNames.size()> coarser;
};

void build(Primitives& out) {
    for (std::size_t i = 0; i < kPrimitiveNames.size(); ++i) {
        const std::string_view name = kPrimitiveNames[i];
        MeshBuilder b;
        buildPrimitive(b, name, kFullCut);
        out.full[i] = b.finish(name);
        if (!isRound(name)) continue;
        for (std::size_t k = 0; k < kCoarserCuts.size(); ++k) {
            MeshBuilder c;
            buildPrimitive(c, name, kCoarserCuts[k]);
            // A variant is drawn in the primitive's place, never handed out as a mesh of its own.
            out.coarser[i][k] = c.finish("");
            MeshBuilder::setDetail(out.coarser[i][k], {}, outlineError(kCoarserCuts[k], isCapped(name)));
        }
        MeshBuilder::setDetail(out.full[i], out.coarser[i], outlineError(kFullCut, isCapped(name)));
    }
}

const Primitives& primitives() {
    // Built in place: the primitives point into their own cuts.
    static Primitives cache;
    static const bool built = (build(cache), true);
    (void)built;
    return cache;
}

const Mesh* cachedPrimitive(std::string_view name) {
    const Primitives& cache = primitives();
    for (std::size_t i = 0; i < kPrimitiveNames.size(); ++i)
        if (kPrimitiveNames[i] == name) return &cache.full[i];
    return nullptr;
}

} // namespace

Mesh::Mesh() : d_(std::make_shared<Data>()) {}

Mesh& Mesh::operator=(const Mesh& other) {
    d_ = other.d_;
    ++changeCount;
    return *this;
}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
    d_ = std::move(other.d_);
    ++changeCount;
    return *this;
}

std::uint64_t Mesh::changes() {
    return changeCount;
}

Mesh Mesh::box() {
    return *cachedPrimitive("box");
}
Mesh Mesh::sphere() {
    return *cachedPrimitive("sphere");
}
Mesh Mesh::capsule() {
    return *cachedPrimitive("capsule");
}
Mesh Mesh::cylinder() {
    return *cachedPrimitive("cylinder");
}
Mesh Mesh::plane() {
    return *cachedPrimitive("plane");
}
Mesh Mesh::cone() {
    return *cachedPrimitive("cone");
}
Mesh Mesh::quad() {
    return *cachedPrimitive("quad");
}

std::optional<Mesh> Mesh::primitive(std::string_view name) {
    if (const Mesh* m = cachedPrimitive(name)) return *m;
    return std::nullopt;
}

std::span<const std::string_view> Mesh::primitiveNames() {
    return kPrimitiveNames;
}

const Mesh& Mesh::detailFor(float radiusPixels) const {
    const Mesh* chosen = this;
    for (const Mesh& m : d_->coarser) {
        if (!(m.d_->outlineError * radiusPixels <= kOutlinePixels)) break;
        chosen = &m;
    }
    return *chosen;
}

Mesh::Data& Mesh::edit() {
    if (d_.use_count() > 1) d_ = std::make_shared<Data>(*d_);
    d_->primitive.clear();
    d_->coarser = {};
    d_->revision = nextRevision();
    return *d_;
}

std::string Mesh::checkTriangles(const std::vector<int>& triangles, int vertexCount) {
    if (triangles.size() % 3 != 0)
        return std::to_string(triangles.size()) + " triangle indices is not a multiple of 3";
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || triangles[i] >= vertexCount)
            return "triangle index " + std::to_string(triangles[i]) + " (entry " + std::to_string(i) +
                   ") is outside the " + std::to_string(vertexCount) + " vertices";
    return {};
}

void Mesh::setVertices(std::vector<Vec3> vertices) {
    Data& d = edit();
    d.vertices = std::move(vertices);
    if (d.normals.size() != d.vertices.size()) d.normals.clear();
    if (d.uv.size() != d.vertices.size()) d.uv.clear();
    if (!d.triangles.empty() && !checkTriangles(d.triangles, vertexCount()).empty()) {
        Log::warning("Mesh: the triangles point past the " + std::to_string(d.vertices.size()) +
                     " new vertices and were dropped");
        d.triangles.clear();
    }
    recalculateBounds();
}

bool Mesh::setTriangles(std::vector<int> triangles) {
    if (std::string why = checkTriangles(triangles, vertexCount()); !why.empty()) {
        Log::error("Mesh: triangles refused: " + why);
        return false;
    }
    edit().triangles = std::move(triangles);
    return true;
}

bool Mesh::setUv(std::vector<Vec2> uv) {
    if (!uv.empty() && uv.size() != d_->vertices.size()) {
        Log::error("Mesh: " + std::to_string(uv.size()) + " texture coordinates refused for " +
                   std::to_string(d_->vertices.size()) + " vertices");
        return false;
    }
    edit().uv = std::move(uv);
    return true;
}

bool Mesh::setNormals(std::vector<Vec3> normals) {
    if (!normals.empty() && normals.size() != d_->vertices.size()) {
        Log::error("Mesh: " + std::to_string(normals.size()) + " normals refused for " +
                   std::to_string(d_->vertices.size()) + " vertices");
        return false;
    }
    edit().normals = std::move(normals);
    return true;
}

void Mesh::recalculateNormals() {
    Data& d = edit();
    std::vector<Vec3> sum(d.vertices.size(), Vec3(0));
    for (std::size_t i = 0; i + 2 < d.triangles.size(); i += 3) {
        int a = d.triangles[i], b = d.triangles[i + 1], c = d.triangles[i + 2];
        // The cross product's length is twice the area, which gives larger faces more say.
        Vec3 face = glm::cross(d.vertices[b] - d.vertices[a], d.vertices[c] - d.vertices[a]);
        sum[a] += face;
        sum[b] += face;
        sum[c] += face;
    }
    for (Vec3& n : sum)
        n = math::normalized(n);
    d.normals = std::move(sum);
}

void Mesh::recalculateBounds() {
    Bounds b;
    if (!d_->vertices.empty()) {
        Vec3 lo = d_->vertices[0], hi = d_->vertices[0];
        for (const Vec3& p : d_->vertices) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        b = Bounds::fromMinMax(lo, hi);
    }
    // Unchanged bounds leave a shared mesh shared.
    if (b.center == d_->bounds.center && b.extents == d_->bounds.extents) return;
    edit().bounds = b;
}

void Mesh::clear() {
    Data& d = edit();
    d = Data{};
    d.revision = nextRevision();
}

bool Codec<Mesh>::read(const Json& j, Mesh& out, FieldReader& r) {
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
        out = Mesh();
        return true;
    }
    if (j.is_string()) {
        if (auto m = Mesh::primitive(j.get<std::string>())) {
            out = *m;
            return true;
        }
        std::string names;
        for (auto n : Mesh::primitiveNames())
            names += std::string(names.empty() ? "" : ", ") + std::string(n);
        return r.fail("unknown mesh \"" + j.get<std::string>() + "\" (primitives: " + names + ")"), false;
    }
    if (!j.is_object())
        return r.fail("expected a primitive name such as \"box\" or {\"vertices\", \"triangles\", \"uv\"}"),
               false;
    for (auto& [key, value] : j.items())
        if (key != "vertices" && key != "triangles" && key != "uv")
            return r.fail("unknown mesh key \"" + key + "\" (keys: vertices, triangles, uv)"), false;
    std::vector<Vec3> vertices;
    std::vector<int> triangles;
    std::vector<Vec2> uv;
    if (auto it = j.find("vertices"); it != j.end() && !Codec<std::vector<Vec3>>::read(*it, vertices, r))
        return false;
    if (auto it = j.find("triangles"); it != j.end() && !Codec<std::vector<int>>::read(*it, triangles, r))
        return false;
    if (auto it = j.find("uv"); it != j.end() && !Codec<std::vector<Vec2>>::read(*it, uv, r)) return false;
    if (std::string why = Mesh::checkTriangles(triangles, static_cast<int>(vertices.size())); !why.empty())
        return r.fail(why), false;
    if (!uv.empty() && uv.size() != vertices.size())
        return r.fail(std::to_string(uv.size()) + " texture coordinates for " +
                      std::to_string(vertices.size()) + " vertices"),
               false;
    Mesh m;
    m.setVertices(std::move(vertices));
    m.setTriangles(std::move(triangles));
    m.setUv(std::move(uv));
    m.recalculateNormals();
    out = std::move(m);
    return true;
}

Json Codec<Mesh>::write(const Mesh& m, const FieldWriter& w) {
    if (!m.primitiveName().empty()) return m.primitiveName();
    if (m.empty() && m.triangles().empty()) return "";
    return {{"vertices", Codec<std::vector<Vec3>>::write(m.vertices(), w)},
            {"triangles", Codec<std::vector<int>>::write(m.triangles(), w)},
            {"uv", Codec<std::vector<Vec2>>::write(m.uv(), w)}};
}

} // namespace ip
