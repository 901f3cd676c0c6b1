#include "engine/core/Assert.h"
#include "engine/core/Behaviour.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/physics/Internal.h"

#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

namespace ip {

RigidBody* nearestBody(const Collider& c) {
    for (Transform* t = &c.transform(); t; t = t->parent())
        if (auto* b = t->object().getComponent<RigidBody>(); b && b->isActiveAndEnabled()) return b;
    return nullptr;
}

Mat4 poseOf(const Transform& t) {
    return glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
}

namespace {

// The pose of a collider's shape centre in the world, without scale (the shape carries it).
Mat4 shapePose(const Collider& c) {
    return glm::translate(poseOf(c.transform()), c.center() * c.transform().lossyScale());
}

// Every collider on `o` and below it, active or not, visited in place (a body coming or going asks
// this of its subtree, and spawning and destroying a shot does that every time).
template <class F> void eachColliderBelow(const SceneObject& o, F&& f) {
    for (const auto& c : o.components())
        if (auto* collider = SceneObject::as<Collider>(c.get())) f(*collider);
    for (Transform* child : o.transform().children())
        eachColliderBelow(child->object(), f);
}

const SimOwner* ownerOf(const btCollisionObject* o) {
    return static_cast<const SimOwner*>(o->getUserPointer());
}

// Pairs form only where something can report or push: layers that collide, and not two static
// colliders, nor a body against its own riding triggers.
struct PairFilter : btOverlapFilterCallback {
    PhysicsWorld::Impl& pw;
    explicit PairFilter(PhysicsWorld::Impl& p) : pw(p) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
        const SimOwner* a = ownerOf(o0);
        const SimOwner* b = ownerOf(o1);
        if (!a || !b) return false;
        auto bodyOf = [](const SimOwner* s) { return s->body ? s->body : s->collider->impl().owner; };
        RigidBody* ba = bodyOf(a);
        RigidBody* bb = bodyOf(b);
        if (ba && ba == bb) return false;
        if (ba && bb && ba->impl().collisionGroup != 0 &&
            ba->impl().collisionGroup == bb->impl().collisionGroup)
            return false;
        bool mobileA = ba || (a->collider && a->collider->impl().mobileInSim);
        bool mobileB = bb || (b->collider && b->collider->impl().mobileInSim);
        if (!mobileA && !mobileB) return false;
        int la = a->body ? a->body->impl().layer : a->collider->impl().layer;
        int lb = b->body ? b->body->impl().layer : b->collider->impl().layer;
        return pw.layersCollide(la, lb);
    }
};

// What the simulation looks at each step: the bodies and the awake objects of colliders of their
// own, in the order the simulation holds them (its own passes go that way, and the order decides
// which pairs and islands come first, so the results stay the same to the bit). Everything else is
// a static collider asleep since it came, which the library's own passes would visit four times
// a step to do nothing with.
class Moving {
public:
    explicit Moving(const PhysicsWorld::Impl& pw) : pw_(pw) {}
    // The bodies, and with `awake` the awake objects of colliders too, out of `all`, the objects
    // the simulation holds in its order. When they are most of it, one pass over it in order beats
    // sorting them.
    const std::vector<btCollisionObject*>& gather(const btCollisionObjectArray& all, bool awake) {
        list_.clear();
        const std::size_t wanted = pw_.bodies.size() + (awake ? pw_.awake.size() : 0);
        if (wanted * 4 > static_cast<std::size_t>(all.size())) {
            for (int i = 0; i < all.size(); ++i) {
                btCollisionObject* o = all[i];
                // Bodies are the simulation's only rigid bodies; a collider's own object stays
                // awake or asleep as it was placed.
                if (btRigidBody::upcast(o) || (awake && o->getActivationState() != ISLAND_SLEEPING))
                    list_.push_back(o);
            }
            return list_;
        }
        for (RigidBody* b : pw_.bodies)
            if (b->impl().inSim) list_.push_back(b->impl().body.get());
        if (awake) list_.insert(list_.end(), pw_.awake.begin(), pw_.awake.end());
        std::sort(list_.begin(), list_.end(), [](const btCollisionObject* a, const btCollisionObject* b) {
            return a->getWorldArrayIndex() < b->getWorldArrayIndex();
        });
        return list_;
    }
    const std::vector<btCollisionObject*>& list() const { return list_; }
    const PhysicsWorld::Impl& physics() const { return pw_; }

private:
    const PhysicsWorld::Impl& pw_;
    std::vector<btCollisionObject*> list_;
};

// Islands numbered over the bodies only. A collider's own object is static or kinematic from the
// moment it is made, so it keeps the tag -1 it was made with, which is what the library would give
// it again every step; a body that changed kind went out and in again, and gets -1 here.
class Islands final : public btSimulationIslandManager {
public:
    explicit Islands(Moving& moving) : moving_(moving) {}
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override {
        int index = 0;
        for (btCollisionObject* o : moving_.gather(world->getCollisionObjectArray(), false)) {
            if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
            o->setCompanionId(-1);
            o->setHitFraction(1);
        }
        initUnionFind(index);
        findUnions(dispatcher, world);
    }
    void storeIslandActivationState(btCollisionWorld*) override {
        int index = 0;
        for (btCollisionObject* o : moving_.list()) {
            if (o->isStaticOrKinematicObject()) {
                o->setIslandTag(-1);
                o->setCompanionId(-2);
                continue;
            }
            o->setIslandTag(getUnionFind().find(index));
            getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
            o->setCompanionId(-1);
            ++index;
        }
    }

private:
    Moving& moving_;
};

class Simulation final : public btDiscreteDynamicsWorld {
public:
    explicit Simulation(PhysicsWorld::Impl& pw)
        : btDiscreteDynamicsWorld(&pw.dispatcher, &pw.broadphase, &pw.solver, &pw.config), moving_(pw),
          islands_(moving_) {
        m_islandManager->~btSimulationIslandManager();
        btAlignedFree(m_islandManager);
        m_islandManager = &islands_;
        m_ownsIslandManager = false;
    }
    void updateAabbs() override {
        if (getForceUpdateAllAabbs()) return btDiscreteDynamicsWorld::updateAabbs();
        int active = 0;
        for (btCollisionObject* o : moving_.gather(m_collisionObjects, true))
            if (o->isActive()) {
                updateSingleAabb(o);
                ++active;
            }
        IP_ASSERT(active == activeObjects());
    }
    void saveKinematicState(btScalar timeStep) override {
        for (RigidBody* b : moving_.physics().bodies) {
            btRigidBody& body = *b->impl().body;
            if (b->impl().inSim && body.getActivationState() != ISLAND_SLEEPING && body.isKinematicObject())
                body.saveKinematicState(timeStep);
        }
    }

private:
    // What the list above must match: every object the simulation holds that is awake.
    [[maybe_unused]] int activeObjects() const {
        int n = 0;
        for (int i = 0; i < m_collisionObjects.size(); ++i)
            n += m_collisionObjects[i]->isActive();
        return n;
    }

