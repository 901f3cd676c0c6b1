/*
 * Keeps local values as the source and works out world values on demand. A tracked setter stores a
 * local value and calls markChanged, which marks the subtree stale and queues the transforms that
 * physics or rendering follow. The next world read goes through cachedMatrix to refresh, which
 * climbs to the nearest fresh ancestor and recomputes downward. World setters convert their input
 * through the parent, then use the local ones. Hierarchy edits keep the child lists, the world's
 * root list and the subtree versions in step.
 */
#include "engine/core/Transform.h"

#include "engine/core/Assert.h"
#include "engine/core/SceneObject.h"
#include "engine/core/TransformPool.h"
#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>

namespace ip {

const TypeInfo& Transform::type() const {
    return typeInfoOf<Transform>();
}

void Transform::describe(Fields<Transform>& f) {
    f.property<Vec3>(
        "position", [](const Transform& t) { return t.localPosition(); },
        [](Transform& t, Vec3 v) { t.setLocalPosition(v); });
    f.property<Vec3>(
        "euler", [](const Transform& t) { return t.localEulerAngles(); },
        [](Transform& t, Vec3 v) { t.setLocalEulerAngles(v); });
    f.property<Vec3>(
        "scale", [](const Transform& t) { return t.localScale(); },
        [](Transform& t, Vec3 v) { t.setLocalScale(v); });
}

void Transform::markChanged() {
    TransformPool::worldOf(this).noteMove();
    markSubtree(TransformPool::markEpochOf(this));
}

bool Transform::markOne(std::uint64_t epoch) {
    // Stale means nothing below was read since (a read refreshes the chain above it), and the epoch
    // means no watcher bit or queue place below was given up since: all of it is marked already.
    if (matrix_.stale && matrix_.markedIn == epoch) return false;
    changed_ = kAllWatchers;
    matrix_.stale = true;
    matrix_.markedIn = epoch;
    queueForPhysics();
    queueForRender();
    return true;
}

void Transform::markSubtree(std::uint64_t epoch) {
    if (!markOne(epoch)) return;
    for (Transform* c : children_)
        c->markSubtree(epoch);
}

void Transform::listSubtree(std::vector<SubtreeEntry>& out) {
    // Parents first, children in order: the order markSubtree visits them.
    const std::size_t at = out.size();
    // The end is filled in once the children are listed, through the index, as growing the vector
    // may move the entries. A with children B (holding C) and D gives ends 4, 3, 3, 4.
    out.push_back({this, 0});
    for (Transform* c : children_)
        c->listSubtree(out);
    out[at].end = static_cast<std::uint32_t>(out.size());
}

void Transform::touchSubtree(const SubtreeEntry* list, std::uint32_t first) {
    Transform& top = *list[first].transform;
    TransformPool::worldOf(&top).noteMove();
    const std::uint64_t epoch = TransformPool::markEpochOf(&top);
    // In a list A, B, C, D where C is under B, a B that is still marked sends i from 1 to 3,
    // straight to D.
    for (std::uint32_t i = first, end = list[first].end; i < end;)
        i = list[i].transform->markOne(epoch) ? i + 1 : list[i].end;
}

// Bumps this transform and its ancestors up to the root, so a holder of a list made at a level
// above sees the change.
void Transform::childrenChanged() {
    for (Transform* t = this; t; t = t->parent_)
        ++t->matrix_.treeVersion;
}

void Transform::clearChanged(Watcher w) {
    // A bit that is already clear must not move the epoch, or marks across the pool would be
    // walked again for nothing.
    if (!(changed_ & w)) return;
    changed_ &= ~static_cast<unsigned>(w);
    // markOne trusts a mark to mean that the watcher bits below are set, which no longer holds.
    TransformPool::forgetMarks(this);
}

void Transform::queueForPhysicsNow() {
    physicsQueued_ = true;
    object().world().physicsMoves_.push_back(this);
}

void Transform::queueForRenderNow() {
    renderQueued_ = true;
    TransformPool::worldOf(this).renderMoves_.push_back(this); // the pool's world: no object read
}

void Transform::refresh() const {
    // The local rotation's columns scaled are the local axes; the world axes are the parent's
    // applied to them, the origin the parent's applied to the local position.
    const glm::mat3 r = glm::mat3_cast(Quat(localRotation_));
    const Vec3 local[3] = {r[0] * localScale_.x, r[1] * localScale_.y, r[2] * localScale_.z};
    if (parent_) {
        // This call brings the parent up to date first, which is what lets its rotation_ be read
        // directly below.
        const WorldMatrix& pm = parent_->cachedMatrix();
        const glm::mat3 p{Vec3(pm.axes[0]), Vec3(pm.axes[1]), Vec3(pm.axes[2])};
        for (int k = 0; k < 3; ++k)
            matrix_.axes[k] = p * local[k];
        // With an unrotated parent at x = 10 scaled by 2, a local x of 1 lands at 12.
        matrix_.origin = Vec3(pm.origin) + p * Vec3(localPosition_);
        rotation_ = Quat(parent_->rotation_) * Quat(localRotation_);
    } else {
        for (int k = 0; k < 3; ++k)
            matrix_.axes[k] = local[k];
        matrix_.origin = localPosition_;
        rotation_ = localRotation_;
    }
    matrix_.stale = false;
}

// Multiplies the scales along the chain axis by axis; rotations between them are not taken into
// account.
Vec3 Transform::lossyScale() const {
    // Root first, the order the products were always taken in.
    return parent_ ? parent_->lossyScale() * Vec3(localScale_) : Vec3(localScale_);
}

void* Transform::operator new(std::size_t size, TransformPool& pool) {
    IP_ASSERT(size == sizeof(Transform));
    (void)size;
    return pool.allocate();
}
void Transform::operator delete(void* p) {
    TransformPool::release(p);
}
void Transform::operator delete(void* p, TransformPool&) {
    TransformPool::release(p);
}

void Transform::setLocalPosition(Vec3 p) {
    localPosition_ = p;
    markChanged();
}
void Transform::setLocalRotation(Quat q) {
    // refresh builds its axes from this as a unit quaternion; drift from repeated products would
    // otherwise distort them.
    localRotation_ = glm::normalize(q);
    markChanged();
}
void Transform::setLocalPoseUntracked(Vec3 position, Quat rotation) {
    localPosition_ = position;
    localRotation_ = glm::normalize(rotation);
}

void Transform::setLocalScale(Vec3 s) {
    localScale_ = s;
    markChanged();
}

void Transform::setPosition(Vec3 p) {
    // For an unrotated parent at x = 10 with scale 2, a world x of 12 is stored as 1.
    setLocalPosition(parent_ ? Vec3(parent_->worldToLocal() * Vec4(p, 1)) : p);
}

void Transform::setRotation(Quat q) {
    setLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
    setPosition(p);
    setRotation(q);
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
    Vec3 d = target - position();
    // A target at this position gives no direction to face, so the rotation stays.
    if (glm::length(d) < 1e-6f) return;
    setRotation(math::lookRotation(d, worldUp));
}

void Transform::rotate(Vec3 eulerDegrees, Space space) {
    rotateBy(math::fromEuler(eulerDegrees), space);
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
    rotateBy(math::angleAxis(degrees, axis), space);
}

// Multiplying on the right turns about the transform's own axes; on the left of the world
// rotation, about the world's.
void Transform::rotateBy(Quat r, Space space) {
    if (space == Space::Self)
        setLocalRotation(Quat(localRotation_) * r);
    else
        setRotation(r * rotation());
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float degrees) {
    Quat r = math::angleAxis(degrees, axis);
    setPosition(point + r * (position() - point));
    setRotation(r * rotation());
}

void Transform::translate(Vec3 delta, Space space) {
    setPosition(position() + (space == Space::Self ? transformDirection(delta) : delta));
}

Vec3 Transform::transformPoint(Vec3 p) const {
    return Vec3(localToWorld() * Vec4(p, 1));
}
Vec3 Transform::inverseTransformPoint(Vec3 p) const {
    return Vec3(worldToLocal() * Vec4(p, 1));
}
Vec3 Transform::transformVector(Vec3 v) const {
    return Vec3(localToWorld() * Vec4(v, 0));
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return *t;
}

Transform* Transform::child(int index) const {
    return index >= 0 && index < childCount() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

Transform* Transform::find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "a//b" finds what "a/b" does, and an empty path gives this
        // transform.
        if (name.empty()) continue;
        const Transform* next = nullptr;
        // The first match in sibling order wins; a later one of the same name is not tried if the
        // rest of the path fails.
        for (Transform* c : t->children_)
            if (!c->object().destroyed_ && c->object().name() == name) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        t = next;
    }
    return const_cast<Transform*>(t);
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // A transform cannot become a child of itself or of its own descendant.
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;
    // World values have to be taken while the old parent is still linked.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    World& w = object().world();
    if (parent_) {
        std::erase(parent_->children_, this);
        parent_->childrenChanged();
    } else {
        std::erase(w.roots_, &object());
    }
    parent_ = newParent;
    if (parent_) {
        parent_->children_.push_back(this);
        parent_->childrenChanged();
    } else {
        w.roots_.push_back(&object());
    }
    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        // A world scale of 2 under a parent scale of 4 becomes 0.5; where the parent's is zero
        // there is no quotient, and the world value is stored as it is.
        localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                           ps.z != 0 ? ws.z / ps.z : ws.z);
    }
    // Needed even after the two setters above: localScale_ was written directly, and without
    // worldPositionStays nothing has marked the move yet.
    markChanged();
    World::updateActiveBits(object());
    w.refreshLive(object());
}

void Transform::detachChildren() {
    // setParent erases each child from children_, so the loop runs over a copy.
    auto copy = children_;
    for (Transform* c : copy)
        c->setParent(nullptr, true);
}

int Transform::siblingIndex() const {
    const World& w = object().world();
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    auto it = std::find(w.roots_.begin(), w.roots_.end(), &object());
    return static_cast<int>(it - w.roots_.begin());
}

void Transform::setSiblingIndex(int index) {
    auto move = [index](auto& list, auto* item) {
        std::erase(list, item);
        // Clamped after the erase, so the index counts places among the others: in a list of
        // three, 5 becomes 2, the last place, and -1 becomes 0.
        auto at = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(index, 0)), 0, list.size());
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
    };
    if (parent_) {
        move(parent_->children_, this);
        // Order changes no world value, so only the version moves; find and kept lists depend on
        // it.
        parent_->childrenChanged();
    } else {
        move(object().world().roots_, &object());
    }
}

// A transform counts as a child of itself here.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

} // namespace ip
