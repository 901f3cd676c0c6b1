/*
 * Creates, finds and destroys the objects of a world and runs its frame. Creation gives objects
 * and transforms rising order numbers and enters them in the lists and in the indexes by type,
 * name and tag, which stay sorted by those numbers. Requested destruction waits in queues until
 * endOfFrame, where destroyNow runs the hooks and leaves null holes instead of shifting the lists.
 * compact sweeps the holes later and renumbers the positions that objects and behaviours store.
 * step ties this together by calling the services' phases, the pending starts and the behaviours'
 * hooks in a fixed order.
 */
#include "engine/core/World.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeInfo.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/scene/SceneManager.h"
#include "engine/store/KeyValueStore.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ip {

struct World::Named {
    std::uint64_t order; // the object's creation order, which keeps each list sorted
    SceneObject* object; // nullptr once destroyed; swept at the end of the frame
};

// std::less<> lets find take a std::string_view without first building a std::string from it.
struct World::NameIndex : std::map<std::string, std::vector<Named>, std::less<>> {};

// types gains an entry the first time a type is searched for; from then on indexComponent and
// unindexComponent keep that entry current.
struct World::Indexes {
    std::unordered_map<std::type_index, void*> services;
    std::unordered_map<std::type_index, std::unique_ptr<TypeIndex>> types; // filled by const finding
    NameIndex byName;
    NameIndex byTag;
    // Holds the key rather than an iterator: a key can be listed several times, and compact erases
    // it from the map once its list is empty.
    std::vector<std::pair<NameIndex*, std::string>> namedHoles; // keys with removed entries
};

// The order of registration decides the order of destruction. The destructor pops provided_ from
// the back, so the scene manager goes first, then the store, the device and the input.
World::World() : indexes_(new Indexes()) {
    provide(std::make_unique<VirtualInput>());
    provide(std::make_unique<Device>());
    provide(KeyValueStore::openInMemory());
    provide(std::make_unique<SceneManager>(*this));
}

World::~World() {
    // Objects go while the services still exist, since onDestroy and onDetach hooks may call on
    // them.
    clear();
    // Phase services first (they may still look at the provided ones), each list newest first.
    while (!services_.empty())
        services_.pop_back();
    while (!provided_.empty()) {
        // The entry is copied and popped first, so provided_ no longer lists the service while its
        // destructor runs.
        Provided p = provided_.back();
        provided_.pop_back();
        p.destroy(p.service);
    }
}

void World::holdProvided(Provided p) {
    auto it = std::find_if(provided_.begin(), provided_.end(),
                           [&](const Provided& e) { return *e.type == *p.type; });
    // A replacement takes over the slot of the old entry, which keeps the destruction order that
    // of the first registration.
    if (it != provided_.end()) {
        Provided old = std::exchange(*it, p);
        old.destroy(old.service);
    } else {
        provided_.push_back(p);
    }
    indexService(*p.type, p.service);
    // Any of the four may be the one just replaced, so all are looked up again. While the
    // constructor is still registering them, those not yet there come back as nullptr.
    input_ = service<VirtualInput>();
    device_ = service<Device>();
    store_ = service<KeyValueStore>();
    scenes_ = service<SceneManager>();
}

SceneObject& World::createObject(std::string name, Transform* parent, bool deferHooks) {
    Owned<SceneObject> owned(new SceneObject(*this, std::move(name)));
    SceneObject& o = *owned;
    // Deferral is inherited: an object made under a parent that is still being constructed waits
    // too, even with deferHooks false, until finishConstruction reaches it from a root above.
    o.constructing_ = deferHooks || (parent && parent->object().constructing_);
    o.order_ = nextObjectOrder_++;
    o.transform_->order_ = nextComponentOrder_++;
    // Read before the two push_backs, so it is the object's position in both owned_ and objects_.
    // destroyNow relies on the two agreeing.
    o.listIndex_ = objects_.size();
    owned_.push_back(std::move(owned));
    objects_.push_back(&o);
    if (parent) {
        o.transform_->parent_ = parent;
        parent->children_.push_back(o.transform_);
        parent->childrenChanged();
        o.activeInHierarchy_ = parent->object().activeInHierarchy_;
    } else {
        roots_.push_back(&o);
    }
    indexInsert(indexes_->byName, o.name_, o);
    indexInsert(indexes_->byTag, o.tag_, o);
    // Done last because type entries are sorted by the order numbers assigned above.
    indexComponent(*o.transform_);
    return o;
}

namespace {
std::unordered_map<std::type_index, std::vector<void (*)(World&)>>& companions() {
    // Built on first use, so registration works whatever the order of static initialisation. One
    // table serves every world.
    static std::unordered_map<std::type_index, std::vector<void (*)(World&)>> table;
    return table;
}
} // namespace

