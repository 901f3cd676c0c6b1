// VESK_JumpObject: marks an obstacle the soldier can pass with E, and how: jump over it, step up
// onto it or climb a wall. The kind's name is also the animator parameter that starts the move.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip {

namespace VESK_Jump {
enum class Type { JumpOver = 0, StepUp = 1, JumpWall = 2 };
const char* nameOf(Type type);
} // namespace VESK_Jump

template <> struct EnumNames<VESK_Jump::Type> {
    static constexpr std::pair<VESK_Jump::Type, const char*> values[] = {
        {VESK_Jump::Type::JumpOver, "JumpOver"},
        {VESK_Jump::Type::StepUp, "StepUp"},
        {VESK_Jump::Type::JumpWall, "JumpWall"}};
};

class VESK_JumpObject final : public Behaviour {
    IP_COMPONENT(VESK_JumpObject)
public:
    VESK_Jump::Type JumpType = VESK_Jump::Type::JumpOver;
};

} // namespace ip
