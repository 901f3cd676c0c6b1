/*
 * Turns obstacle kinds into their table names and registers the component's one field.
 */
#include "soldier/JumpObject.h"

#include "engine/scene/Fields.h"

namespace ip {

const char* VESK_Jump::nameOf(Type type) {
    for (const auto& [value, name] : EnumNames<Type>::values)
        if (value == type) return name;
    // A value outside the table gives "", not null.
    return "";
}

void VESK_JumpObject::describe(Fields<VESK_JumpObject>& f) {
    f.field("JumpType", &VESK_JumpObject::JumpType);
}

} // namespace ip