    Moving moving_;
    Islands islands_;
};

} // namespace

PhysicsWorld::Impl::Impl(World& w) : world(w) {
    sim = std::make_unique<Simulation>(*this);
    sim->setGravity(ip::toBt(gravity));
    // Boxes are refreshed each step only for objects that can move; static colliders put their
    // objects to sleep (see place), so a step costs nothing per collider that stays put.
    sim->setForceUpdateAllAabbs(false);
    filter = std::make_unique<PairFilter>(*this);
    sim->getPairCache()->setOverlapFilterCallback(filter.get());
    layerMask.fill(~0u);
}

PhysicsWorld::Impl::~Impl() {
    // Components outlive nothing here: the world clears its objects before its services go.
    for (Joint* j : joints)
        removeConstraint(*j);
    for (Collider* c : colliders)
        if (c->impl().inSim && c->impl().own) sim->removeCollisionObject(c->impl().own.get());
    for (RigidBody* b : bodies)
        if (b->impl().inSim) sim->removeRigidBody(b->impl().body.get());
}

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<Impl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::physicsStep(World&, float fixedStep) {
    impl_->step(fixedStep);
}

void PhysicsWorld::sync() {
    impl_->syncIfNeeded();
}

void PhysicsWorld::Impl::addToSim(btCollisionObject& o, bool isBody) {
    if (isBody)
        sim->addRigidBody(static_cast<btRigidBody*>(&o), btBroadphaseProxy::DefaultFilter,
                          btBroadphaseProxy::AllFilter);
    else
        sim->addCollisionObject(&o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
}

void PhysicsWorld::Impl::setAwake(Collider& c, bool on) {
    Collider::Impl& ci = c.impl();
    if (on == (ci.awakeSlot >= 0)) return;
    if (on) {
        ci.awakeSlot = static_cast<int>(awake.size());
        awake.push_back(ci.own.get());
        return;
    }
    btCollisionObject* last = awake.back();
    awake[static_cast<std::size_t>(ci.awakeSlot)] = last;
    static_cast<SimOwner*>(last->getUserPointer())->collider->impl().awakeSlot = ci.awakeSlot;
    awake.pop_back();
    ci.awakeSlot = -1;
}

void PhysicsWorld::Impl::removeFromSim(btCollisionObject& o, bool isBody) {
    if (isBody)
        sim->removeRigidBody(static_cast<btRigidBody*>(&o));
    else
        sim->removeCollisionObject(&o);
}

bool PhysicsWorld::Impl::mobile(const Collider& c) const {
    return c.impl().owner || c.impl().moved;
}

Collider* PhysicsWorld::Impl::colliderAt(const btCollisionObject* o, int childIndex) const {
    const SimOwner* s = ownerOf(o);
    if (!s) return nullptr;
    if (s->collider) return s->collider;
    const auto& kids = s->body->impl().children;
    if (childIndex >= 0 && static_cast<std::size_t>(childIndex) < kids.size())
        return kids[static_cast<std::size_t>(childIndex)];
    return kids.size() == 1 ? kids[0] : nullptr;
}

void PhysicsWorld::Impl::colliderLive(Collider& c, bool live) {
    Collider::Impl& ci = c.impl();
    if (ci.live == live) return;
    ci.live = live;
    follow(c.transform(), nullptr, &c, live);
    if (live) {
        ci.id = nextId++;
        colliders.push_back(&c);
        ci.placed = false;
        structureDirty = true;
        return;
    }
    endPairsOf(c);
    unplace(c);
    std::erase(colliders, &c);
}

void PhysicsWorld::Impl::follow(Transform& t, RigidBody* b, Collider* c, bool on) {
    world.followForPhysics(t, on);
    Followers& f = followers[&t];
    if (on) {
        if (b) f.bodies.push_back(b);
        if (c) f.colliders.push_back(c);
        return;
    }
    if (b) std::erase(f.bodies, b);
    if (c) std::erase(f.colliders, c);
    if (f.bodies.empty() && f.colliders.empty()) followers.erase(&t);
}

void PhysicsWorld::Impl::bodyLive(RigidBody& b, bool live) {
    RigidBody::Impl& bi = b.impl();
    if (bi.live == live) return;
    bi.live = live;
    // The colliders below change hands either way.
    eachColliderBelow(b.object(), [](Collider& c) { c.impl().placed = false; });
    for (Collider* c : bi.children)
        c->impl().placed = false;
    structureDirty = true;
    follow(b.transform(), &b, nullptr, live);
    if (!live) {
        std::erase(pendingMoves, &b);
        std::erase(sweptKinematic, &b);
    }
    if (live) {
        bodies.push_back(&b);
        // A move asked while the body was off is carried out at the next sync.
        if (bi.hasMove) pendingMoves.push_back(&b);
        bi.simOwner = {&b, nullptr};
        if (!bi.body) {
            bi.compound = std::make_unique<btCompoundShape>();
            btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, bi.compound.get());
            bi.body = std::make_unique<btRigidBody>(info);
            bi.body->setUserPointer(&bi.simOwner);
        }
        bi.body->setWorldTransform(poseToBt(poseOf(b.transform())));
        bi.body->setInterpolationWorldTransform(bi.body->getWorldTransform());
        // It enters the simulation at the next sync, once its colliders are gathered.
        bi.dirty = true;
        bi.body->setLinearVelocity(ip::toBt(b.pendingVelocity_));
        b.transform().clearChanged(Transform::kPhysicsWatch);
        return;
    }
    dropJointsOf(b);
    if (bi.inSim) {
        // Pairs of the body's colliders end with it; the colliders themselves live on as static.
        for (Collider* c : bi.children)
            endPairsOf(*c);
        removeFromSim(*bi.body, true);
        bi.inSim = false;
    }
    bi.outside = false;
    for (Collider* c : bi.children)
        if (c->impl().owner == &b) {
            c->impl().owner = nullptr;
            c->impl().childIndex = -1;
        }
    bi.children.clear();
    std::erase(bodies, &b);
    bi.hasMove = false;
}