void World::addCompanion(const std::type_info& made, void (*make)(World&)) {
    auto& list = companions()[made];
    // Registering the same function twice for a service has no further effect, so the companion is
    // made once.
    if (std::find(list.begin(), list.end(), make) == list.end()) list.push_back(make);
}

void World::makeCompanions(const std::type_info& made) {
    // addService calls this after the new service is indexed, so a companion's maker can already
    // look it up.
    if (auto it = companions().find(made); it != companions().end())
        for (auto make : it->second)
            make(*this);
}

// A parent's bit is settled before its children are pushed, so each child reads only its direct
// parent instead of climbing to the root. With an inactive root and an active child, the root
// becomes false and the child, reading that, false as well.
void World::updateActiveBits(SceneObject& root) {
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        const Transform* p = o->transform_->parent_;
        o->activeInHierarchy_ = o->active_ && (!p || p->object().activeInHierarchy_);
        for (Transform* c : o->transform_->children_)
            stack.push_back(&c->object());
    }
}

// The destroyed_ test applies even with includeInactive: while destroyNow runs its hooks, the
// dying components still have entries in the type indexes.
bool World::live(const Component& c, bool includeInactive) {
    const SceneObject& o = c.object();
    return !o.destroyed_ && (includeInactive || o.activeInHierarchy_);
}

namespace {
// Orders by object first and by component second: (3, 9) comes before (4, 1), and also before (3,
// 10).
bool entryBefore(std::uint64_t objectOrder, std::uint64_t componentOrder, std::uint64_t o, std::uint64_t c) {
    return objectOrder < o || (objectOrder == o && componentOrder < c);
}
} // namespace

void World::indexService(const std::type_info& type, void* service) {
    indexes_->services[type] = service;
    // A cached slot may point at the service being replaced. Look-ups refill the cache from the
    // map.
    serviceCache_.clear();
}

void* World::findService(const std::type_info& type) const {
    auto it = indexes_->services.find(type);
    return it == indexes_->services.end() ? nullptr : it->second;
}

const World::TypeIndex* World::findTypeIndex(const std::type_info& type) const {
    auto it = indexes_->types.find(type);
    return it == indexes_->types.end() ? nullptr : it->second.get();
}

// Scans all objects once, in creation order, when a type is first searched for. What cast accepts
// is recorded, so searching for a base class finds components of derived classes too.
const World::TypeIndex& World::buildTypeIndex(const std::type_info& type, void* (*cast)(Component*)) const {
    auto index = std::make_unique<TypeIndex>();
    // Kept so that indexComponent can test later components against a type it otherwise knows only
    // as a type_index.
    index->cast = cast;
    for (SceneObject* o : objects_)
        if (o && !o->destroyed_)
            for (auto& c : o->components_)
                if (void* as = cast(c.get())) index->entries.push_back({o->order_, c->order_, c.get(), as});
    const TypeIndex& ref = *index;
    indexes_->types.emplace(type, std::move(index));
    return ref;
}

// Tries the component against each type searched for so far, so adding one costs a cast per such
// type.
void World::indexComponent(Component& c) {
    const std::uint64_t o = c.object().order_;
    for (auto& [type, index] : indexes_->types) {
        void* as = index->cast(&c);
        if (!as) continue;
        auto& entries = index->entries;
        // Almost always the newest object, so the end; a component added to an older object goes
        // where a scan in creation order would meet it.
        auto at = entries.end();
        // If the last entry is (7, 20) and component 21 is added to object 3, then (3, 21) sorts
        // before it and the binary search finds its place behind the other entries of object 3.
        if (!entries.empty() &&
            entryBefore(o, c.order_, entries.back().objectOrder, entries.back().componentOrder))
            at = std::lower_bound(entries.begin(), entries.end(), c,
                                  [o](const TypeEntry& e, const Component& k) {
                                      return entryBefore(e.objectOrder, e.componentOrder, o, k.order_);
                                  });
        entries.insert(at, TypeEntry{o, c.order_, &c, as});
    }
}

void World::unindexComponent(Component& c) {
    const std::uint64_t o = c.object().order_;
    for (auto& [type, index] : indexes_->types) {
        auto& entries = index->entries;
        auto it =
            std::lower_bound(entries.begin(), entries.end(), c, [o](const TypeEntry& e, const Component& k) {
                return entryBefore(e.objectOrder, e.componentOrder, o, k.order_);
            });
        // The search gives the first entry not before this one, which is a different component
        // when this one is not of the indexed type, hence the comparison.
        if (it != entries.end() && it->component == &c) {
            // The entry keeps its order numbers, so later binary searches still run over a sorted
            // list with holes in it.
            it->component = nullptr;
            index->holes = true;
            ++holes_;
        }
    }
}

