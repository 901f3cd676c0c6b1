/*
 * Keeps an object's name, tag, active flag and components in step with the world that indexes
 * them. Changes are reported to the world as they are made, and a new component is tracked and
 * listed before its hook runs. Messages first gather handles to their receivers and then call
 * them, so a receiver may change the tree or the component list.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Transform.h"
#include "engine/core/TypeInfo.h"
#include "engine/core/World.h"

#include <string>
#include <utility>
#include <vector>

namespace ip {

// The transform is made here and not through attach(), so it is the first component and exists
// before any other code can ask for it.
SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {
    world.handles_.track(*this);
    Owned<Component> t(new (world.transforms_) Transform());
    transform_ = static_cast<Transform*>(t.get());
    t->object_ = this;
    world.handles_.track(*t);
    components_.push_back(std::move(t));
}

SceneObject::~SceneObject() = default;

void SceneObject::setName(std::string name) {
    if (name == name_) return;
    // The world gets both the old and the new name, so this runs before name_ is overwritten.
    world_->reindexName(*this, name_, name);
    name_ = std::move(name);
    // What a path finds below any transform above may differ now.
    transform_->childrenChanged();
}

void SceneObject::setTag(std::string tag) {
    if (tag == tag_) return;
    world_->reindexTag(*this, tag_, tag);
    tag_ = std::move(tag);
}

void SceneObject::setLayer(int layer) {
    layer_ = layer;
    world_->noteMove(); // services that filter by layer look again
    transform_->queueForPhysics();
}

void SceneObject::setActive(bool on) {
    if (active_ == on || destroyed_) return;
    active_ = on;
    // The active bits are brought up to date first, then the world refreshes its view of the
    // object.
    World::updateActiveBits(*this);
    world_->refreshLive(*this);
}

// The reference is taken before ownership moves into the list, because c is empty afterwards.
// Owner, handle, order and version are all set by the time onAttach runs, so the hook can already
// find its component on the object.
Component& SceneObject::attach(Owned<Component> c) {
    Component& ref = *c;
    c->object_ = this;
    world_->handles_.track(ref);
    c->order_ = world_->nextComponentOrder_++;
    ++componentsVersion_;
    components_.push_back(std::move(c));
    ref.onAttach();
    world_->componentAdded(ref);
    return ref;
}

Component* SceneObject::getComponentByType(std::string_view typeName) const {
    for (auto& c : components_)
        if (c->type().name == typeName) return c.get();
    return nullptr;
}

void SceneObject::sendMessage(std::string_view message, const MessageArg& argument) {
    if (!activeInHierarchy()) return;
    // Receivers may add or remove components; walk by index over handles.
    std::vector<Handle<Component>> targets;
    for (auto& c : components_)
        if (dynamic_cast<Behaviour*>(c.get())) targets.emplace_back(c.get());
    for (auto& h : targets) {
        Component* c = h.get();
        // An earlier receiver may have destroyed this one, which leaves its handle empty.
        if (!c) continue;
        auto it = c->type().messages.find(message);
        if (it != c->type().messages.end()) it->second(*c, argument);
    }
}

// The chain of ancestors is fixed before the first call, so a receiver that moves an object to
// another parent does not change who is told. Each object's own sendMessage still skips it if it
// is inactive by then.
void SceneObject::sendMessageUpwards(std::string_view message, const MessageArg& argument) {
    std::vector<Handle<SceneObject>> chain;
    for (Transform* t = transform_; t; t = t->parent())
        chain.emplace_back(&t->object());
    for (auto& h : chain)
        if (h) h->sendMessage(message, argument);
}

void SceneObject::sendMessageToChildren(std::string_view message, const MessageArg& argument) {
    std::vector<Handle<SceneObject>> all;
    // Inactive branches are left out, and returning true keeps the walk going to the end.
    visit(false, [&](const SceneObject& o) {
        all.emplace_back(const_cast<SceneObject*>(&o));
        return true;
    });
    for (auto& h : all)
        if (h) h->sendMessage(message, argument);
}

// Builds the path from the leaf up, putting each segment in front. The index counts earlier
// siblings of the same name that are not destroyed: of three called Crate, the first is "/Crate"
// and the third "/Crate[2]".
std::string SceneObject::path() const {
    std::string out;
    for (const Transform* t = transform_; t; t = t->parent()) {
        const SceneObject& o = t->object();
        int index = 0;
        auto count = [&](const auto& siblings, auto self) {
            for (auto* s : siblings) {
                if (s == self) break;
                const SceneObject& so = [&]() -> const SceneObject& {
                    // Children are listed as transforms and roots as objects, so the shared
                    // counter picks the right access at compile time.
                    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*s)>, Transform>)
                        return s->object();
                    else
                        return *s;
                }();
                if (!so.destroyed_ && so.name() == o.name()) ++index;
            }
        };
        if (t->parent())
            count(t->parent()->children(), t);
        else
            count(world_->roots(), &o);
        std::string seg = "/" + o.name() + (index > 0 ? "[" + std::to_string(index) + "]" : "");
        out = seg + out;
    }
    return out;
}

} // namespace ip