void PhysicsWorld::Impl::unplace(Collider& c) {
    Collider::Impl& ci = c.impl();
    if (ci.own && ci.inSim && !ci.owner && !c.isTrigger()) ++staticRevision;
    if (ci.own && ci.inSim) removeFromSim(*ci.own, false);
    if (ci.own && ci.owner) std::erase(riders, &c);
    setAwake(c, false);
    ci.inSim = false;
    ci.own.reset();
    if (RigidBody* b = ci.owner) {
        std::erase(b->impl().children, &c);
        b->impl().dirty = true;
    }
    ci.owner = nullptr;
    ci.childIndex = -1;
    ci.placed = false;
}

// Puts a collider where it belongs: into its body's compound, or into an object of its own.
void PhysicsWorld::Impl::place(Collider& c) {
    Collider::Impl& ci = c.impl();
    RigidBody* body = nearestBody(c);
    if (body && !body->impl().live) body = nullptr;
    unplace(c);
    // A mesh's form depends on its body (triangles, or a hull when dynamic).
    bool wantHull = body && !body->isKinematic();
    if (!ci.shape || ci.shapeDirty || (dynamic_cast<MeshCollider*>(&c) && ci.builtAsHull != wantHull))
        buildShape(c);
    ci.layer = c.object().layer();
    ci.owner = body;
    ci.placed = true;
    if (body && !c.isTrigger()) {
        body->impl().children.push_back(&c);
        body->impl().dirty = true;
        return;
    }
    ci.own = std::make_unique<btCollisionObject>();
    ci.own->setCollisionShape(ci.shape.get());
    ci.simOwner = {nullptr, &c};
    ci.own->setUserPointer(&ci.simOwner);
    ci.own->setUserIndex((ci.layer & kLayerBits) | (c.isTrigger() ? kTriggerFlag : 0));
    int flags = ci.own->getCollisionFlags();
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    // Triggers riding a body move every step; static colliders stay where they are put.
    flags |= body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    ci.own->setCollisionFlags(flags);
    // Restitution combines as a product: a static shape at 1 lets each body's own bounciness decide.
    ci.own->setRestitution(1);
    if (body) {
        ci.own->setActivationState(DISABLE_DEACTIVATION);
        riders.push_back(&c);
    }
    ci.own->setWorldTransform(poseToBt(shapePose(c)));
    ci.poseStale = false;
    ci.mobileInSim = mobile(c);
    // A collider that never moved has no pair of its own to find (pairs need a body or a moved
    // collider); asleep, its box is left alone every step. Once moved by code it is placed again.
    if (!ci.mobileInSim) ci.own->setActivationState(ISLAND_SLEEPING);
    if (!body && !c.isTrigger()) ++staticRevision;
    addToSim(*ci.own, false);
    ci.inSim = true;
    if (ci.own->getActivationState() != ISLAND_SLEEPING) setAwake(c, true);
    c.transform().clearChanged(Transform::kPhysicsWatch);
}

