#pragma once

namespace ip {
// Adds this service's component types to the registry.
void registerAnimTypes();
} // namespace ip
