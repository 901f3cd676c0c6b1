#pragma once

namespace ip {
// Adds the soldier package's behaviour types.
void registerSoldierTypes();
} // namespace ip
