#pragma once

namespace ip {
// Adds this service's component types to the registry.
void registerRenderTypes();
} // namespace ip
