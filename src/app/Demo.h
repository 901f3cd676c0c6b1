// The demo content's one behaviour: spins its object and writes a log line on every full turn, so a
// headless run of the demo scene shows frames, routines and level-data fields at work.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

namespace ip::app {

class Spinner : public Behaviour {
    IP_COMPONENT(Spinner)
public:
    float degreesPerSecond = 90;
    Handle<SceneObject> follower; // turned along with this object, if set
    int turns = 0;

    void onStart() override;
    void onFrame() override;

private:
    Routine countTurns();
};

} // namespace ip::app