void World::indexInsert(NameIndex& index, const std::string& key, SceneObject& o) {
    auto& list = index[key];
    auto at = list.end();
    // An older object that takes a new name or tag may belong in the middle: with orders 2, 5 and
    // 9 in the list, an object of order 4 goes between 2 and 5.
    if (!list.empty() && list.back().order > o.order_)
        at = std::lower_bound(list.begin(), list.end(), o.order_,
                              [](const Named& e, std::uint64_t k) { return e.order < k; });
    list.insert(at, Named{o.order_, &o});
}

void World::indexErase(NameIndex& index, const std::string& key, SceneObject& o) {
    // Left as a hole swept at the end of the frame, so unloading a scene of many objects that
    // share a name costs no more than one pass.
    auto it = index.find(key);
    IP_ASSERT(it != index.end());
    if (it == index.end()) return;
    auto& list = it->second;
    auto at = std::lower_bound(list.begin(), list.end(), o.order_,
                               [](const Named& e, std::uint64_t k) { return e.order < k; });
    // A name given up and taken again before the holes are swept sits behind its own hole.
    while (at != list.end() && at->order == o.order_ && at->object != &o)
        ++at;
    IP_ASSERT(at != list.end() && at->object == &o);
    if (at != list.end() && at->object == &o) at->object = nullptr;
    // Stores its own copy of the key, because the object that owns the string may be gone before
    // the sweep.
    indexes_->namedHoles.emplace_back(&index, key);
    ++holes_;
}

// The object keeps its creation order under the new name, so it may come before objects that had
// that name earlier.
void World::reindexName(SceneObject& o, const std::string& from, const std::string& to) {
    if (o.destroyed_) return;
    indexErase(indexes_->byName, from, o);
    indexInsert(indexes_->byName, to, o);
}

void World::reindexTag(SceneObject& o, const std::string& from, const std::string& to) {
    if (o.destroyed_) return;
    indexErase(indexes_->byTag, from, o);
    indexInsert(indexes_->byTag, to, o);
}

void World::followForPhysics(Transform& t, bool on) {
    IP_ASSERT(on || t.physicsUsers_ > 0);
    // A count, since several users may follow one transform. Calls with on and off must balance,
    // or the 16-bit value would wrap below zero.
    t.physicsUsers_ = static_cast<std::uint16_t>(on ? t.physicsUsers_ + 1 : t.physicsUsers_ - 1);
    if (on) transforms_.forgetMarks(); // a mark made before did not queue it
    // When the last user leaves, the pointer is taken out of the queue, so the next
    // takePhysicsMoves does not return a transform that physics has let go.
    if (!on && t.physicsUsers_ == 0 && t.physicsQueued_) {
        std::erase(physicsMoves_, &t);
        t.physicsQueued_ = false;
    }
}

std::vector<Transform*> World::takePhysicsMoves() {
    std::vector<Transform*> out;
    out.swap(physicsMoves_);
    transforms_.forgetMarks();
    // The flag mirrors membership of physicsMoves_. followForPhysics and destroyNow search the
    // list only when it is set, so list and flags have to be emptied together.
    for (Transform* t : out)
        t->physicsQueued_ = false;
    return out;
}

// Unlike the physics count this is a plain switch: one call with on false ends the following,
// however many calls turned it on.
void World::followForRender(Transform& t, bool on) {
    t.renderFollowed_ = on;
    if (on) transforms_.forgetMarks();
    if (!on && t.renderQueued_) {
        std::erase(renderMoves_, &t);
        t.renderQueued_ = false;
    }
}

void World::takeRenderMoves(std::vector<Transform*>& out) {
    // Emptied before the swap, so the world gets the caller's old buffer back with its capacity. A
    // caller that passes the same vector each frame makes the two buffers trade places instead of
    // allocating.
    out.clear();
    out.swap(renderMoves_);
    transforms_.forgetMarks();
    for (Transform* t : out)
        t->renderQueued_ = false;
}

void World::dropPhysicsMoves() {
    transforms_.forgetMarks();
    for (Transform* t : physicsMoves_)
        t->physicsQueued_ = false;
    physicsMoves_.clear();
}

// Clears the flag on the whole subtree before any hook runs. refreshLive skips objects still
// marked as constructing, so a flag left set would cost that object its hooks.
void World::finishConstruction(SceneObject& root) {
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        o->constructing_ = false;
        for (Transform* c : o->transform().children())
            stack.push_back(&c->object());
    }
    refreshLive(root);
}

