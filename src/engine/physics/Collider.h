// Colliders: box, sphere, capsule and triangle mesh shapes with a centre offset in the object's
// space. A collider belongs to the nearest RigidBody on its object or above it; without one it is
// static. Triggers report overlaps and push nothing.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <memory>
#include <vector>

namespace ip {

template <class T> class Fields;
class RigidBody;
class PhysicsWorld;

class Collider : public Component {
public:
    ~Collider() override;

    Vec3 center() const { return center_; }
    void setCenter(Vec3 c);
    bool isTrigger() const { return trigger_; }
    void setTrigger(bool on);
    // The body this collider belongs to, or nullptr when it is static.
    RigidBody* attachedRigidBody() const;
    // World-space box around the shape.
    virtual Bounds bounds() const = 0;
    // The nearest point of the shape to `p` (p itself when inside). Meshes answer with their bounds.
    Vec3 closestPoint(Vec3 p) const;
    // Whether a world point lies inside the shape (meshes: never, they have no inside).
    virtual bool containsPoint(Vec3 p) const = 0;

    struct Impl;
    Impl& impl() const { return *impl_; }

protected:
    Collider();
    void onActiveChanged() override;
    void onDetach() override;
    // The shape changed (size, radius, ...): rebuilt before the next step or query.
    void shapeChanged();
    // World pose of the shape's centre and the object's scale.
    Mat4 shapeToWorld() const;

private:
    friend class PhysicsWorld;
    Vec3 center_{0};
    bool trigger_ = false;
    std::unique_ptr<Impl> impl_;
};

class BoxCollider final : public Collider {
public:
    static constexpr std::string_view kTypeName = "BoxCollider";
    const TypeInfo& type() const override;
    static void describe(Fields<BoxCollider>& f);
    Vec3 size() const { return size_; }
    void setSize(Vec3 s);
    Bounds bounds() const override;
    bool containsPoint(Vec3 p) const override;

private:
    Vec3 size_{1};
};

class SphereCollider final : public Collider {
public:
    static constexpr std::string_view kTypeName = "SphereCollider";
    const TypeInfo& type() const override;
    static void describe(Fields<SphereCollider>& f);
    float radius() const { return radius_; }
    void setRadius(float r);
    // Radius in world units (the largest scale axis).
    float worldRadius() const;
    Bounds bounds() const override;
    bool containsPoint(Vec3 p) const override;

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
public:
    static constexpr std::string_view kTypeName = "CapsuleCollider";
    const TypeInfo& type() const override;
    static void describe(Fields<CapsuleCollider>& f);
    float radius() const { return radius_; }
    void setRadius(float r);
    // End to end, caps included.
    float height() const { return height_; }
    void setHeight(float h);
    // The axis of the capsule in the object's space: 0 x, 1 y, 2 z.
    int direction() const { return direction_; }
    void setDirection(int d);
    // The world centres of the two cap spheres and the world radius.
    void worldSegment(Vec3& a, Vec3& b, float& r) const;
    Bounds bounds() const override;
    bool containsPoint(Vec3 p) const override;

private:
    float radius_ = 0.5f;
    float height_ = 2;
    int direction_ = 1;
};

// A triangle mesh. Static (or kinematic) meshes collide as their triangles; on a dynamic body the
// mesh collides as its convex hull, since the simulation cannot move a concave shape.
class MeshCollider final : public Collider {
public:
    static constexpr std::string_view kTypeName = "MeshCollider";
    const TypeInfo& type() const override;
    static void describe(Fields<MeshCollider>& f);
    // Vertices in the object's space and three indices per triangle; bad indices are refused.
    bool setMesh(std::vector<Vec3> vertices, std::vector<int> triangles);
    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<int>& triangles() const { return triangles_; }
    Bounds bounds() const override;
    bool containsPoint(Vec3) const override { return false; }

private:
    std::vector<Vec3> vertices_;
    std::vector<int> triangles_;
};

} // namespace ip
