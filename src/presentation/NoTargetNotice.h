// NoTargetNotice: on the heads-up display. Pressing F (next target) with no enemy near and on screen
// selects nothing; this shows its child "Notice" for a moment so the press is not met with silence.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip {

class NoTargetNotice : public Behaviour {
    IP_COMPONENT(NoTargetNotice)
public:
    float seconds = 1.5f;

    void onFrame() override;

private:
    Routine show();
    RoutineId showing_{};
};

} // namespace ip
