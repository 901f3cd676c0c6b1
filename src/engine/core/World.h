// World: owns every scene object and drives the frame. One frame, in order:
//   1. input: devices are read and key/button edges computed
//   2. time: frame step = real step clamped to maximumDeltaTime (or the fixed step of the run);
//      game step = frame step x time scale
//   3. pending onStart calls
//   4. physics: per whole fixed step of accumulated game time: onPhysicsStep hooks, the simulation
//      step, contact events
//   5. pending onStart calls again, then onFrame of every live behaviour in creation order
//   6. routines resume, delayed calls fire
//   7. animation (services)
//   8. onAfterFrame
//   9. visibility (services)
//  10. rendering and the immediate-mode passes
//  11. end of frame: deferred destruction, then a requested scene change
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Owned.h"
#include "engine/core/Random.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"
#include "engine/core/TransformPool.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ip {

class VirtualInput;
class Device;
class KeyValueStore;
class SceneManager;
struct TemplateRef;

// A service joins the frame at fixed phases (physics, animation, visibility, rendering). Services made
// through ensureService take the world in their constructor.
class WorldService {
public:
    virtual ~WorldService() = default;
    virtual void frameBegin(World&) {}
    virtual void physicsStep(World&, float /*fixedStep*/) {}
    virtual void animate(World&, float /*gameStep*/) {}
    virtual void visibility(World&) {}
    virtual void render(World&) {}
    virtual void frameEnd(World&) {}
};

