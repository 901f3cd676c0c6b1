/*
 * Stores a stick vector and queues its W/A/S/D edges in set(), while flushAxes() queues the
 * dead-zoned axes only when they changed.
 */
#include "engine/input/sdl/StickMapping.h"

#include <optional>

#include "engine/math/Math.h"

namespace ip {

Vec2 StickMapping::applyDeadZone(Vec2 raw, float deadZone) {
    const float length = glm::length(raw);
    // Written as a negation so that a NaN length also gives zero; a dead zone of 1 would divide by
    // zero below.
    if (!(length > deadZone) || deadZone >= 1) return Vec2(0);
    // With dead zone 0.2, length 0.6 becomes 0.4 / 0.8 = 0.5.
    const float scaled = (std::min(length, 1.0f) - deadZone) / (1 - deadZone);
    return raw / length * scaled;
}

void StickMapping::set(Vec2 raw, FeedQueue& queue) {
    if (!std::isfinite(raw.x) || !std::isfinite(raw.y)) raw = Vec2(0);
    if (float length = glm::length(raw); length > 1) raw /= length;
    raw_ = raw;

    struct Direction {
        Key key;
        float amount;
    };
    const Direction directions[] = {{Key::W, raw.y}, {Key::S, -raw.y}, {Key::D, raw.x}, {Key::A, -raw.x}};
    for (int i = 0; i < 4; ++i) {
        const auto [key, amount] = directions[i];
        // With the defaults, 0.4 keeps a held key but presses none. A full diagonal is about 0.71
        // each way, so two keys go down.
        const bool held = keysHeld_[i] ? amount >= settings_.keyRelease : amount > settings_.keyPress;
        if (held != keysHeld_[i]) queue.hold(ControlOutput::ofKey(key), holder_, held);
        keysHeld_[i] = held;
    }
}

void StickMapping::flushAxes(FeedQueue& queue) {
    const Vec2 v = value();
    const std::optional<Vec2> axes = v == Vec2(0) ? std::nullopt : std::optional<Vec2>(v);
    if (axes == fedAxes_) return;
    queue.push(InputEvent::ofAxis("Horizontal", axes ? std::optional<float>(axes->x) : std::nullopt));
    queue.push(InputEvent::ofAxis("Vertical", axes ? std::optional<float>(axes->y) : std::nullopt));
    fedAxes_ = axes;
}

} // namespace ip