void World::componentAdded(Component& c) {
    if (auto* b = c.asBehaviour()) {
        b->index_ = behaviours_.size();
        behaviours_.push_back(b);
        // A new behaviour enters every hook list, and its position in each is stored so that
        // forget can empty the slots without searching.
        for (std::size_t k = 0; k < kHookLists; ++k) {
            b->hookSlot_[k] = static_cast<std::int32_t>(hookLists_[k].size());
            hookLists_[k].push_back(b);
        }
    }
    indexComponent(c);
    SceneObject& o = c.object();
    // The hooks of an object still being built are left to finishConstruction, which reaches them
    // through refreshLive.
    if (o.constructing_) return;
    if (auto* b = c.asBehaviour(); b && o.activeInHierarchy() && !b->created_) {
        // Set before the call, so that a refresh triggered from inside onCreate does not run it a
        // second time.
        b->created_ = true;
        b->onCreate();
    }
    refreshLive(c);
}

void World::refreshLive(Component& c) {
    bool live = !c.object().constructing_ && c.isActiveAndEnabled();
    // Only a change of state reaches the hook; calling this again with nothing changed does
    // nothing. wasLive_ is stored before the hook, so a nested call sees the new state and
    // returns.
    if (live == c.wasLive_) return;
    c.wasLive_ = live;
    c.onActiveChanged();
}

// Brings every object below `root` in line with its place in the hierarchy: newly active behaviours
// get onCreate and onEnable, newly inactive ones onDisable and lose their routines.
void World::refreshLive(SceneObject& root) {
    if (root.constructing_) return;
    // Hooks may destroy objects further down the list, so handles are kept and each one is checked
    // when its turn comes.
    std::vector<Handle<SceneObject>> order;
    std::vector<SceneObject*> stack{&root};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        order.emplace_back(o);
        auto& kids = o->transform().children();
        // Pushed in reverse so that they are popped in sibling order: children A, B, C go on as C,
        // B, A, and A's whole subtree is handled before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(&(*it)->object());
    }
    std::vector<Handle<Component>> comps; // one buffer for the whole subtree
    for (auto& h : order) {
        SceneObject* o = h.get();
        if (!o || o->destroyed_ || o->constructing_) continue;
        bool active = o->activeInHierarchy();
        // The components are copied to handles because onCreate may add or remove some, which
        // would shift components_ under a direct loop.
        comps.clear();
        for (auto& c : o->components_)
            comps.emplace_back(c.get());
        for (auto& ch : comps) {
            Component* c = ch.get();
            if (!c) continue;
            auto* b = c->asBehaviour();
            if (b && active && !b->created_) {
                b->created_ = true;
                b->onCreate();
                // onCreate may have destroyed this very component, in which case c and b must not
                // be touched again.
                if (!ch) continue;
            }
            refreshLive(*c);
            // Activity is read again because the hooks above may have changed it. Routines end
            // when the object is inactive; a component that is merely disabled keeps its own.
            if (b && ch && !o->activeInHierarchy()) scheduler_.stopRoutines(*b);
        }
    }
}

void World::queueStart(Behaviour& b) {
    // One entry at a time, and none once started, so onStart runs at most once for a behaviour.
    if (b.startQueued_ || b.started_) return;
    b.startQueued_ = true;
    startQueue_.emplace_back(&b);
}

void World::runStarts() {
    // Starts may spawn objects whose starts are due before the next onFrame as well. The cap stops
    // a behaviour whose onStart spawns another of its kind from hanging the frame; what is left
    // waits for the next start phase.
    for (int round = 0; round < 64 && !startQueue_.empty(); ++round) {
        // The queue is moved out first, so starts queued by an onStart collect in an empty list
        // for the next round instead of growing the vector being walked.
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& h : queue) {
            Behaviour* b = h.get();
            if (!b) continue;
            // Cleared before the test below, so that a behaviour skipped there can be queued again
            // by queueStart.
            b->startQueued_ = false;
            if (b->started_ || !b->wasLive_) continue; // waits until enabled again
            b->started_ = true;
            b->onStart();
        }
    }
}

void World::destroy(SceneObject& object) {
    if (object.destroyRequested_ || object.destroyed_) return;
    object.destroyRequested_ = true;
    // Queued as a handle, because the object may already have gone with its parent when the queue
    // is worked through.
    destroyQueue_.emplace_back(&object);
}

void World::destroy(SceneObject& object, float seconds) {
    if (seconds <= 0) return destroy(object);
    scheduler_.destroyLater(object, seconds);
}

