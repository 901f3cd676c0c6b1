// Every component type level data may name: the engine's and the game's.
#pragma once

namespace ip::app {

void registerAllTypes();

} // namespace ip::app
