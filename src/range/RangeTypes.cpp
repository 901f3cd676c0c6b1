/*
 * Adds the range's three behaviours to the shared registry; a new range behaviour needs its own
 * line here.
 */
#include "range/RangeTypes.h"

#include "engine/scene/Registry.h"
#include "range/RangeBreakable.h"
#include "range/RangeOutcome.h"
#include "range/RangePause.h"

namespace ip {

void registerRangeTypes() {
    auto& r = Registry::instance();
    r.add<RangeOutcome>();
    r.add<RangeBreakable>();
    r.add<RangePause>();
}

} // namespace ip