void World::destroy(Component& component) {
    // The world uses an object's transform_ without a null check throughout, so it has to last as
    // long as the object.
    if (&component == &component.object().transform()) {
        Log::warning("a Transform cannot be destroyed on its own; destroy its object");
        return;
    }
    // No flag stops a component from being queued twice; endOfFrame skips entries whose handle no
    // longer finds a component.
    componentDestroyQueue_.emplace_back(&component);
}

void World::keepAcrossLoads(SceneObject& object) {
    // Keeping works on whole trees: a request for a child is recorded for its root, and with it
    // everything under that root stays.
    SceneObject& root = object.transform().root().object();
    for (auto& h : keptObjects_)
        if (h.refersTo(&root)) return;
    keptObjects_.emplace_back(&root);
}

bool World::keptAcrossLoads(const SceneObject& object) const {
    // The root is looked up at the time of asking, so an object moved under another root gets the
    // answer for that root.
    const SceneObject& root = const_cast<SceneObject&>(object).transform().root().object();
    for (auto& h : keptObjects_)
        if (h.refersTo(&root)) return true;
    return false;
}

void World::destroyNow(SceneObject& object) {
    if (object.destroyed_) return;
    // Filled with parents ahead of their children, so walking it backwards below takes children
    // down first.
    std::vector<SceneObject*> subtree;
    std::vector<SceneObject*> stack{&object};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        subtree.push_back(o);
        for (Transform* c : o->transform().children())
            stack.push_back(&c->object());
    }
    // Disable, then tell every behaviour, while the whole subtree is still intact.
    for (SceneObject* o : subtree)
        o->destroyed_ = true;
    // With every flag already set, a destroyNow from a hook on any of these objects returns at
    // once. The loops go by index because a hook may add a component and make the vector
    // reallocate.
    for (SceneObject* o : subtree)
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->wasLive_) {
                c->wasLive_ = false;
                c->onActiveChanged();
            }
        }
    // A separate pass, so that every component of the subtree has been disabled before the first
    // onDestroy runs.
    for (SceneObject* o : subtree)
        for (std::size_t i = 0; i < o->components_.size(); ++i)
            if (auto* b = o->components_[i]->asBehaviour()) {
                scheduler_.stopRoutines(*b);
                // A behaviour that never got onCreate, such as one whose object was never active,
                // gets no onDestroy either.
                if (b->created_) b->onDestroy();
            }
    Transform& t = object.transform();
    if (t.parent_) {
        // Only the top object is unlinked from outside; the links within the subtree disappear
        // with its objects.
        std::erase(t.parent_->children_, &t);
        t.parent_->childrenChanged();
    } else {
        std::erase(roots_, &object);
    }
    t.parent_ = nullptr;
    std::erase_if(keptObjects_, [&](const Handle<SceneObject>& h) { return h.refersTo(&object); });
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        SceneObject* o = *it;
        for (auto c = o->components_.rbegin(); c != o->components_.rend(); ++c) {
            (*c)->onDetach();
            if (auto* b = (*c)->asBehaviour()) forget(*b);
            unindexComponent(**c);
        }
        indexErase(indexes_->byName, o->name_, *o);
        indexErase(indexes_->byTag, o->tag_, *o);
        if (o->transform_->physicsQueued_) {
            std::erase(physicsMoves_, o->transform_);
            o->transform_->physicsQueued_ = false;
        }
        if (o->transform_->renderQueued_) {
            std::erase(renderMoves_, o->transform_);
            o->transform_->renderQueued_ = false;
        }
    }
    // objects_ and owned_ run in step, so an object's place in one is its place in the other.
    for (SceneObject* o : subtree) {
        IP_ASSERT(objects_[o->listIndex_] == o && owned_[o->listIndex_].get() == o);
        objects_[o->listIndex_] = nullptr;
    }
    // Starts once objects_ is free of the whole subtree, so its pointers are gone before the first
    // destructor runs. The slots in owned_ stay in place, which keeps the listIndex_ of other
    // objects valid.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it)
        owned_[(*it)->listIndex_].reset();
    // One per object, on top of those counted by forget, unindexComponent and indexErase.
    holes_ += subtree.size();
}