enum class GuiPass { Layout, Repaint, Event };

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Objects. A new object is active; with deferHooks its components' hooks wait for
    // finishConstruction (the loader uses this to build a whole copy first).
    SceneObject& createObject(std::string name = "Object", Transform* parent = nullptr,
                              bool deferHooks = false);
    void finishConstruction(SceneObject& root);

    // Destruction takes effect at the end of the frame (or after `seconds` of game time).
    void destroy(SceneObject& object);
    void destroy(SceneObject& object, float seconds);
    void destroy(Component& component);
    // At once, without waiting for the end of the frame (loader clean-up, scene unloads).
    void destroyImmediate(SceneObject& object) { destroyNow(object); }
    // Roots kept when the scene changes.
    void keepAcrossLoads(SceneObject& object);
    bool keptAcrossLoads(const SceneObject& object) const;

    // Finding sees active objects only.
    SceneObject* find(std::string_view nameOrPath) const;
    SceneObject* findWithTag(std::string_view tag) const;
    std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
    // By type (base classes included), from an index kept in step with every component added or
    // removed: creation order of the objects, then the order of the components on each.
    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        for (const TypeEntry& e : typeIndexOf<T>().entries)
            if (e.component && live(*e.component, includeInactive)) return static_cast<T*>(e.as);
        return nullptr;
    }
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const TypeEntry& e : typeIndexOf<T>().entries)
            if (e.component && live(*e.component, includeInactive)) out.push_back(static_cast<T*>(e.as));
        return out;
    }
    // Every live object (active or not), in creation order; and the roots in sibling order.
    std::vector<SceneObject*> allObjects() const;
    std::vector<SceneObject*> roots() const;
    // Exact path lookup ("/UI/Panels/Pause", "/Level/J3[2]"), inactive objects included.
    SceneObject* objectAtPath(std::string_view path) const;

    // A copy of a template; its onCreate runs inside spawn, its onStart at the next start phase.
    // nullptr (and a log line) when the template cannot be made.
    SceneObject* spawn(const TemplateRef& ref, Vec3 position, Quat rotation, Transform* parent = nullptr);
    SceneObject* spawn(const TemplateRef& ref);

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    // Routines, delayed calls and delayed destruction.
    Scheduler& scheduler() { return scheduler_; }
    const Scheduler& scheduler() const { return scheduler_; }
    // Services every world has, registered like any other at construction and replaceable through
    // provide(); these look-ups follow the replacement.
    VirtualInput& input() { return *input_; }
    Device& device() { return *device_; }
    KeyValueStore& store() { return *store_; }
    // `store` is a std::unique_ptr<KeyValueStore>; an empty one leaves the store as it is.
    template <Releasable P> void setStore(P store) {
        static_assert(std::is_same_v<typename P::element_type, KeyValueStore>);
        if (store) provide(std::move(store));
    }
    SceneManager& scenes() { return *scenes_; }

    // Runs one frame. `realStep` is the measured (or fixed) frame step in seconds.
    void step(float realStep);

    template <class T, class... A> T& addService(A&&... args) {
        Owned<WorldService> s(new T(std::forward<A>(args)...));
        T& ref = static_cast<T&>(*s);
        indexService(typeid(T), &ref);
        services_.push_back(std::move(s));
        makeCompanions(typeid(T));
        return ref;
    }
    // Registers a service that takes no part in the frame's phases (input, device, store, scenes),
    // replacing the one of that type; the replaced one is destroyed. Returns the new one.
    // `service` is a std::unique_ptr<T>.
    template <Releasable P> auto& provide(P service) {
        using T = typename P::element_type;
        T& ref = *service;
        Provided p{&typeid(T), service.release(), [](void* s) { delete static_cast<T*>(s); }};
        holdProvided(p);
        return ref;
    }
    // A service that comes along with service `Made`, made right after it in every world (the
    // interface's event system comes with physics, so colliders get pointer events), so `Made`
    // need not know it.
    template <class Made> static void addCompanion(void (*make)(World&)) { addCompanion(typeid(Made), make); }
    // The service of type T, made on first use (a service may be added in the middle of a frame;
    // it joins the frame from its next phase).
    template <class T> T& ensureService() {
        if (T* s = service<T>()) return *s;
        return addService<T>(*this);
    }
    // Looked up on every ray cast and query: a small per-type slot in front of the map, since
    // hashing a type index hashes its name.
    template <class T> T* service() const {
        const std::size_t slot = serviceSlot<T>();
        if (slot < serviceCache_.size() && serviceCache_[slot]) return static_cast<T*>(serviceCache_[slot]);
        void* found = findService(typeid(T));
        if (!found) return nullptr;
        if (slot >= serviceCache_.size()) serviceCache_.resize(slot + 1, nullptr);
        serviceCache_[slot] = found;
        return static_cast<T*>(found);
    }

    // The pass the immediate-mode hooks are being called for.
    GuiPass guiPass() const { return guiPass_; }

    // A load or run failure the program must stop on (bad level data found during play).
    void raiseFatal(std::string message);
    // The first one raised; nullptr while there is none.
    const std::string* fatalError() const { return hasFatal_ ? &fatal_ : nullptr; }

    // Ends every routine, delayed call and object (kept ones too). Used on shutdown and by tests.
    void clear();
    // Destroys every root not kept across loads, at once. The scene manager calls it.
    void unloadScene();

    // Counts moves of this world's transforms (and layer changes), so a service can tell cheaply
    // that nothing moved since it last looked.
    std::uint64_t moves() const { return moves_; }
    void noteMove() { ++moves_; }

    // The slots this world's handles point into.
    const HandleTable& handles() const { return handles_; }

    // Physics bookkeeping: the transforms it follows that moved (or changed layer) since it last
    // took the list.
    void followForPhysics(Transform& t, bool on);
    bool hasPhysicsMoves() const { return !physicsMoves_.empty(); }
    std::vector<Transform*> takePhysicsMoves();
    void dropPhysicsMoves();
    // The same for rendering: the transforms renderers stand on that moved since the render
    // service last took the list, so it never looks at the ones that stood still. The service
    // says when a transform gets its first renderer and loses its last. `out` is replaced, which
    // lets the caller keep one buffer.
    void followForRender(Transform& t, bool on);
    bool hasRenderMoves() const { return !renderMoves_.empty(); }
    void takeRenderMoves(std::vector<Transform*>& out);

