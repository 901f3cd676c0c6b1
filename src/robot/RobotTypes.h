#pragma once

namespace ip {
// Adds the game's behaviour types (robot, projectiles, pick-ups, the camera's game state).
void registerRobotTypes();
} // namespace ip