// For a list of 1000 objects the sweep starts at 189 holes, since 188 x 8 = 1504 is below 1000 +
// 512 while 189 x 8 = 1512 is not.
void World::compact(bool always) {
    // Every list is read hole-aware, so sweeping them (a pass over every object) waits until the
    // holes are a fair share: a bullet gone each frame costs no pass over the whole level.
    if (holes_ == 0 || (!always && holes_ * 8 < objects_.size() + 512)) return;
    holes_ = 0;
    std::erase(objects_, nullptr);
    std::erase_if(owned_, [](auto& u) { return !u; });
    // Both lists lost the same positions, so one number again serves both. destroyNow indexes with
    // it directly, which is why it is renewed here.
    for (std::size_t i = 0; i < objects_.size(); ++i)
        objects_[i]->listIndex_ = i;
    // A key with several holes appears several times. Its first turn removes them all, and later
    // turns may not find the key, because an emptied list is erased.
    for (auto& [index, key] : indexes_->namedHoles)
        if (auto it = index->find(key); it != index->end()) {
            std::erase_if(it->second, [](const Named& e) { return !e.object; });
            if (it->second.empty()) index->erase(it);
        }
    indexes_->namedHoles.clear();
    std::erase(behaviours_, nullptr);
    for (std::size_t i = 0; i < behaviours_.size(); ++i)
        behaviours_[i]->index_ = i;
    // Only behaviours still in a list get a new position; one that runHook dropped keeps its -1.
    for (std::size_t k = 0; k < kHookLists; ++k) {
        auto& list = hookLists_[k];
        std::erase(list, nullptr);
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i]->hookSlot_[k] = static_cast<std::int32_t>(i);
    }
    // Only indexes flagged as having holes are scanned, and the flag is reset in the same step.
    for (auto& [type, index] : indexes_->types)
        if (std::exchange(index->holes, false))
            std::erase_if(index->entries, [](const TypeEntry& e) { return !e.component; });
}

void World::forget(Behaviour& b) {
    IP_ASSERT(b.index_ < behaviours_.size() && behaviours_[b.index_] == &b);
    behaviours_[b.index_] = nullptr;
    // A slot of -1 means runHook has already taken the behaviour out of that list.
    for (std::size_t k = 0; k < kHookLists; ++k)
        if (b.hookSlot_[k] >= 0) hookLists_[k][b.hookSlot_[k]] = nullptr;
    // Counted once although several lists get a hole: the number only tells compact when a sweep
    // is worth its cost.
    ++holes_;
}

template <class Hook> void World::runHook(std::size_t list, unsigned unusedBit, Hook hook) {
    auto& behaviours = hookLists_[list];
    // The length is fixed beforehand, so behaviours that a hook adds wait for the next run of this
    // list. Access is by index because such an addition may reallocate the vector.
    const std::size_t n = behaviours.size();
    for (std::size_t i = 0; i < n; ++i) {
        Behaviour* b = behaviours[i];
        if (!b || !b->wasLive_ || !b->started_) continue;
        hook(*b);
        // The engine's empty hook marks itself; such a behaviour leaves this list for good.
        b = behaviours[i];
        // Read from the list again rather than kept from before the call, since the hook may have
        // destroyed its own behaviour at once, which leaves a null here.
        if (b && (b->unused_ & unusedBit)) {
            behaviours[i] = nullptr;
            b->hookSlot_[list] = -1;
            ++holes_;
        }
    }
}

std::vector<SceneObject*> World::allObjects() const {
    std::vector<SceneObject*> out;
    for (SceneObject* o : objects_)
        if (o && !o->destroyed_) out.push_back(o);
    return out;
}

std::vector<SceneObject*> World::roots() const {
    std::vector<SceneObject*> out;
    // This list has no holes because destroyNow erases from it, but a root whose hooks are running
    // is still listed with destroyed_ set.
    for (SceneObject* o : roots_)
        if (!o->destroyed_) out.push_back(o);
    return out;
}

namespace {
// Splits "Name[2]" into name and sibling index.
std::pair<std::string_view, int> splitIndexed(std::string_view seg) {
    if (!seg.empty() && seg.back() == ']') {
        auto open = seg.rfind('[');
        if (open != std::string_view::npos) {
            int idx = 0;
            // False for empty brackets: in "A[]" the bracket is at 1 and the size is 3, so 2 < 2
            // fails and the whole text counts as the name.
            bool digits = open + 1 < seg.size() - 1;
            for (std::size_t i = open + 1; i + 1 < seg.size(); ++i) {
                if (seg[i] < '0' || seg[i] > '9')
                    digits = false;
                else
                    idx = idx * 10 + (seg[i] - '0');
            }
            if (digits) return {seg.substr(0, open), idx};
        }
    }
    // Without a valid index the text is taken as it stands, so "Door[x]" looks for an object of
    // exactly that name, and index 0 picks the first such sibling.
    return {seg, 0};
}
} // namespace

