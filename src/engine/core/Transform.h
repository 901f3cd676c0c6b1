// Transform: position, rotation and scale of a scene object relative to its parent, and the
// object's place in the hierarchy. World values are kept in a cache that a change marks stale for
// the whole subtree below it, so a read recomputes only what moved since the last read.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ip {

template <class T> class Fields;

enum class Space { Self, World };

class Transform final : public Component {
public:
    static constexpr std::string_view kTypeName = "Transform";
    const TypeInfo& type() const override;
    static void describe(Fields<Transform>& f);

    Vec3 localPosition() const { return localPosition_; }
    void setLocalPosition(Vec3 p);
    Quat localRotation() const { return localRotation_; }
    void setLocalRotation(Quat q);
    Vec3 localEulerAngles() const { return math::toEuler(localRotation_); }
    void setLocalEulerAngles(Vec3 degrees) { setLocalRotation(math::fromEuler(degrees)); }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s);
    // For a writer that poses many transforms of one hierarchy in a row (an animated rig): the
    // local values are set without marking anything, and touchSubtree() on the topmost written
    // transform then marks it and everything under it once. Each plain write would mark the whole
    // subtree again for every bone below. Nothing may read world values in between.
    void setLocalPoseUntracked(Vec3 position, Quat rotation);
    void touchSubtree() { markChanged(); }

    Vec3 position() const { return Vec3(cached().world[3]); }
    void setPosition(Vec3 p);
    Quat rotation() const { return cached().rotation; }
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return math::toEuler(rotation()); }
    void setEulerAngles(Vec3 degrees) { setRotation(math::fromEuler(degrees)); }
    void setPositionAndRotation(Vec3 p, Quat q);
    Vec3 lossyScale() const { return cached().scale; }

    Vec3 forward() const { return rotation() * math::kForward; }
    Vec3 right() const { return rotation() * math::kRight; }
    Vec3 up() const { return rotation() * math::kUp; }
    void setForward(Vec3 f) { setRotation(math::lookRotation(f)); }

    void lookAt(Vec3 target, Vec3 worldUp = math::kUp);
    void lookAt(const Transform& target, Vec3 worldUp = math::kUp) { lookAt(target.position(), worldUp); }
    void rotate(Vec3 eulerDegrees, Space space = Space::Self);
    void rotate(Vec3 axis, float degrees, Space space = Space::Self);
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    void translate(Vec3 delta, Space space = Space::Self);

    Vec3 transformPoint(Vec3 p) const;
    Vec3 inverseTransformPoint(Vec3 p) const;
    Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
    Vec3 inverseTransformDirection(Vec3 d) const { return glm::inverse(rotation()) * d; }
    Vec3 transformVector(Vec3 v) const;
    Mat4 localToWorld() const { return cached().world; }
    Mat4 worldToLocal() const { return glm::inverse(localToWorld()); }

    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world pose is kept, otherwise the local one.
    void setParent(Transform* newParent, bool worldPositionStays = true);
    Transform& root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    // Child by slash-separated path of names ("lookAtMesh/gunL"); inactive children are found too.
    Transform* find(std::string_view path) const;
    void detachChildren();
    int siblingIndex() const;
    void setSiblingIndex(int index);
    bool isChildOf(const Transform& other) const;

    // Set whenever this transform or one above it moves. Each service that follows transforms
    // watches with its own bit and clears only that bit after syncing.
    enum Watcher : unsigned { kPhysicsWatch = 1u, kRenderWatch = 2u, kAllWatchers = 3u };
    bool hasChanged(Watcher w) const { return (changed_ & w) != 0; }
    void clearChanged(Watcher w) { changed_ &= ~static_cast<unsigned>(w); }

private:
    void rotateBy(Quat r, Space space);
    friend class SceneObject;
    friend class World;
    void markChanged();
    void markSubtree();
    void queueForPhysics();

    struct WorldCache {
        Mat4 world{1};
        Quat rotation{1, 0, 0, 0};
        Vec3 scale{1};
    };
    const WorldCache& cached() const {
        if (stale_) refresh();
        return cache_;
    }
    void refresh() const;

    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    unsigned changed_ = kAllWatchers;
    mutable bool localStale_ = true; // local_ no longer matches the local values
    bool physicsQueued_ = false;     // waiting in the world's list of moves for physics
    std::uint16_t physicsUsers_ = 0; // live colliders and bodies that follow this transform
    mutable bool stale_ = true;      // cache_ no longer matches the local values up the chain
    mutable WorldCache cache_;       // next to the flag, so a read touches one line
    mutable Mat4 local_{1};
};

} // namespace ip
