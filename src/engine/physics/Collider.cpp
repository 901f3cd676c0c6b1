/*
 * Implements the box, sphere, capsule and mesh colliders: their settings, world bounds and point
 * tests, and the Bullet shapes made from them. A change to a setting ends in shapeChanged(), which
 * marks the shape dirty and, while the collider is live, flags the world's structure as changed;
 * buildShape() makes the new shape and clears the mark. Bounds and point tests work from the
 * settings and the transform alone, so they need no built shape.
 */
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Internal.h"
#include "engine/scene/Fields.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ip {

namespace {

// A mirrored object has negative scale but the same size, so sizes are worked out from the
// magnitudes.
Vec3 absScale(const Transform& t) {
    return glm::abs(t.lossyScale());
}

float maxOf(Vec3 v) {
    return std::max({v.x, v.y, v.z});
}

Vec3 closestOnSegment(Vec3 a, Vec3 b, Vec3 p) {
    Vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    // Clamping makes points beyond an end give that end: from x = 0 to x = 4 with p at x = 6, t is
    // 24 / 16 = 1.5, cut to 1. A segment of no length would divide by zero, so it gives a.
    float t = len2 > 0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return a + ab * t;
}

// The fields every collider shares: its centre and trigger flag.
template <class T> void describeCommon(Fields<T>& f) {
    // Writing goes through the setters, so values from level data mark the shape for rebuilding
    // just as calls from code do.
    f.template property<Vec3>(
        "center", [](const T& c) { return c.center(); }, [](T& c, Vec3 v) { c.setCenter(v); });
    f.template property<bool>(
        "isTrigger", [](const T& c) { return c.isTrigger(); }, [](T& c, bool v) { c.setTrigger(v); });
}

} // namespace

Collider::Collider() : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
}

Collider::~Collider() = default;

void Collider::onActiveChanged() {
    PhysicsWorld::of(world()).impl().colliderLive(*this, isActiveAndEnabled());
}

// A collider may be detached while still live, and the world keeps plain pointers to live ones, so
// it has to be taken out here.
void Collider::onDetach() {
    if (impl_->live) PhysicsWorld::of(world()).impl().colliderLive(*this, false);
}

// The mark is kept even when the collider is not live, so the change is still known when it comes
// back; only a live one has to alert the world.
void Collider::shapeChanged() {
    impl_->shapeDirty = true;
    if (impl_->live) PhysicsWorld::of(world()).impl().structureDirty = true;
}

void Collider::setCenter(Vec3 c) {
    if (center_ == c) return;
    center_ = c;
    shapeChanged();
}

// The geometry stays the same, but a trigger on a body sits in a simulation object of its own and
// not in the body's compound, so the change takes the same path as a new shape.
void Collider::setTrigger(bool on) {
    if (trigger_ == on) return;
    trigger_ = on;
    shapeChanged();
}

RigidBody* Collider::attachedRigidBody() const {
    return nearestBody(*this);
}

// The offset is applied inside the object's space, so it turns and scales with the object: with
// scale 2, a centre of (1, 0, 0) lies 2 units from the origin.
Mat4 Collider::shapeToWorld() const {
    return glm::translate(transform().localToWorld(), center_);
}

Vec3 Collider::closestPoint(Vec3 p) const {
    // The sphere and capsule cases below move out by the full radius, which would push an inside
    // point to the surface, so inside points are answered first.
    if (containsPoint(p)) return p;
    if (auto* s = dynamic_cast<const SphereCollider*>(this)) {
        Vec3 c = Vec3(shapeToWorld() * Vec4(0, 0, 0, 1));
        return c + math::normalized(p - c) * s->worldRadius();
    }
    if (auto* cap = dynamic_cast<const CapsuleCollider*>(this)) {
        Vec3 a, b;
        float r;
        cap->worldSegment(a, b, r);
        // A capsule is everything within r of its segment, so the answer lies r away from the
        // nearest segment point, towards p.
        Vec3 q = closestOnSegment(a, b, p);
        return q + math::normalized(p - q) * r;
    }
    if (auto* box = dynamic_cast<const BoxCollider*>(this)) {
        Mat4 m = shapeToWorld();
        // In the box's own space its faces line up with the axes, so clamping each coordinate is
        // enough; the result then goes back to the world.
        Vec3 local = Vec3(glm::inverse(m) * Vec4(p, 1));
        Vec3 half = box->size() * 0.5f;
        return Vec3(m * Vec4(glm::clamp(local, -half, half), 1));
    }
    Bounds b = bounds();
    return glm::clamp(p, b.min(), b.max());
}

// Box.

