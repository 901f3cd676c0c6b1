// Component: a piece of data or behaviour attached to one scene object. The object owns it; others
// hold Handle<T>. Engine components (colliders, renderers, audio sources) react to being switched on
// and off through onActiveChanged, so services can keep their own lists.
#pragma once

#include "engine/core/Handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ip {

class SceneObject;
class Transform;
class World;
struct TypeInfo;
class Behaviour;

class Component : public Tracked {
public:
    ~Component() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    World& world() const;

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, on an object that is active in the hierarchy, and not yet destroyed.
    bool isActiveAndEnabled() const;

    virtual const TypeInfo& type() const = 0;
    const std::string& typeName() const;

    template <class T> T* getComponent() const;

    // Cheaper than a dynamic_cast where the engine only asks "is it a behaviour?".
    virtual Behaviour* asBehaviour() { return nullptr; }

protected:
    Component() = default;

    // Called by the engine when the component is attached to or detached from its object.
    virtual void onAttach() {}
    virtual void onDetach() {}
    // Called whenever isActiveAndEnabled() may have changed.
    virtual void onActiveChanged() {}

private:
    friend class SceneObject;
    friend class World;
    SceneObject* object_ = nullptr;
    std::uint64_t order_ = 0; // attach order, which keeps an object's components in list order

protected:
    // The flags last, so a derived class's small fields can share their padding.
    bool wasLive_ = false; // isActiveAndEnabled() as last reported to onActiveChanged

private:
    bool enabled_ = true;
};

} // namespace ip
