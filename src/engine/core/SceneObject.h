// SceneObject: a named, tagged thing in the world with one Transform and a list of components.
// The world owns every object; destruction is deferred to the end of the frame.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Owned.h"
#include "engine/core/TransformDecl.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ip {

class Behaviour;

// A message's argument: the sender's value, lent for the length of the call and read back by its
// exact type (get<V>() is nullptr for any other type, as for an empty argument).
class MessageArg {
public:
    MessageArg() = default;
    template <class V, class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<V>, MessageArg>>>
    MessageArg(const V& value) : value_(&value), type_(&typeid(V)) {
        static_assert(!std::is_array_v<V>, "pass a string literal as std::string or std::string_view");
        static_assert(
            !requires(const V& v) { v.type(), v.has_value(); }, "pass the value itself, not a std::any");
    }
    template <class V> const V* get() const {
        return type_ && *type_ == typeid(V) ? static_cast<const V*>(value_) : nullptr;
    }
    bool empty() const { return type_ == nullptr; }

private:
    const void* value_ = nullptr;
    const std::type_info* type_ = nullptr;
};

class SceneObject final : public Tracked {
public:
    ~SceneObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name);
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    bool activeSelf() const { return active_; }
    // Kept up to date whenever this object or one above it is switched or moved in the tree.
    bool activeInHierarchy() const { return activeInHierarchy_ && !destroyed_; }
    void setActive(bool on);

    Transform& transform() { return *transform_; }
    const Transform& transform() const { return *transform_; }
    World& world() const { return *world_; }
    // Destruction requested; the object stays usable until the end of the frame.
    bool destroyRequested() const { return destroyRequested_; }
    // Already taken out of the world (only seen by code that runs during the destruction).
    bool isDestroyed() const { return destroyed_; }

    template <class T, class... Args> T& addComponent(Args&&... args) {
        T* c = new T(std::forward<Args>(args)...);
        attach(Owned<Component>(c));
        return *c;
    }
    // Takes over a component made elsewhere (a std::unique_ptr converts).
    Component& addComponent(Owned<Component> component) { return attach(std::move(component)); }

    template <class T> T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = as<T>(c.get())) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = as<T>(c.get())) out.push_back(t);
        return out;
    }
    // `c` as a T, or nullptr. A final type has no kinds below it, so its exact type decides, which
    // is one comparison where a cast walks the class tree (behaviours ask every frame).
    template <class T> static T* as(Component* c) {
        if constexpr (std::is_final_v<T>)
            return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
        else
            return dynamic_cast<T*>(c);
    }
    // This object and its descendants, depth first; inactive ones only when asked.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        visit(includeInactive, [&](const SceneObject& o) {
            if (!found) found = o.getComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        visit(includeInactive, [&](const SceneObject& o) {
            for (T* t : o.getComponents<T>())
                out.push_back(t);
            return true;
        });
        return out;
    }
    template <class T> T* getComponentInParent() const {
        for (const Transform* t = transform_; t; t = t->parent())
            if (T* c = t->object().getComponent<T>()) return c;
        return nullptr;
    }
    Component* getComponentByType(std::string_view typeName) const;
    const std::vector<Owned<Component>>& components() const { return components_; }
    // Changes whenever a component is added or removed, so a cache of this object's components can
    // tell it is out of date; with creationOrder it tells a new object at a reused address apart.
    std::uint64_t componentsVersion() const { return componentsVersion_; }
    std::uint64_t creationOrder() const { return order_; }

    // Named messages: every behaviour answering `message` is called; no receiver is not an error.
    void sendMessage(std::string_view message, const MessageArg& argument = {});
    void sendMessageUpwards(std::string_view message, const MessageArg& argument = {});
    void sendMessageToChildren(std::string_view message, const MessageArg& argument = {});

    // "/Root/Child[1]/Leaf": unique path from the root; siblings sharing a name carry an index.
    std::string path() const;

private:
    friend class World;
    friend class Transform;
    SceneObject(World& world, std::string name);
    Component& attach(Owned<Component> c);
    void detachAll();
    template <class F> void visit(bool includeInactive, F&& f) const {
        if (!includeInactive && !activeInHierarchy()) return;
        visitImpl(includeInactive, f);
    }
    template <class F> bool visitImpl(bool includeInactive, F& f) const {
        if (!f(*this)) return false;
        for (Transform* c : transform_->children())
            if (includeInactive || c->object().activeSelf())
                if (!c->object().visitImpl(includeInactive, f)) return false;
        return true;
    }

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool active_ = true;
    bool activeInHierarchy_ = true;
    bool destroyRequested_ = false;
    bool destroyed_ = false;
    bool constructing_ = false; // built by the loader; hooks wait until the copy is complete
    Transform* transform_ = nullptr;
    std::uint64_t order_ = 0; // creation order within the world, the order finding reports
    std::uint64_t componentsVersion_ = 0;
    std::size_t listIndex_ = 0; // place in the world's object list
    std::vector<Owned<Component>> components_;
};

template <class T> T* Component::getComponent() const {
    return object_->getComponent<T>();
}

// An object's first component of type T, as getComponent<T>() finds it, looked up again only after
// that object's components changed or another object is asked about: for a behaviour that asks for
// its own components, or a child's, every frame.
template <class T> class OwnComponent {
public:
    T* get(const SceneObject& o) {
        // Versions count per object, so another object's (even at the same address) say nothing.
        if (version_ != o.componentsVersion() || of_ != o.creationOrder()) {
            found_ = o.getComponent<T>();
            version_ = o.componentsVersion();
            of_ = o.creationOrder();
        }
        return found_;
    }

private:
    std::uint64_t version_ = ~std::uint64_t{0};
    std::uint64_t of_ = ~std::uint64_t{0}; // the creation order of the object asked about
    T* found_ = nullptr;
};

} // namespace ip
