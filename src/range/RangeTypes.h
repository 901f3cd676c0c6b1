// The soldier range's own pieces, outside the soldier package: its outcome panels and its props.
#pragma once

namespace ip {

void registerRangeTypes();

} // namespace ip
