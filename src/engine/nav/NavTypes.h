/*
 * Declares the one call that registers the navigation component types.
 */
#pragma once

namespace ip {
void registerNavTypes();
}