void PhysicsWorld::Impl::rebuildBody(RigidBody& b) {
    RigidBody::Impl& bi = b.impl();
    if (bi.inSim) removeFromSim(*bi.body, true);
    bi.inSim = false;
    auto compound = std::make_unique<btCompoundShape>();
    Mat4 toBody = glm::inverse(poseOf(b.transform()));
    for (std::size_t i = 0; i < bi.children.size(); ++i) {
        Collider* c = bi.children[i];
        c->impl().childIndex = static_cast<int>(i);
        c->impl().localToBody = toBody * shapePose(*c);
        compound->addChildShape(poseToBt(c->impl().localToBody), c->impl().shape.get());
    }
    bi.compound = std::move(compound);
    // A lone collider at the body's own origin needs no compound around it (the simulation's
    // compound pairs cost noticeably more).
    bool lone = bi.children.size() == 1 && &bi.children[0]->object() == &b.object() &&
                bi.children[0]->center() == Vec3(0);
    bi.body->setCollisionShape(lone ? bi.children[0]->impl().shape.get() : bi.compound.get());
    bi.layer = b.object().layer();
    bi.builtKinematic = b.isKinematic();
    int flags0 = bi.layer & kLayerBits;
    if (bi.children.empty()) flags0 |= kEmptyFlag;
    for (Collider* c : bi.children)
        if (c->object().layer() != bi.layer) flags0 |= kMixedFlag;
    bi.body->setUserIndex(flags0);
    int flags = bi.body->getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (b.isKinematic()) {
        bi.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        bi.body->setMassProps(0, btVector3(0, 0, 0));
        bi.body->setActivationState(DISABLE_DEACTIVATION);
        bi.body->setLinearVelocity(btVector3(0, 0, 0));
        bi.body->setAngularVelocity(btVector3(0, 0, 0));
    } else {
        bi.body->setCollisionFlags(flags);
        btVector3 inertia(0, 0, 0);
        if (bi.children.empty()) {
            // No shape yet: inertia of a half-unit sphere, so forces still turn it sensibly.
            inertia = btVector3(1, 1, 1) * (0.4f * b.mass() * 0.25f);
        } else {
            bi.body->getCollisionShape()->calculateLocalInertia(b.mass(), inertia);
        }
        bi.body->setMassProps(b.mass(), inertia);
        bi.body->updateInertiaTensor();
        if (bi.body->getActivationState() == DISABLE_DEACTIVATION) bi.body->forceActivationState(ACTIVE_TAG);
        bi.body->activate(true);
    }
    bi.body->setFlags(bi.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    bool f[3] = {b.freeze_[0], b.freeze_[1], b.freeze_[2]};
    bi.body->setAngularFactor(btVector3(f[0] ? 0 : 1, f[1] ? 0 : 1, f[2] ? 0 : 1));
    bi.dirty = false;
    bi.outside = keepsOutside(b);
    if (bi.outside) return;
    addToSim(*bi.body, true);
    // Adding sets the world's gravity; ours is per body.
    bi.body->setGravity(b.useGravity() ? ip::toBt(gravity) : btVector3(0, 0, 0));
    bi.inSim = true;
}

// An enemy's bullet is a kinematic body with only a trigger: in the simulation the body would be
// one more moving object to box and pair every step for no contact at all. A joint needs it inside.
bool PhysicsWorld::Impl::keepsOutside(const RigidBody& b) const {
    if (!b.isKinematic() || !b.impl().children.empty()) return false;
    for (const Joint* j : joints)
        if (j->connectedBody().get() == &b || j->object().getComponent<RigidBody>() == &b) return false;
    return true;
}

void PhysicsWorld::Impl::bringInside(RigidBody& b) {
    RigidBody::Impl& bi = b.impl();
    if (!bi.outside) return;
    bi.outside = false;
    addToSim(*bi.body, true);
    bi.body->setGravity(b.useGravity() ? ip::toBt(gravity) : btVector3(0, 0, 0));
    bi.inSim = true;
}

void PhysicsWorld::Impl::syncBody(RigidBody& b, bool changed) {
    RigidBody::Impl& bi = b.impl();
    if (bi.layer != b.object().layer()) bi.dirty = true;
    if (bi.builtKinematic != b.isKinematic()) bi.dirty = true;
    if (!changed) return;
    btTransform pose = poseToBt(poseOf(b.transform()));
    if (b.isKinematic()) {
        // A kinematic move sweeps from where the body was, so the step sees its speed.
        bi.body->setInterpolationWorldTransform(bi.body->getWorldTransform());
        if (std::find(sweptKinematic.begin(), sweptKinematic.end(), &b) == sweptKinematic.end())
            sweptKinematic.push_back(&b);
    } else {
        bi.body->setInterpolationWorldTransform(pose);
        bi.body->activate();
    }
    bi.body->setWorldTransform(pose);
}

void PhysicsWorld::Impl::syncCollider(Collider& c, bool changed) {
    Collider::Impl& ci = c.impl();
    if (!ci.placed) {
        structureDirty = true;
        return;
    }
    if (ci.layer != c.object().layer()) {
        ci.placed = false;
        structureDirty = true;
        return;
    }
    if (changed && c.transform().lossyScale() != ci.builtScale) ci.shapeDirty = true;
    if (ci.shapeDirty) {
        ci.placed = false;
        structureDirty = true;
        return;
    }
    if (ci.own) {
        if (ci.owner) {
            // A trigger riding its body: moved with the riders. One moved since the riders were
            // put (by a body's move this sync carries out) is put at the next look, as it always
            // was; its transform's mark is cleared at the end of this sync, so it is kept here.
            if (changed) ci.poseStale = true;
        } else if (changed) {
            ci.own->setWorldTransform(poseToBt(shapePose(c)));
            if (!c.isTrigger()) ++staticRevision;
            if (!ci.moved) {
                ci.moved = true;
                // Re-enter so its pairs are judged again as a moving collider.
                ci.placed = false;
                structureDirty = true;
            }
        }
    } else if (changed && ci.owner && &c.object() != &ci.owner->object()) {
        // A child collider moved against its body, or the hierarchy changed.
        if (nearestBody(c) != ci.owner) {
            ci.placed = false;
            structureDirty = true;
        } else {
            Mat4 local = glm::inverse(poseOf(ci.owner->transform())) * shapePose(c);
            // The body's write-back moves its child colliders along with round-off, which is no
            // move against the body (rebuilding would drop its contacts every step).
            bool same = true;
            for (int k = 0; k < 4 && same; ++k)
                same = glm::all(glm::epsilonEqual(local[k], ci.localToBody[k], 1e-4f));
            if (!same) ci.owner->impl().dirty = true;
        }
    } else if (changed && nearestBody(c) != ci.owner) {
        ci.placed = false;
        structureDirty = true;
    }
}

void PhysicsWorld::Impl::sync() {
    // Triggers riding bodies follow them: those whose transform moved since they were last put
    // where it is (the step puts them after the simulation moved their bodies). Putting one
    // whose transform stayed would set the same pose again.
    for (Collider* c : riders) {
        Collider::Impl& ci = c->impl();
        if (!ci.own || !(ci.poseStale || c->transform().hasChanged(Transform::kPhysicsWatch))) continue;
        ci.own->setWorldTransform(poseToBt(shapePose(*c)));
        ci.poseStale = false;
    }
    // Nothing else can differ when no followed transform moved and nothing came or went.
    if (!structureDirty && pendingMoves.empty() && sweptKinematic.empty() && !world.hasPhysicsMoves()) return;
    // Moves asked of bodies since the last look; placing them queues their transforms.
    for (RigidBody* b : std::exchange(pendingMoves, {})) {
        RigidBody::Impl& bi = b->impl();
        if (!bi.hasMove) continue;
        b->transform().setPositionAndRotation(bi.movePosition, bi.moveRotation);
        bi.hasMove = false;
    }
    // A kinematic body swept by an earlier sync rests unless it moves again.
    std::vector<RigidBody*>& swept = sweptScratch; // this sync fills sweptKinematic afresh
    swept.clear();
    std::swap(swept, sweptKinematic);
    const std::vector<Transform*> moved = world.takePhysicsMoves();
    for (Transform* t : moved)
        if (auto users = followers.find(t); users != followers.end())
            for (RigidBody* b : users->second.bodies)
                if (b->transform().hasChanged(Transform::kPhysicsWatch) && b->isKinematic())
                    std::erase(swept, b);
    for (RigidBody* b : swept)
        b->impl().body->setInterpolationWorldTransform(b->impl().body->getWorldTransform());

    if (structureDirty) {
        // Something came or went: look at everything, as placing will.
        for (RigidBody* b : bodies)
            syncBody(*b, b->transform().hasChanged(Transform::kPhysicsWatch));
        for (Collider* c : colliders)
            syncCollider(*c, c->transform().hasChanged(Transform::kPhysicsWatch));
    } else {
        for (Transform* t : moved)
            if (auto users = followers.find(t); users != followers.end())
                for (RigidBody* b : users->second.bodies)
                    syncBody(*b, t->hasChanged(Transform::kPhysicsWatch));
        for (Transform* t : moved)
            if (auto users = followers.find(t); users != followers.end())
                for (Collider* c : users->second.colliders)
                    syncCollider(*c, t->hasChanged(Transform::kPhysicsWatch));
    }
    if (structureDirty) {
        structureDirty = false;
        for (Collider* c : std::vector<Collider*>(colliders))
            if (!c->impl().placed) place(*c);
        for (RigidBody* b : bodies)
            if (b->impl().dirty) rebuildBody(*b);
        for (Collider* c : colliders)
            c->transform().clearChanged(Transform::kPhysicsWatch);
        for (RigidBody* b : bodies)
            b->transform().clearChanged(Transform::kPhysicsWatch);
    } else {
        for (Transform* t : moved)
            if (auto users = followers.find(t); users != followers.end()) {
                for (RigidBody* b : users->second.bodies)
                    if (b->impl().dirty) rebuildBody(*b);
                for (Collider* c : users->second.colliders)
                    if (c->impl().owner && c->impl().owner->impl().dirty) rebuildBody(*c->impl().owner);
            }
        for (Transform* t : moved)
            t->clearChanged(Transform::kPhysicsWatch);
    }
    syncJoints();
    // Placing and rebuilding move nothing the scene sees; what they queued is already matched.
    world.dropPhysicsMoves();
}

void PhysicsWorld::Impl::step(float dt) {
    sync();
    for (RigidBody* b : bodies) {
        RigidBody::Impl& bi = b->impl();
        btRigidBody& body = *bi.body;
        bi.preStepVelocity = fromBt(body.getLinearVelocity());
        body.setFriction(b->friction);
        body.setRestitution(b->bounciness);
        // The simulation works out a kinematic body's velocity from its move over the step; one
        // kept outside gets the same here.
        if (bi.outside) body.saveKinematicState(dt);
        if (b->isKinematic() || !body.isActive()) continue;
        // Drag as a fraction of velocity lost per second.
        if (b->drag > 0)
            body.setLinearVelocity(body.getLinearVelocity() * std::max(0.0f, 1.0f - b->drag * dt));
        if (b->angularDrag > 0)
            body.setAngularVelocity(body.getAngularVelocity() * std::max(0.0f, 1.0f - b->angularDrag * dt));
    }
    // The broad phase's boxes for moving bodies span the step's predicted motion, so queries made
    // after the step still find bodies where it left them.
    sim->stepSimulation(dt, 0, dt);
    checkBrokenJoints();
    for (RigidBody* b : bodies) {
        if (b->isKinematic()) continue;
        btRigidBody& body = *b->impl().body;
        if (!body.isActive()) continue;
        const btTransform& t = body.getWorldTransform();
        b->transform().setPositionAndRotation(fromBt(t.getOrigin()), fromBt(t.getRotation()));
        b->transform().clearChanged(Transform::kPhysicsWatch);
    }
    // Riders the simulation moved follow: those on a body it wrote back (or below one, whose
    // transforms that marked) and any a move carried out by this step's sync left behind; the
    // rest stand where the sync put them.
    for (Collider* c : riders) {
        Collider::Impl& ci = c->impl();
        const RigidBody* owner = ci.owner;
        const bool carried = owner && !owner->isKinematic() && owner->impl().body->isActive();
        if (!ci.own || !(carried || ci.poseStale || c->transform().hasChanged(Transform::kPhysicsWatch)))
            continue;
        ci.own->setWorldTransform(poseToBt(shapePose(*c)));
        ci.poseStale = false;
    }
    // Only the simulation moved things since the sync above, and the step left every kinematic
    // body at rest where it was placed.
    world.dropPhysicsMoves();
    sweptKinematic.clear();
    // The last step's buffer takes this step's pairs, so stepping allocates nothing once warm.
    std::vector<ContactPair> current = std::move(spare);
    current.clear();
    collectPairs(current);
    dispatchEvents(current);
    spare = std::move(current);
}

Collider* PhysicsWorld::Impl::loneCollider(const btCollisionObject* o) {
    const SimOwner* s = ownerOf(o);
    if (!s) return nullptr;
    if (s->collider) return s->collider;
    const auto& kids = s->body->impl().children;
    return kids.size() == 1 ? kids[0] : nullptr;
}

// Each manifold holds the contacts of one pair of colliders (a compound's children get a manifold
// each), so a pair is made per touching manifold; only compounds need their points' child indices.
void PhysicsWorld::Impl::collectPairs(std::vector<ContactPair>& out) {
    const int n = dispatcher.getNumManifolds();
    pairIndex.clear();
    out.reserve(pairs.size() + 16);
    for (int m = 0; m < n; ++m) {
        btPersistentManifold* man = dispatcher.getManifoldByIndexInternal(m);
        const int points = man->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        Collider* lone0 = loneCollider(o0);
        Collider* lone1 = loneCollider(o1);
        Collider* lastA = nullptr;
        Collider* lastB = nullptr;
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = man->getContactPoint(p);
            if (pt.getDistance() > kTouching) continue;
            Collider* a = lone0 ? lone0 : colliderAt(o0, pt.m_index0);
            Collider* b = lone1 ? lone1 : colliderAt(o1, pt.m_index1);
            if (!a || !b || a == b || (a == lastA && b == lastB)) continue;
            lastA = a;
            lastB = b;
            addPair(out, a, b, man, !(lone0 && lone1));
            if (lone0 && lone1) break;
        }
    }
    std::sort(out.begin(), out.end(),
              [](const ContactPair& x, const ContactPair& y) { return x.key < y.key; });
}

