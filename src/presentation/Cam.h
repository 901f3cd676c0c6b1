// Cam: the game camera. For now it holds the game-state string the robot's outcome check writes
// and its Escape rule reads; the camera placement and the state screens come with the game flow.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Fields.h"

#include <string>

namespace ip {

class Cam : public Behaviour {
    IP_COMPONENT(Cam)
public:
    // One of "mainMenu", "controls", "play", "makeSelection", "gameOver", "victory".
    static inline std::string gameState = "mainMenu";
};

} // namespace ip
