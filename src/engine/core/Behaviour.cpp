/*
 * Pairs the enable and disable hooks as a behaviour goes live or stops being live, and hands
 * routines and timed calls to the world's scheduler with the behaviour as their owner.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/World.h"

namespace ip {

void Behaviour::onActiveChanged() {
    if (wasLive_) {
        if (!enableReported_) {
            // Set before the hook runs, so a nested change inside onEnable cannot deliver it
            // twice.
            enableReported_ = true;
            onEnable();
        }
        // onEnable may have switched the behaviour off again, so wasLive_ is read afresh here.
        if (!started_ && wasLive_) world().queueStart(*this);
    } else if (enableReported_) {
        enableReported_ = false;
        onDisable();
    }
}

RoutineId Behaviour::startRoutine(Routine routine) {
    return world().scheduler().startRoutine(*this, std::move(routine));
}
void Behaviour::stopRoutine(RoutineId id) {
    world().scheduler().stopRoutine(id);
}
void Behaviour::stopAllRoutines() {
    world().scheduler().stopRoutines(*this);
}

void Behaviour::invoke(std::string_view operation, float seconds) {
    world().scheduler().invoke(*this, operation, seconds);
}
void Behaviour::cancelInvoke(std::string_view operation) {
    world().scheduler().cancelInvoke(*this, operation);
}
bool Behaviour::isInvoking(std::string_view operation) const {
    return world().scheduler().isInvoking(*this, operation);
}

} // namespace ip