void PhysicsWorld::Impl::addPair(std::vector<ContactPair>& out, Collider* a, Collider* b,
                                 const btPersistentManifold* manifold, bool mayRepeat) {
    if (!a->impl().live || !b->impl().live) return;
    bool swap = a->impl().id > b->impl().id;
    Collider* first = swap ? b : a;
    Collider* second = swap ? a : b;
    PairKey key{first->impl().id, second->impl().id};
    if (mayRepeat) {
        if (pairIndex.count(key)) return;
        pairIndex.emplace(key, out.size());
    }
    RigidBody* ra = first->impl().owner;
    RigidBody* rb = second->impl().owner;
    bool trigger = first->isTrigger() || second->isTrigger();
    if (trigger) {
        if (!mobile(*first) && !mobile(*second)) return;
    } else {
        // Contacts need at least one body the simulation moves.
        bool dynA = ra && !ra->isKinematic();
        bool dynB = rb && !rb->isKinematic();
        if (!dynA && !dynB) return;
    }
    if (!layersCollide(first->impl().layer, second->impl().layer)) return;
    ContactPair& pair = out.emplace_back();
    pair.key = key;
    pair.a = first;
    pair.b = second;
    pair.trigger = trigger;
    pair.manifold = manifold;
    pair.velocityA = ra ? ra->impl().preStepVelocity : Vec3(0);
    pair.velocityB = rb ? rb->impl().preStepVelocity : Vec3(0);
}