private:
    friend class SceneObject;
    friend class Component;
    friend class Behaviour;
    friend class Transform;

    struct TypeEntry {
        std::uint64_t objectOrder;
        std::uint64_t componentOrder;
        Component* component; // nullptr once removed; swept at the end of the frame
        void* as;             // the component as the indexed type
    };
    struct TypeIndex {
        void* (*cast)(Component*);
        std::vector<TypeEntry> entries;
        bool holes = false; // some entry was removed since the last sweep
    };
    template <class T> const TypeIndex& typeIndexOf() const {
        if (const TypeIndex* found = findTypeIndex(typeid(T))) return *found;
        return buildTypeIndex(typeid(T), [](Component* c) -> void* { return dynamic_cast<T*>(c); });
    }
    const TypeIndex* findTypeIndex(const std::type_info& type) const;
    const TypeIndex& buildTypeIndex(const std::type_info& type, void* (*cast)(Component*)) const;
    static bool live(const Component& c, bool includeInactive);
    void indexComponent(Component& c);
    void unindexComponent(Component& c);
    void reindexName(SceneObject& o, const std::string& from, const std::string& to);
    void reindexTag(SceneObject& o, const std::string& from, const std::string& to);
    // By name and by tag; defined with the world's other indexes in World.cpp.
    struct Named;
    struct NameIndex;
    static void indexInsert(NameIndex& index, const std::string& key, SceneObject& o);
    void indexErase(NameIndex& index, const std::string& key, SceneObject& o);
    // Brings the stored active-in-hierarchy bits below (and including) `root` in line.
    static void updateActiveBits(SceneObject& root);

    void runStarts();
    void endOfFrame();
    void destroyNow(SceneObject& object);
    void fireCreateAndEnable(SceneObject& root);
    void refreshLive(SceneObject& root);
    void refreshLive(Component& c);
    void componentAdded(Component& c);
    void queueStart(Behaviour& b);
    static void addCompanion(const std::type_info& made, void (*make)(World&));
    void makeCompanions(const std::type_info& made);
    // Sweeps the holes destroyed objects left in the lists; unless `always`, only once they are many.
    void compact(bool always = false);
    void forget(Behaviour& b);
    template <class Hook> void runHook(std::size_t list, unsigned unusedBit, Hook hook);

    struct Provided {
        const std::type_info* type;
        void* service;
        void (*destroy)(void*);
    };
    void holdProvided(Provided p);
    void indexService(const std::type_info& type, void* service);
    void* findService(const std::type_info& type) const;

    // First, so it outlives everything the world holds.
    HandleTable handles_;
    TransformPool transforms_{*this, sizeof(Transform), alignof(Transform)};
    std::uint64_t moves_ = 0;
    Time time_;
    Random random_;
    Scheduler scheduler_{time_};
    // Owned by provided_ (in registration order); cached here so the accessors are one load.
    VirtualInput* input_ = nullptr;
    Device* device_ = nullptr;
    KeyValueStore* store_ = nullptr;
    SceneManager* scenes_ = nullptr;

    std::vector<Owned<SceneObject>> owned_;
    std::vector<SceneObject*> objects_; // creation order; nulls compacted at end of frame
    std::vector<SceneObject*> roots_;   // sibling order of roots
    std::vector<Behaviour*> behaviours_;
    // Per-frame hook lists in creation order; a behaviour whose hook turns out to be the engine's
    // empty one is dropped from that list, so a frame costs only the hooks that do something.
    enum : std::size_t { kPhysicsList, kFrameList, kAfterFrameList, kGuiList, kHookLists };
    std::vector<Behaviour*> hookLists_[kHookLists];
    std::vector<Handle<Behaviour>> startQueue_;
    std::vector<Handle<SceneObject>> destroyQueue_;
    std::vector<Handle<Component>> componentDestroyQueue_;
    std::vector<Handle<SceneObject>> keptObjects_;

    std::vector<Owned<WorldService>> services_;
    std::vector<Provided> provided_;
    // Found services by `serviceSlot<T>()`; emptied whenever a service is added or replaced.
    mutable std::vector<void*> serviceCache_;
    static std::size_t nextServiceSlot() {
        static std::size_t next = 0;
        return next++;
    }
    template <class T> static std::size_t serviceSlot() {
        static const std::size_t slot = nextServiceSlot();
        return slot;
    }
    GuiPass guiPass_ = GuiPass::Layout;
    std::string fatal_;
    bool hasFatal_ = false;
    std::size_t holes_ = 0; // entries left empty in the lists since the last sweep

    std::uint64_t nextObjectOrder_ = 1;
    std::uint64_t nextComponentOrder_ = 1;
    // Services, components by type, objects by name and tag (World.cpp), so that the many files
    // including this one compile no hash table or tree.
    struct Indexes;
    Owned<Indexes> indexes_;
    std::vector<Transform*> physicsMoves_;
    std::vector<Transform*> renderMoves_;
};

} // namespace ip
