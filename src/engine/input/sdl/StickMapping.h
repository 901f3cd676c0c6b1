// StickMapping: a thumbstick (a gamepad's left stick or the on-screen stick) as the movement
// controls: the "Horizontal" and "Vertical" axes, and the keys W/A/S/D held while the stick is
// pushed far enough that way, because footsteps listen to those keys rather than to the axes.
// Inside the dead zone the axes are cleared rather than set to 0, so the keyboard still drives them.
#pragma once

#include "engine/input/sdl/FeedQueue.h"
#include "engine/math/Math.h"

#include <optional>

namespace ip {

struct StickSettings {
    float deadZone = 0.2f;
    // A direction's key goes down past keyPress and up again below keyRelease, so a stick
    // resting near the threshold does not chatter.
    float keyPress = 0.5f;
    float keyRelease = 0.35f;
};

class StickMapping {
public:
    explicit StickMapping(FeedQueue::Holder holder, StickSettings settings = {})
        : holder_(holder), settings_(settings) {}

    // x right, y up, -1..1; longer vectors are shortened to length 1. Key edges are queued at once.
    void set(Vec2 raw, FeedQueue& queue);
    // Queues the axes when they changed since the last flush; once a frame is enough for them.
    void flushAxes(FeedQueue& queue);

    Vec2 raw() const { return raw_; }
    // 0 inside the dead zone, then rising from 0 at its edge to 1 at full deflection.
    Vec2 value() const { return applyDeadZone(raw_, settings_.deadZone); }
    const StickSettings& settings() const { return settings_; }

    static Vec2 applyDeadZone(Vec2 raw, float deadZone);

private:
    FeedQueue::Holder holder_;
    StickSettings settings_;
    Vec2 raw_{0};
    // Nothing is fed until the stick first leaves its dead zone.
    std::optional<Vec2> fedAxes_;
    bool keysHeld_[4] = {};
};

} // namespace ip