void BoxCollider::describe(Fields<BoxCollider>& f) {
    describeCommon(f);
    f.property<Vec3>(
        "size", [](const BoxCollider& c) { return c.size(); }, [](BoxCollider& c, Vec3 v) { c.setSize(v); });
}

// Sizes are stored without sign and compared the same way, so setting -2 where 2 is stored changes
// nothing.
void BoxCollider::setSize(Vec3 s) {
    if (size_ == glm::abs(s)) return;
    size_ = glm::abs(s);
    shapeChanged();
}

Bounds BoxCollider::bounds() const {
    return Bounds{Vec3(0), size_ * 0.5f}.transformed(shapeToWorld());
}

bool BoxCollider::containsPoint(Vec3 p) const {
    // The inverse matrix takes out the scale as well, so the point is compared with the unscaled
    // size. Points on a face count as inside.
    Vec3 local = Vec3(glm::inverse(shapeToWorld()) * Vec4(p, 1));
    Vec3 half = size_ * 0.5f;
    return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}

// Sphere.

void SphereCollider::describe(Fields<SphereCollider>& f) {
    describeCommon(f);
    f.property<float>(
        "radius", [](const SphereCollider& c) { return c.radius(); },
        [](SphereCollider& c, float v) { c.setRadius(v); });
}

void SphereCollider::setRadius(float r) {
    if (radius_ == std::fabs(r)) return;
    radius_ = std::fabs(r);
    shapeChanged();
}

float SphereCollider::worldRadius() const {
    // The shape has to stay round under uneven scale: radius 0.5 with scale (1, 3, 2) gives 1.5.
    return radius_ * maxOf(absScale(transform()));
}

Bounds SphereCollider::bounds() const {
    return {Vec3(shapeToWorld() * Vec4(0, 0, 0, 1)), Vec3(worldRadius())};
}

bool SphereCollider::containsPoint(Vec3 p) const {
    return math::distance(p, Vec3(shapeToWorld() * Vec4(0, 0, 0, 1))) <= worldRadius();
}

// Capsule.

void CapsuleCollider::describe(Fields<CapsuleCollider>& f) {
    describeCommon(f);
    f.property<float>(
        "radius", [](const CapsuleCollider& c) { return c.radius(); },
        [](CapsuleCollider& c, float v) { c.setRadius(v); });
    f.property<float>(
        "height", [](const CapsuleCollider& c) { return c.height(); },
        [](CapsuleCollider& c, float v) { c.setHeight(v); });
    f.property<int>(
        "direction", [](const CapsuleCollider& c) { return c.direction(); },
        [](CapsuleCollider& c, int v) { c.setDirection(v); });
}

void CapsuleCollider::setRadius(float r) {
    if (radius_ == std::fabs(r)) return;
    radius_ = std::fabs(r);
    shapeChanged();
}
void CapsuleCollider::setHeight(float h) {
    // Setting what it already is keeps the built shape (a rebuild drops the body's contacts).
    if (height_ == std::fabs(h)) return;
    height_ = std::fabs(h);
    shapeChanged();
}
void CapsuleCollider::setDirection(int d) {
    // Clamping keeps direction_ usable as a vector index in worldSegment(); a value of 5 is stored
    // as 2.
    if (direction_ == std::clamp(d, 0, 2)) return;
    direction_ = std::clamp(d, 0, 2);
    shapeChanged();
}

void CapsuleCollider::worldSegment(Vec3& a, Vec3& b, float& r) const {
    Vec3 s = absScale(transform());
    float axisScale = s[direction_];
    // Stepping round modulo 3 finds the two axes across the capsule: for direction 2 they are 0
    // and 1.
    float sideScale = std::max(s[(direction_ + 1) % 3], s[(direction_ + 2) % 3]);
    r = radius_ * sideScale;
    // The height includes the caps, so the radius comes off each half: height 2 and radius 0.5 at
    // scale 1 leave 0.5 either side. When the height is less than twice the radius this is 0 and
    // the capsule becomes a sphere.
    float half = std::max(0.0f, height_ * axisScale * 0.5f - r);
    Vec3 axis{0};
    axis[direction_] = 1;
    // Only the rotation is applied to the axis, since half already includes the scale.
    Quat rot = transform().rotation();
    Vec3 c = Vec3(shapeToWorld() * Vec4(0, 0, 0, 1));
    a = c - rot * axis * half;
    b = c + rot * axis * half;
}

Bounds CapsuleCollider::bounds() const {
    Vec3 a, b;
    float r;
    worldSegment(a, b, r);
    return Bounds::fromMinMax(glm::min(a, b) - Vec3(r), glm::max(a, b) + Vec3(r));
}

bool CapsuleCollider::containsPoint(Vec3 p) const {
    Vec3 a, b;
    float r;
    worldSegment(a, b, r);
    return math::distance(p, closestOnSegment(a, b, p)) <= r;
}

