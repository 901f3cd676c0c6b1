#pragma once

namespace ip {
// Adds the zombie's behaviour types (and the ears it hears with).
void registerZombieTypes();
} // namespace ip
