#include "range/RangeTypes.h"

#include "engine/scene/Registry.h"
#include "range/RangeBreakable.h"
#include "range/RangeOutcome.h"

namespace ip {

void registerRangeTypes() {
    auto& r = Registry::instance();
    r.add<RangeOutcome>();
    r.add<RangeBreakable>();
}

} // namespace ip
