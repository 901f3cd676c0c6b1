#include "engine/scene/Describe.h"

#include "engine/core/TypeInfo.h"

#include <memory>
#include <string>

namespace ip::detail {

const TypeInfo& makeTypeInfo(std::string_view name, Component* (*make)(), void (*describe)(TypeInfo&)) {
    // Held for the whole run by the caller's function-local static; a describe() body may make the
    // tables of other types meanwhile, which is why each table is an allocation of its own.
    auto* info = new TypeInfo;
    info->name = std::string(name);
    if (make) info->make = [make] { return std::unique_ptr<Component>(make()); };
    describe(*info);
    return *info;
}

} // namespace ip::detail