// The contact points of a new solid pair, from its manifold, as seen from `a`.
void PhysicsWorld::Impl::fillContacts(ContactPair& pair) {
    const btPersistentManifold* man = pair.manifold;
    if (!man || pair.trigger) return;
    pair.contacts.clear();
    for (int p = 0; p < man->getNumContacts(); ++p) {
        const btManifoldPoint& pt = man->getContactPoint(p);
        if (pt.getDistance() > kTouching) continue;
        Collider* a = colliderAt(man->getBody0(), pt.m_index0);
        Collider* b = colliderAt(man->getBody1(), pt.m_index1);
        bool swap = a != pair.a;
        if (swap ? (b != pair.a || a != pair.b) : b != pair.b) continue;
        // Normal on B points from B to A; as seen from `a` it points from the other side to it.
        Vec3 normal = fromBt(pt.m_normalWorldOnB);
        Vec3 point = fromBt(swap ? pt.getPositionWorldOnA() : pt.getPositionWorldOnB());
        pair.contacts.push_back({point, swap ? -normal : normal, pt.getDistance(), pair.a, pair.b});
    }
}

namespace {

// The behaviours that hear of a collider's contacts: those on its object, and on its body's object.
// Destruction waits for the end of the frame, so the objects stay valid while they hear; each
// behaviour is checked as it comes, since an earlier one may switch things off.
template <class Call> void eachListener(Collider& c, RigidBody* body, Call call) {
    auto visit = [&call](SceneObject& o) {
        for (std::size_t i = 0; i < o.components().size(); ++i)
            if (Behaviour* b = o.components()[i]->asBehaviour(); b && b->isActiveAndEnabled()) call(*b);
    };
    visit(c.object());
    if (body && &body->object() != &c.object()) visit(body->object());
}

enum class Kind { Enter, Stay, Exit };

void tell(Collider& receiver, Collider& other, const ContactPair& pair, bool receiverIsA, Kind kind) {
    RigidBody* body = receiver.impl().owner;
    if (pair.trigger) {
        eachListener(receiver, body, [&](Behaviour& b) {
            if (!other.impl().live && kind != Kind::Exit) return;
            switch (kind) {
            case Kind::Enter:
                b.onTriggerEnter(other);
                break;
            case Kind::Stay:
                b.onTriggerStay(other);
                break;
            case Kind::Exit:
                b.onTriggerExit(other);
                break;
            }
        });
        return;
    }
    if (kind == Kind::Stay) return;
    Collision col;
    col.collider = &other;
    col.rigidBody = other.impl().owner;
    Vec3 mine = receiverIsA ? pair.velocityA : pair.velocityB;
    Vec3 theirs = receiverIsA ? pair.velocityB : pair.velocityA;
    col.relativeVelocity = theirs - mine;
    for (const ContactPoint& p : pair.contacts) {
        ContactPoint q = p;
        if (!receiverIsA) {
            q.normal = -p.normal;
            std::swap(q.thisCollider, q.otherCollider);
        }
        col.contacts.push_back(q);
    }
    eachListener(receiver, body, [&](Behaviour& b) {
        if (kind == Kind::Enter)
            b.onCollisionEnter(col);
        else
            b.onCollisionExit(col);
    });
}

// Both sides hear of it. An exit goes out even when one side has just been switched off; other
// events only while both sides are in the simulation.
void tellBoth(const ContactPair& pair, Kind kind) {
    auto ok = [&] { return kind == Kind::Exit || (pair.a->impl().live && pair.b->impl().live); };
    if (ok()) tell(*pair.a, *pair.b, pair, true, kind);
    if (ok()) tell(*pair.b, *pair.a, pair, false, kind);
}

} // namespace

