// Registry: the component types level data may name. Each library of behaviours registers its
// types once at start-up; tests reset every registered type's class-wide state through it.
#pragma once

#include "engine/core/TypeInfo.h"
#include "engine/scene/Describe.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class Registry {
public:
    static Registry& instance();

    template <class T> void add() { addType(typeInfoOf<T>()); }
    void addType(const TypeInfo& info);
    const TypeInfo* find(std::string_view name) const;
    std::vector<const TypeInfo*> types() const;

    // Puts every class-wide field back as a fresh program run would find it. Tests only.
    void resetClassState() const;

private:
    std::map<std::string, const TypeInfo*, std::less<>> types_;
};

// The engine's own component types (Transform, and each service's components).
void registerEngineTypes();

} // namespace ip
