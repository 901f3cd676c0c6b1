// Transform: position, rotation and scale of a scene object relative to its parent, and the
// object's place in the hierarchy. This is the class as headers see it, on glm's forward
// declarations; a .cpp file that calls the accessors includes engine/core/Transform.h, which
// defines the inline ones (a call to one left undefined fails the ci build, whose warnings are
// errors). World values are kept in a cache that a change marks stale for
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
#include "engine/math/MathFwd.h"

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

    inline Vec3 localPosition() const;
    void setLocalPosition(Vec3 p);
    inline Quat localRotation() const;
    void setLocalRotation(Quat q);
    inline Vec3 localEulerAngles() const;
    inline void setLocalEulerAngles(Vec3 degrees);
    inline Vec3 localScale() const;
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

    inline Vec3 position() const;
    void setPosition(Vec3 p);
    inline Quat rotation() const;
    void setRotation(Quat q);
    inline Vec3 eulerAngles() const;
    inline void setEulerAngles(Vec3 degrees);
    void setPositionAndRotation(Vec3 p, Quat q);
    // Worked out from the chain on each call (it is read far less often than the rest).
    Vec3 lossyScale() const;

    inline Vec3 forward() const;
    inline Vec3 right() const;
    inline Vec3 up() const;
    inline void setForward(Vec3 f);

    // worldUp is +y when not given.
    void lookAt(Vec3 target, Vec3 worldUp);
    inline void lookAt(Vec3 target);
    inline void lookAt(const Transform& target);
    inline void lookAt(const Transform& target, Vec3 worldUp);
    void rotate(Vec3 eulerDegrees, Space space = Space::Self);
    void rotate(Vec3 axis, float degrees, Space space = Space::Self);
    void rotateAround(Vec3 point, Vec3 axis, float degrees);
    void translate(Vec3 delta, Space space = Space::Self);

    Vec3 transformPoint(Vec3 p) const;
    Vec3 inverseTransformPoint(Vec3 p) const;
    inline Vec3 transformDirection(Vec3 d) const;
    inline Vec3 inverseTransformDirection(Vec3 d) const;
    Vec3 transformVector(Vec3 v) const;
    inline Mat4 localToWorld() const;
    inline Mat4 worldToLocal() const;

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
        Vec3Data axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // scaled and rotated
        Vec3Data origin;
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
    Vec3Data localPosition_;
    QuatData localRotation_;
    Vec3Data localScale_{1, 1, 1};
    mutable QuatData rotation_;
    mutable WorldMatrix matrix_;
};

} // namespace ip
