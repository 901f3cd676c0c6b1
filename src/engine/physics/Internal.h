// What the physics files share: the simulation's own objects behind our components. Only the
// physics service's sources include this.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ip {

inline btVector3 toBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 fromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion toBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat fromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform toBt(Vec3 p, Quat q) {
    return btTransform(toBt(q), toBt(p));
}
inline btTransform poseToBt(const Mat4& pose) {
    btTransform t;
    t.setFromOpenGLMatrix(&pose[0][0]);
    return t;
}

// What a simulation object stands for: a body (its compound holds the body's solid colliders) or
// one collider of its own (static colliders, and triggers riding on a body).
struct SimOwner {
    RigidBody* body = nullptr;
    Collider* collider = nullptr;
};

struct Collider::Impl {
    Collider* self = nullptr;
    std::uint64_t id = 0;
    bool live = false;
    bool shapeDirty = true;
    bool placed = false;
    std::unique_ptr<btCollisionShape> shape;
    int awakeSlot = -1; // place in the world's awake list while its own object is awake
    // Triangle data the mesh shape points into.
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
    std::vector<int> meshIndices;
    std::vector<btScalar> meshVertices;
    Vec3 builtScale{1};
    bool builtAsHull = false;
    // Where the collider sits: in its body's compound, or in a simulation object of its own.
    RigidBody* owner = nullptr;
    int childIndex = -1;
    Mat4 localToBody{1};
    std::unique_ptr<btCollisionObject> own;
    SimOwner simOwner;
    bool inSim = false;
    int layer = 0;
    // A static collider whose transform has been moved reports trigger pairs from then on.
    bool moved = false;
    bool mobileInSim = false;
    bool inPairs = false; // some stored pair names it
    // A trigger riding a body whose transform moved after the sync that would have put it.
    bool poseStale = false;
};

struct RigidBody::Impl {
    RigidBody* self = nullptr;
    bool live = false;
    bool dirty = true;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<Collider*> children;
    SimOwner simOwner;
    bool inSim = false;
    // Built, but kept out of the simulation: a kinematic body with no solid collider of its own
    // has nothing to push or be pushed by (its triggers ride it as objects of their own).
    bool outside = false;
    bool builtKinematic = false;
    int layer = 0;
    Vec3 preStepVelocity{0};
    bool hasMove = false;
    Vec3 movePosition{0};
    Quat moveRotation{1, 0, 0, 0};
    // Bodies sharing a group other than 0 never touch each other (the parts of one rag doll).
    std::uint32_t collisionGroup = 0;
};

struct Joint::Impl {
    Joint* self = nullptr;
    bool live = false;
    bool broken = false;
    bool dirty = true; // build again at the next sync
    // The object's body's rotation in the connected body's frame (or the world's) at rest.
    bool restKnown = false;
    Quat restRelative{1, 0, 0, 0};
    std::unique_ptr<btTypedConstraint> constraint;
    RigidBody* own = nullptr;   // the bodies the constraint holds: B
    RigidBody* other = nullptr; // and A (nullptr: the world)
    btTransform frameA, frameB;
};

// A contact pair as one step saw it, keyed by the two colliders' ids (lower first).
struct PairKey {
    std::uint64_t a = 0, b = 0;
    friend bool operator==(const PairKey&, const PairKey&) = default;
    friend auto operator<=>(const PairKey&, const PairKey&) = default;
};

struct PairKeyHash {
    std::size_t operator()(const PairKey& k) const {
        return std::hash<std::uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b);
    }
};

// A pair stores plain pointers: a collider that leaves the simulation ends its pairs at once
// (endPairsOf), so every stored pair names live colliders.
struct ContactPair {
    PairKey key;
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    bool announced = false;             // its enter event has gone out
    std::vector<ContactPoint> contacts; // new solid pairs only, as seen from `a`
    Vec3 velocityA{0}, velocityB{0};
    const btPersistentManifold* manifold = nullptr; // this step's, read only before the events
};

// Contact points this close count as touching (the simulation keeps points a little apart too).
inline constexpr float kTouching = 0.01f;

// How a simulation object is described in its user index, so queries can filter it without
// following pointers: the layer, a trigger flag, and for bodies whether no child or children on
// other layers need a closer look.
enum SimFlags : int { kLayerBits = 31, kTriggerFlag = 32, kEmptyFlag = 64, kMixedFlag = 128 };

struct PhysicsWorld::Impl {
    World& world;
    explicit Impl(World& w);
    ~Impl();

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> sim;
    std::unique_ptr<btOverlapFilterCallback> filter;
    // The objects of colliders of their own that the simulation keeps awake (triggers riding a
    // body, colliders moved by code): with the bodies, all a step has to look at.
    std::vector<btCollisionObject*> awake;
    void setAwake(Collider& c, bool on);

