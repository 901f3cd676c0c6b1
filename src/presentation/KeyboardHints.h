// KeyboardHints: on an interface element that tells the keyboard's keys ("W/S move ..."). While the
// on-screen touch controls are shown, those keys are not what the player presses, and the hints
// would sit under the stick and buttons: its texts and images step aside until the overlay goes.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip {

class KeyboardHints : public Behaviour {
    IP_COMPONENT(KeyboardHints)
public:
    void onFrame() override;

private:
    bool hidden_ = false;
};

} // namespace ip
