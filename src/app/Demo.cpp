/*
 * Turns an object steadily each frame while a routine counts its full turns on a separate timer.
 */
#include "app/Demo.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/scene/Fields.h"

#include <cmath>

namespace ip::app {

void Spinner::describe(Fields<Spinner>& f) {
    f.field("degreesPerSecond", &Spinner::degreesPerSecond);
    f.field("follower", &Spinner::follower);
    f.field("turns", &Spinner::turns);
}

void Spinner::onStart() {
    // At a rate of 0 the wait in countTurns would divide by zero, so no routine starts.
    if (degreesPerSecond != 0) startRoutine(countTurns());
}

void Spinner::onFrame() {
    const float step = degreesPerSecond * world().time().deltaTime();
    transform().rotate({0, step, 0});
    if (SceneObject* f = follower.get()) f->transform().rotate({0, -step, 0});
}

Routine Spinner::countTurns() {
    for (;;) {
        // At 90 degrees per second this waits 4 seconds; abs keeps it positive for backward spins.
        co_await wait(360.0f / std::abs(degreesPerSecond));
        ++turns;
        Log::info("spinner " + object().name() + ": " + std::to_string(turns) + " turns");
    }
}

} // namespace ip::app
