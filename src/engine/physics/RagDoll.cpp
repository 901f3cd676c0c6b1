/*
 * Turns an animated hierarchy into a simulated one, matching the two by object name. MotionHistory
 * samples world poses after each frame into a sliding window, and velocityOf divides the change
 * between the oldest and newest sample by the time between them. poseLike uses that to set poses
 * first, then velocities, then joints. RagDoll also gives its bodies a shared collision group when
 * it becomes active.
 */
#include "engine/physics/RagDoll.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Internal.h"
#include "engine/scene/Fields.h"

#include <functional>

namespace ip {

namespace {

// Every transform under `root`, root first, depth first in sibling order.
void walk(const Transform& root, const std::function<void(const Transform&)>& visit) {
    visit(root);
    for (const Transform* c : root.children())
        walk(*c, visit);
}

// Searches in the same order as walk, so with duplicate names it finds the object whose pose
// MotionHistory kept. Null when no name matches.
const Transform* firstNamed(const Transform& root, const std::string& name) {
    if (root.object().name() == name) return &root;
    for (const Transform* c : root.children())
        if (const Transform* t = firstNamed(*c, name)) return t;
    return nullptr;
}

} // namespace

const TypeInfo& MotionHistory::type() const {
    return typeInfoOf<MotionHistory>();
}

void MotionHistory::describe(Fields<MotionHistory>& f) {
    f.field("frames", &MotionHistory::frames);
}

void MotionHistory::onAfterFrame() {
    Sample s;
    s.time = world().time().time();
    // try_emplace keeps the first entry for a repeated name, and walk goes root first, so the
    // earliest one in hierarchy order wins.
    walk(transform(),
         [&](const Transform& t) { s.bones.try_emplace(t.object().name(), t.position(), t.rotation()); });
    samples_.push_back(std::move(s));
    // A velocity needs two samples, so at least two stay even when frames is 0 or negative.
    while (static_cast<int>(samples_.size()) > std::max(2, frames))
        samples_.pop_front();
}

bool MotionHistory::velocityOf(const std::string& name, Vec3& linear, Vec3& angular) const {
    if (samples_.size() < 2) return false;
    const Sample& a = samples_.front();
    const Sample& b = samples_.back();
    auto ia = a.bones.find(name), ib = b.bones.find(name);
    float dt = static_cast<float>(b.time - a.time);
    if (ia == a.bones.end() || ib == b.bones.end() || dt <= 0) return false;
    linear = (ib->second.first - ia->second.first) / dt;
    Quat d = ib->second.second * glm::inverse(ia->second.second);
    // q and -q are the same rotation; a non-negative w picks the shorter turn, at most half a
    // circle.
    if (d.w < 0) d = -d;
    // Rounding can push w just above 1, where acos gives NaN. A quarter turn has w of about 0.707,
    // so angle is about 1.57; over 0.05 s that is about 31.4 rad/s.
    float angle = 2.0f * std::acos(std::min(1.0f, d.w));
    Vec3 axis(d.x, d.y, d.z);
    angular = glm::length(axis) > 1e-6f ? glm::normalize(axis) * (angle / dt) : Vec3(0);
    return true;
}

const TypeInfo& RagDoll::type() const {
    return typeInfoOf<RagDoll>();
}

void RagDoll::describe(Fields<RagDoll>& f) {
    f.field("selfCollision", &RagDoll::selfCollision);
}

std::vector<RigidBody*> RagDoll::parts() const {
    return object().getComponentsInChildren<RigidBody>(true);
}

void RagDoll::onActiveChanged() {
    if (!isActiveAndEnabled()) return;
    static std::uint32_t nextGroup = 1;
    // Numbered once and kept through later activations. Counting starts at 1 because 0 marks a
    // doll without a number, and is also the group used for selfCollision.
    if (group_ == 0) group_ = nextGroup++;
    PhysicsWorld::Impl& pw = PhysicsWorld::of(world()).impl();
    for (RigidBody* b : parts()) {
        std::uint32_t g = selfCollision ? 0 : group_;
        if (b->impl().collisionGroup == g) continue;
        b->impl().collisionGroup = g;
        // Pairs are judged as bodies enter the broad phase, so one already in goes in again.
        b->impl().dirty = true;
        pw.structureDirty = true;
    }
}

void RagDoll::poseLike(const Transform& source) {
    // Parents first, so each part lands where its namesake is whatever its parents did.
    std::vector<std::pair<Transform*, const Transform*>> pairs;
    // Parts without a namesake in the source form no pair, so they get neither pose nor velocity
    // here.
    walk(transform(), [&](const Transform& t) {
        if (const Transform* s = firstNamed(source, t.object().name()))
            pairs.emplace_back(const_cast<Transform*>(&t), s);
    });
    for (auto& [mine, theirs] : pairs)
        mine->setPositionAndRotation(theirs->position(), theirs->rotation());
    const MotionHistory* history = source.object().getComponent<MotionHistory>();
    for (auto& [mine, theirs] : pairs) {
        RigidBody* body = mine->object().getComponent<RigidBody>();
        if (!body) continue;
        Vec3 linear(0), angular(0);
        if (!history || !history->velocityOf(theirs->object().name(), linear, angular)) {
            // No history: the body the bone rides on, if any, at the bone's place.
            for (const Transform* t = theirs; t; t = t->parent())
                if (RigidBody* rb = t->object().getComponent<RigidBody>()) {
                    linear = rb->pointVelocity(theirs->position());
                    angular = rb->angularVelocity();
                    break;
                }
        }
        body->setVelocity(linear);
        body->setAngularVelocity(angular);
        body->wakeUp();
    }
    // Last, because the joints must be built from the new pose, not the one the parts had before.
    for (Joint* j : object().getComponentsInChildren<Joint>(true))
        j->rebuild();
}

} // namespace ip
