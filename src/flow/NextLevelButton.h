// NextLevelButton: the success panel's NEXT LEVEL. The level manager's own `Next` only asks for an
// interstitial, so this carries the player on: the level after the saved one is saved as "Level" and
// the level scene loaded again. After the last mission there is no next level and the button hides.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <optional>

namespace ip {

class NextLevelButton : public Behaviour {
    IP_COMPONENT(NextLevelButton)
public:
    void LoadNextLevel();

    void onEnable() override;

private:
    // The level after the saved one, when the level scene has a mission for it.
    std::optional<int> nextLevel();
};

} // namespace ip
