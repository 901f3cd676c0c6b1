// HitFlash: on an enemy. Each robot round that strikes it ("bullet" entering its trigger) lights its
// model up for a moment, so the player sees the hits land long before the enemy breaks.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

#include <utility>
#include <vector>

namespace ip {

class Drawable;

class HitFlash : public Behaviour {
    IP_COMPONENT(HitFlash)
public:
    float seconds = 0.08f;               // how long one flash lasts
    Color flashColor{1, 0.95f, 0.8f, 1}; // what the model turns toward
    float strength = 0.7f;               // 0 keeps its colours, 1 is flashColor

    void onTriggerEnter(Collider& other) override;
    // Switched off mid-flash, the model keeps its own colours.
    void onDisable() override { restore(); }
    bool flashing() const { return !lit_.empty(); }

private:
    Routine flash();
    void restore();

    // The renderers lit and their own colours, for putting back.
    std::vector<std::pair<Handle<Drawable>, Color>> lit_;
    RoutineId running_{};
};

} // namespace ip