// Mesh.

void MeshCollider::describe(Fields<MeshCollider>& f) {
    describeCommon(f);
}

// All checks come before the members are touched, so a refused mesh leaves the previous one in
// place. An empty triangle list passes and is given an empty shape in buildShape().
bool MeshCollider::setMesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
    if (triangles.size() % 3 != 0) {
        Log::error("mesh collider " + object().name() + ": triangle indices must come in threes");
        return false;
    }
    for (int i : triangles)
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
            Log::error("mesh collider " + object().name() + ": triangle index " + std::to_string(i) +
                       " is outside the " + std::to_string(vertices.size()) + " vertices");
            return false;
        }
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    shapeChanged();
    return true;
}

Bounds MeshCollider::bounds() const {
    Mat4 m = shapeToWorld();
    if (vertices_.empty()) return {Vec3(m * Vec4(0, 0, 0, 1)), Vec3(0)};
    Vec3 first = Vec3(m * Vec4(vertices_[0], 1));
    // Starting from the first vertex keeps the origin out of the box unless the mesh reaches it.
    Bounds b{first, Vec3(0)};
    for (Vec3 v : vertices_)
        b.encapsulate(Vec3(m * Vec4(v, 1)));
    return b;
}

// Shapes, with the object's scale baked in (the simulation's transforms carry no scale).

void PhysicsWorld::Impl::buildShape(Collider& c) {
    Collider::Impl& ci = c.impl();
    Vec3 s = absScale(c.transform());
    // This keeps the sign, unlike s: mirroring changes a mesh, while the other shapes are
    // symmetric.
    ci.builtScale = c.transform().lossyScale();
    ci.meshData.reset();
    ci.builtAsHull = false;
    // Below this the simulation's margins swallow the shape.
    const float tiny = 1e-4f;
    if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
        // Bullet takes half extents, so a size of 2 goes in as 1.
        ci.shape = std::make_unique<btBoxShape>(toBt(glm::max(box->size() * 0.5f * s, Vec3(tiny))));
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(&c)) {
        ci.shape = std::make_unique<btSphereShape>(std::max(sphere->worldRadius(), tiny));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
        Vec3 a, b;
        float r;
        cap->worldSegment(a, b, r);
        r = std::max(r, tiny);
        // Bullet measures a capsule between its cap centres, not end to end: height 2 and radius
        // 0.5 give 1 here.
        float cylinder = math::distance(a, b);
        switch (cap->direction()) {
        case 0:
            ci.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
            break;
        case 2:
            ci.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
            break;
        default:
            ci.shape = std::make_unique<btCapsuleShape>(r, cylinder);
            break;
        }
    } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
        const auto& verts = mesh->vertices();
        const auto& tris = mesh->triangles();
        RigidBody* body = nearestBody(c);
        // The result depends on the body as well as the mesh, so builtAsHull records which kind
        // was made.
        bool hull = body && !body->isKinematic();
        if (tris.empty()) {
            ci.shape = std::make_unique<btEmptyShape>();
        } else if (hull) {
            auto h = std::make_unique<btConvexHullShape>();
            for (Vec3 v : verts)
                h->addPoint(toBt(v * c.transform().lossyScale()), false);
            h->recalcLocalAabb();
            ci.shape = std::move(h);
            ci.builtAsHull = true;
        } else {
            ci.meshVertices.clear();
            for (Vec3 v : verts) {
                Vec3 w = v * c.transform().lossyScale();
                ci.meshVertices.insert(ci.meshVertices.end(), {w.x, w.y, w.z});
            }
            ci.meshIndices = tris;
            btIndexedMesh part;
            part.m_numTriangles = static_cast<int>(tris.size() / 3);
            // Bullet reads these arrays in place and makes no copy, so they live in Impl and must
            // not be resized or changed while the shape is in use.
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(ci.meshIndices.data());
            part.m_triangleIndexStride = 3 * sizeof(int);
            part.m_numVertices = static_cast<int>(verts.size());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(ci.meshVertices.data());
            part.m_vertexStride = 3 * sizeof(btScalar);
            part.m_indexType = PHY_INTEGER;
            // btScalar is float or double depending on how Bullet was built, and the mesh has to
            // say which.
            part.m_vertexType = sizeof(btScalar) == sizeof(float) ? PHY_FLOAT : PHY_DOUBLE;
            ci.meshData = std::make_unique<btTriangleIndexVertexArray>();
            ci.meshData->addIndexedMesh(part, PHY_INTEGER);
            ci.shape = std::make_unique<btBvhTriangleMeshShape>(ci.meshData.get(), true);
        }
    }
    ci.shapeDirty = false;
}

} // namespace ip
