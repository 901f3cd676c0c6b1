/*
 * Keeps one process-wide table, ordered by name, that turns a component type's name from level
 * data into its TypeInfo; it is filled by explicit registration calls.
 */
#include "engine/scene/Registry.h"

#include "engine/anim/AnimTypes.h"
#include "engine/audio/AudioTypes.h"
#include "engine/nav/NavTypes.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"

#include "engine/core/Transform.h"
#include "engine/scene/Fields.h"

namespace ip {

Registry& Registry::instance() {
    static Registry r;
    return r;
}

void Registry::addType(const TypeInfo& info) {
    // Only the address is stored, so the TypeInfo must stay alive as long as the table is used. A
    // second type with the same name replaces the first.
    types_[info.name] = &info;
}

const TypeInfo* Registry::find(std::string_view name) const {
    // The map's std::less<> lets a string_view be looked up without building a std::string.
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> Registry::types() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : types_)
        out.push_back(t);
    return out;
}

void Registry::resetClassState() const {
    for (auto& [n, t] : types_)
        for (auto& reset : t->classResets)
            reset();
}

// Engine services add their component types here as they arrive.
void registerEngineTypes() {
    Registry::instance().add<Transform>();
    registerPhysicsTypes();
    registerRenderTypes();
    registerAudioTypes();
    registerUiTypes();
    registerAnimTypes();
    registerNavTypes();
}

} // namespace ip
