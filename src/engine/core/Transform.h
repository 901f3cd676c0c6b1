// Transform: position, rotation and scale of a scene object relative to its parent, and the
// object's place in the hierarchy. World values are kept in a cache that a change marks stale for
// the whole subtree below it, so a read recomputes only what moved since the last read.
//
// Layout: transforms live in their world's TransformPool, side by side in creation order. A record
// is three cache lines: the base's fields, the watcher flags and the children; the parent, the
// local values and the world rotation; the world matrix as three axes and an origin with its stale
// flag. Reading a world position or matrix touches one line, marking a subtree two per transform.
//
// Marking stops at a transform whose subtree is still marked from an earlier change: stale, every
// watcher bit set and queued for every service that follows it. A rig written every frame that
// nothing reads costs one line per character instead of its whole hierarchy, and a bone that
// behaviours adjust after the animator does not walk its subtree a second time. The pool counts
// the events that could undo a mark (a watcher bit cleared, a list of moves taken, a new follower);
// a mark is trusted only while that count is the one it was made under. A writer that marks the
// same subtree every frame can keep it as a list (listSubtree) and mark from that, in a row,
// instead of walking child lists; the subtree's version says when the list must be made again.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace ip {

template <class T> class Fields;
class TransformPool;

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
    // The line such a writer reads and writes (the local values) and the one marking reads first,
    // for fetching them ahead of a crowd's write-back.
    const void* localValuesLine() const { return &localPosition_; }
    const void* worldLine() const { return &matrix_; }

    // The same marking from a list of the subtree made by listSubtree: marking walks each child
    // list, a wait per level on memory that a crowd of rigs scatters; the list is read in a row.
    // Each entry says where its own subtree ends, so marking skips what is still marked as the
    // walk does, in the same order. A list holds while subtreeVersion() stays what it was.
    struct SubtreeEntry {
        Transform* transform;
        std::uint32_t end; // one past the last entry of its subtree
    };
    void listSubtree(std::vector<SubtreeEntry>& out);
    static void touchSubtree(const SubtreeEntry* list, std::uint32_t first);
    // Changes whenever a transform joins or leaves this subtree, one in it is renamed, or children
    // anywhere in it are reordered: what find() answers can change only then.
    std::uint32_t subtreeVersion() const { return matrix_.treeVersion; }

    Vec3 position() const { return cachedMatrix().origin; }
    void setPosition(Vec3 p);
    Quat rotation() const {
        cachedMatrix();
        return rotation_;
    }
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return math::toEuler(rotation()); }
    void setEulerAngles(Vec3 degrees) { setRotation(math::fromEuler(degrees)); }
    void setPositionAndRotation(Vec3 p, Quat q);
    // Worked out from the chain on each call (it is read far less often than the rest).
    Vec3 lossyScale() const;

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
    Mat4 localToWorld() const {
        const WorldMatrix& m = cachedMatrix();
        return Mat4(Vec4(m.axes[0], 0), Vec4(m.axes[1], 0), Vec4(m.axes[2], 0), Vec4(m.origin, 1));
    }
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
    // watches with its own bit and clears only that bit after syncing (rendering follows the
    // world's list of render moves instead).
    enum Watcher : unsigned { kPhysicsWatch = 1u, kAllWatchers = 1u };
    bool hasChanged(Watcher w) const { return (changed_ & w) != 0; }
    void clearChanged(Watcher w);

    // Transforms are made only in their world's pool, by the object they belong to.
    static void* operator new(std::size_t) = delete;
    static void* operator new(std::size_t size, TransformPool& pool);
    static void operator delete(void* p);
    static void operator delete(void* p, TransformPool& pool);

private:
    void rotateBy(Quat r, Space space);
    friend class SceneObject;
    friend class World;
    Transform() = default;
    void markChanged();
    void markSubtree(std::uint64_t epoch);
    void queueForPhysics() {
        if (physicsUsers_ && !physicsQueued_) queueForPhysicsNow();
    }
    void queueForPhysicsNow();
    void queueForRender() {
        if (renderFollowed_ && !renderQueued_) queueForRenderNow();
    }
    void queueForRenderNow();
    // Marks this transform alone: false when it was marked already, which covers its subtree.
    bool markOne(std::uint64_t epoch);
    // This transform's children changed: every subtree it is in has another version.
    void childrenChanged();

    struct alignas(64) WorldMatrix {
        Vec3 axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}; // scaled and rotated
        Vec3 origin{0};
        bool stale = true;             // no longer matches the local values up the chain
        std::uint32_t treeVersion = 0; // in the padding: see subtreeVersion()
        // The pool's mark epoch when marking last went through here; 0 never matches one.
        std::uint64_t markedIn = 0;
    };
    // Stale is the rare case of a read, so the refresh is laid out off the reading path.
    const WorldMatrix& cachedMatrix() const {
        if (matrix_.stale) [[unlikely]]
            refresh();
        return matrix_;
    }
    void refresh() const;

    // In the base's line: what marking a subtree touches besides the stale flag.
    std::uint8_t changed_ = kAllWatchers;
    bool physicsQueued_ = false;     // waiting in the world's list of moves for physics
    std::uint16_t physicsUsers_ = 0; // live colliders and bodies that follow this transform
    // Two bits in the padding before children_, so the record keeps to three lines.
    bool renderFollowed_ : 1 = false; // some renderer stands on it
    bool renderQueued_ : 1 = false;   // waiting in the world's list of moves for rendering
    std::vector<Transform*> children_;
    // One line: what a refresh reads and the world rotation it writes.
    Transform* parent_ = nullptr;
    Vec3 localPosition_{0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1};
    mutable Quat rotation_{1, 0, 0, 0};
    mutable WorldMatrix matrix_;
};

} // namespace ip