    std::vector<Collider*> colliders; // live ones
    std::vector<RigidBody*> bodies;   // live ones
    bool structureDirty = false;
    std::vector<RigidBody*> pendingMoves;   // bodies with a move waiting for the next sync
    std::vector<RigidBody*> sweptKinematic; // kinematic bodies a sync moved since the last step
    std::vector<RigidBody*> sweptScratch;   // a sync holds the ones swept before it here
    std::vector<Collider*> riders;          // triggers with an object of their own that ride a body
    std::uint64_t nextId = 1;
    std::array<std::uint32_t, 32> layerMask; // bit j of layerMask[i]: layers i and j collide
    std::vector<ContactPair> pairs;          // the last step's, sorted by key
    // Buffers a step reuses: the pairs before last (to fill with the next step's), and the events
    // and ended pairs of the step being told.
    struct PairEvent {
        PairKey key;
        enum Kind { Enter, Stay } kind;
    };
    std::vector<ContactPair> spare;
    std::vector<PairEvent> eventScratch;
    std::vector<ContactPair> goneScratch;
    Vec3 gravity{0, -9.81f, 0};
    bool inDispatch = false;
    // The live bodies and colliders on each transform, so a sync visits only what moved.
    struct Followers {
        std::vector<RigidBody*> bodies;
        std::vector<Collider*> colliders;
    };
    std::unordered_map<const Transform*, Followers> followers;
    void follow(Transform& t, RigidBody* b, Collider* c, bool on);
    // Counts changes to the solid static colliders (came, went, reshaped, moved by code), so the
    // navigation mesh knows when to rebuild.
    std::uint64_t staticRevision = 0;
    // Syncs only when something may have changed since the last look.
    void syncIfNeeded() {
        if (structureDirty || !pendingMoves.empty() || !sweptKinematic.empty() || world.hasPhysicsMoves())
            sync();
    }
    void syncBody(RigidBody& b, bool changed);
    void syncCollider(Collider& c, bool changed);

    std::vector<Joint*> joints; // live ones
    void jointLive(Joint& j, bool live);
    // Takes out every constraint that holds `b`, before the body leaves the simulation.
    void dropJointsOf(RigidBody& b);
    void removeConstraint(Joint& j);
    void syncJoints();
    void checkBrokenJoints();

    void colliderLive(Collider& c, bool live);
    void bodyLive(RigidBody& b, bool live);
    void sync();
    void step(float dt);
    void collectPairs(std::vector<ContactPair>& out);
    void dispatchEvents(std::vector<ContactPair>& current);
    void endPairsOf(Collider& c);
    void addPair(std::vector<ContactPair>& out, Collider* a, Collider* b,
                 const btPersistentManifold* manifold, bool mayRepeat);
    void fillContacts(ContactPair& pair);
    bool layersCollide(int a, int b) const { return (layerMask[a & 31] >> (b & 31)) & 1u; }
    bool mobile(const Collider& c) const;
    Collider* colliderAt(const btCollisionObject* o, int childIndex) const;
    // The one collider an object stands for, or nullptr when it is a compound of several.
    static Collider* loneCollider(const btCollisionObject* o);
    std::unordered_map<PairKey, std::size_t, PairKeyHash> pairIndex; // reused every step
    // The broadphase boxes a nearest-hit ray still has to look at, with where the ray enters each;
    // reused by every such ray.
    struct RayBox {
        const btDbvtNode* node = nullptr;
        float at = 0;
    };
    std::vector<RayBox> rayBoxes;
    // The broadphase keeps the objects that have stopped moving in a tree of their own, grown one
    // insertion at a time as they come to rest; in a level of thousands it grows dozens of levels
    // deep. The ray walks use a balanced copy of it instead, made again when its objects change
    // (Queries.cpp); the simulation's own tree, and so its pairs, stay as they are.
    struct RestTree {
        std::vector<btDbvtNode> nodes; // nodes[0] is the root, each subtree in a row
        int leaves = -1;
        const btDbvtProxy* newest = nullptr; // the object that came to rest last, and its id
        int newestId = -1;
        std::vector<const btDbvtNode*> scratch;
    };
    RestTree restTree;

    void place(Collider& c);
    void unplace(Collider& c);
    void buildShape(Collider& c);
    void rebuildBody(RigidBody& b);
    bool keepsOutside(const RigidBody& b) const;
    void bringInside(RigidBody& b);
    void addToSim(btCollisionObject& o, bool isBody);
    void removeFromSim(btCollisionObject& o, bool isBody);
};

RigidBody* nearestBody(const Collider& c);
Mat4 poseOf(const Transform& t); // world pose without scale

} // namespace ip
