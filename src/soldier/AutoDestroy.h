// VESK_AutoDestroy: removes an effect object (a flash, a spent case, an impact) after `time`
// seconds, optionally leaving a template in its place.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Fields.h"

namespace ip {

class VESK_AutoDestroy final : public Behaviour {
    IP_COMPONENT(VESK_AutoDestroy)
public:
    float time = 0;
    // Despite the name, a template spawned in this object's place when the time runs out.
    TemplateRef ObjectToDestroy;
    bool detachChildren = false;
    bool destroyChildren = true;

    void onFrame() override;
};

} // namespace ip
