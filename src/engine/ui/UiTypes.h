#pragma once

namespace ip {
// Adds this service's component types to the registry.
void registerUiTypes();
} // namespace ip