SceneObject* World::objectAtPath(std::string_view path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    path.remove_prefix(1);
    std::vector<SceneObject*> candidates = roots();
    SceneObject* current = nullptr;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto [name, idx] = splitIndexed(path.substr(0, slash));
        // A trailing slash leaves nothing more to read, so "/UI/" gives the same object as "/UI".
        // For "/" alone the loop never runs and the result is nullptr.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        SceneObject* next = nullptr;
        int seen = 0;
        // seen grows only on a matching name. Among the children J3, Wall, J3, J3 the segment
        // "J3[2]" counts 0, 1, 2 and takes the last one.
        for (SceneObject* c : candidates)
            if (!c->destroyed_ && c->name() == name && seen++ == idx) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        current = next;
        candidates.clear();
        for (Transform* t : current->transform().children())
            candidates.push_back(&t->object());
    }
    return current;
}

// Names are compared whole here: unlike in objectAtPath, a suffix such as "[2]" is part of the
// name and not an index.
SceneObject* World::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') == std::string_view::npos) {
        // The list is in creation order, so among active objects that share the name the oldest is
        // returned.
        if (auto it = indexes_->byName.find(nameOrPath); it != indexes_->byName.end())
            for (const Named& e : it->second)
                if (e.object && e.object->activeInHierarchy()) return e.object;
        return nullptr;
    }
    // A path: the last name must match and the names above it must be its ancestors; a leading
    // slash anchors the path at a root.
    bool anchored = nameOrPath.front() == '/';
    std::vector<std::string_view> segs;
    for (std::size_t start = 0; start <= nameOrPath.size();) {
        auto slash = nameOrPath.find('/', start);
        auto seg = nameOrPath.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                            : slash - start);
        // Empty parts are dropped, so "A//B" and "A/B/" both read as "A/B", and "/" alone leaves
        // no segments and gives nullptr.
        if (!seg.empty()) segs.push_back(seg);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (segs.empty()) return nullptr;
    // Begins with the last name, which the index finds directly, and then climbs from each
    // candidate.
    auto named = indexes_->byName.find(segs.back());
    if (named == indexes_->byName.end()) return nullptr;
    for (const Named& e : named->second) {
        SceneObject* o = e.object;
        if (!o || !o->activeInHierarchy()) continue;
        const Transform* t = &o->transform();
        bool ok = true;
        // For "A/B/C" i takes the values 1 and 0, checking B against the parent and A against the
        // grandparent. The test comes before the decrement, so the body never sees a wrapped
        // index.
        for (std::size_t i = segs.size() - 1; i-- > 0;) {
            t = t->parent();
            if (!t || t->object().name() != segs[i]) {
                ok = false;
                break;
            }
        }
        // t now stands on the object matched by the first segment; an anchored path also needs it
        // to be a root.
        if (ok && (!anchored || !t->parent())) return o;
    }
    return nullptr;
}

SceneObject* World::findWithTag(std::string_view tag) const {
    if (auto it = indexes_->byTag.find(tag); it != indexes_->byTag.end())
        for (const Named& e : it->second)
            if (e.object && e.object->activeInHierarchy()) return e.object;
    return nullptr;
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    if (auto it = indexes_->byTag.find(tag); it != indexes_->byTag.end())
        for (const Named& e : it->second)
            if (e.object && e.object->activeInHierarchy()) out.push_back(e.object);
    return out;
}

SceneObject* World::spawn(const TemplateRef& ref, Vec3 position, Quat rotation, Transform* parent) {
    return scenes_->instantiate(ref, &position, &rotation, parent);
}

SceneObject* World::spawn(const TemplateRef& ref) {
    return scenes_->instantiate(ref, nullptr, nullptr, nullptr);
}

void World::raiseFatal(std::string message) {
    // The first message wins. Later ones are neither stored nor logged, so fatalError reports what
    // went wrong first.
    if (!hasFatal_) {
        Log::error(message);
        fatal_ = std::move(message);
        hasFatal_ = true;
    }
}