void PhysicsWorld::Impl::dispatchEvents(std::vector<ContactPair>& current) {
    // Enter for pairs new this step, stay for triggers that go on, exit for pairs gone.
    for (const ContactPair& p : pairs) {
        p.a->impl().inPairs = false;
        p.b->impl().inPairs = false;
    }
    std::vector<PairEvent>& events = eventScratch;
    std::vector<ContactPair>& gone = goneScratch;
    events.clear();
    gone.clear();
    std::size_t i = 0, j = 0;
    while (i < pairs.size() || j < current.size()) {
        if (j == current.size() || (i < pairs.size() && pairs[i].key < current[j].key)) {
            if (pairs[i].announced) gone.push_back(std::move(pairs[i]));
            ++i;
        } else if (i == pairs.size() || current[j].key < pairs[i].key) {
            events.push_back({current[j].key, PairEvent::Enter});
            ++j;
        } else {
            current[j].announced = pairs[i].announced;
            if (!current[j].announced || current[j].trigger)
                events.push_back({current[j].key, current[j].announced ? PairEvent::Stay : PairEvent::Enter});
            ++i;
            ++j;
        }
    }
    // Manifolds are only safe to read before anyone hears anything.
    for (ContactPair& p : current)
        if (!p.announced && !p.trigger) fillContacts(p);
    std::swap(pairs, current);
    for (const ContactPair& p : pairs) {
        p.a->impl().inPairs = true;
        p.b->impl().inPairs = true;
    }
    for (auto& p : gone)
        tellBoth(p, Kind::Exit);
    // A receiver may also end pairs while we go, so each one is looked up afresh.
    for (const PairEvent& e : events) {
        auto it = std::lower_bound(pairs.begin(), pairs.end(), e.key,
                                   [](const ContactPair& p, const PairKey& k) { return p.key < k; });
        if (it == pairs.end() || it->key != e.key) continue;
        if (e.kind == PairEvent::Enter) it->announced = true;
        ContactPair copy = std::move(*it);
        *it = ContactPair{copy.key, copy.a,         copy.b,         copy.trigger, copy.announced,
                          {},       copy.velocityA, copy.velocityB, nullptr};
        tellBoth(copy, e.kind == PairEvent::Enter ? Kind::Enter : Kind::Stay);
    }
    gone.clear();
}

void PhysicsWorld::Impl::endPairsOf(Collider& c) {
    if (!c.impl().inPairs) return;
    c.impl().inPairs = false;
    std::uint64_t id = c.impl().id;
    std::vector<ContactPair> ended;
    std::erase_if(pairs, [&](ContactPair& p) {
        if (p.key.a != id && p.key.b != id) return false;
        if (p.announced) ended.push_back(p);
        return true;
    });
    for (auto& p : ended)
        tellBoth(p, Kind::Exit);
}

} // namespace ip