void World::step(float realStep) {
    // 1. Input.
    device_->poll();
    input_->beginFrame(time_.frameCount_);
    // Service loops go by index and read the size afresh, because a service may be added in the
    // middle of a phase and reallocate the vector.
    for (std::size_t i = 0; i < services_.size(); ++i)
        services_[i]->frameBegin(*this);

    // 2. Time.
    float frameStep = std::clamp(realStep, 0.0f, time_.maximumDeltaTime_);
    // Both clocks run on the clamped step. With a maximum of 0.1 s and a time scale of 0.5, a
    // stall of 2 s moves unscaledTime_ by 0.1 s and gameTime_ by 0.05 s.
    time_.unscaledDeltaTime_ = frameStep;
    time_.deltaTime_ = frameStep * time_.timeScale_;
    time_.unscaledTime_ += frameStep;
    time_.gameTime_ += time_.deltaTime_;

    // 3. Starts.
    runStarts();

    // 4. Physics.
    time_.accumulator_ += time_.deltaTime_;
    const double fixed = time_.fixedDeltaTime_;
    // Whole steps are taken and the rest is carried over: 0.05 s with a fixed step of 0.02 s gives
    // two steps and leaves 0.01 s. The small allowance still runs a step that rounding has left a
    // hair short, so the accumulator may end slightly below zero.
    while (time_.accumulator_ >= fixed - 1e-9) {
        time_.accumulator_ -= fixed;
        time_.fixedTime_ += fixed;
        time_.inPhysics_ = true;
        runHook(kPhysicsList, Behaviour::kPhysicsHook, [](Behaviour& b) { b.onPhysicsStep(); });
        for (std::size_t i = 0; i < services_.size(); ++i)
            services_[i]->physicsStep(*this, time_.fixedDeltaTime_);
        time_.inPhysics_ = false;
    }

    // 5. Starts of objects made during physics, then the frame hooks.
    runStarts();
    runHook(kFrameList, Behaviour::kFrameHook, [](Behaviour& b) { b.onFrame(); });

    // 6. Routines and delayed calls.
    scheduler_.runRoutines();
    scheduler_.runInvokes();

    // 7. Animation.
    for (std::size_t i = 0; i < services_.size(); ++i)
        services_[i]->animate(*this, time_.deltaTime_);

    // 8. After-frame hooks.
    runHook(kAfterFrameList, Behaviour::kAfterFrameHook, [](Behaviour& b) { b.onAfterFrame(); });

    // 9. Visibility.
    for (std::size_t i = 0; i < services_.size(); ++i)
        services_[i]->visibility(*this);

    // 10. Rendering and the immediate-mode passes.
    for (std::size_t i = 0; i < services_.size(); ++i)
        services_[i]->render(*this);
    // A behaviour with a GUI hook is called twice in a frame, and guiPass() tells it which pass it
    // is in.
    for (GuiPass pass : {GuiPass::Layout, GuiPass::Repaint}) {
        guiPass_ = pass;
        runHook(kGuiList, Behaviour::kGuiHook, [](Behaviour& b) { b.onGui(); });
    }

    // 11. End of frame.
    endOfFrame();
    for (std::size_t i = 0; i < services_.size(); ++i)
        services_[i]->frameEnd(*this);
    // Raised last, so the whole frame sees the number that was given to beginFrame.
    ++time_.frameCount_;
}

void World::endOfFrame() {
    std::vector<SceneObject*> due; // allocates only on a frame where something is due
    scheduler_.takeDueDestroys(due);
    // Passed through destroy, whose request flag filters out objects that are already queued.
    for (SceneObject* o : due)
        destroy(*o);
    // onDestroy may destroy more; the cap stops a pair that keeps destroying each other's fresh
    // copies from hanging the frame, and what is left goes at the end of the next frame.
    for (int round = 0; round < 64 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty()); ++round) {
        // Both queues are moved out before they are walked, so requests made by the hooks go into
        // the next round. Single components go before whole objects.
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (auto& h : comps) {
            Component* c = h.get();
            if (!c) continue;
            SceneObject& o = c->object();
            if (c->wasLive_) {
                c->wasLive_ = false;
                c->onActiveChanged();
            }
            if (auto* b = c->asBehaviour()) {
                scheduler_.stopRoutines(*b);
                if (b->created_) b->onDestroy();
                forget(*b);
            }
            c->onDetach();
            // Has to come before the erase below, which ends the component: the index entry is
            // found through its order number and its object.
            unindexComponent(*c);
            std::erase_if(o.components_, [c](auto& u) { return u.get() == c; });
            ++o.componentsVersion_;
        }
        auto queue = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& h : queue)
            if (SceneObject* o = h.get()) destroyNow(*o);
    }
    scheduler_.sweep();
    compact();
    scenes_->frameEnd();
    // A scene change in frameEnd can leave new holes; with none, this returns at once.
    compact();
}

void World::unloadScene() {
    // roots() returns a copy, so destroyNow can erase from roots_ while this loop runs.
    for (SceneObject* r : roots())
        if (!keptAcrossLoads(*r)) destroyNow(*r);
    scheduler_.dropDelayedDestroys();
    scheduler_.sweep();
    compact(true);
}

void World::clear() {
    for (SceneObject* r : roots())
        destroyNow(*r);
    // The queues are emptied after the objects are gone, because onDestroy hooks may have added to
    // them.
    keptObjects_.clear();
    scheduler_.clear();
    destroyQueue_.clear();
    componentDestroyQueue_.clear();
    startQueue_.clear();
    compact(true);
}

} // namespace ip
