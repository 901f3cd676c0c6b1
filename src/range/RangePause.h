// RangePause: the soldier range's pause. Escape or P (the pad's Start, the touch Pause button)
// stops the time, shows a small "Paused" panel with a Resume button and frees the cursor; the same
// keys or the button go on. While paused the soldier's controls are held (its controller, camera,
// aim and inventory are switched off), so the free mouse turns nothing and no key acts on the
// frozen soldier. It does not pause a game that something else has already stopped (time scale 0).
// The panel is built in code on its own screen canvas, above the display and the inventory.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class Component;

class RangePause final : public Behaviour {
    IP_COMPONENT(RangePause)
public:
    bool Paused = false;

    void Pause();
    void Resume();
    void TogglePause();

    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

private:
    void buildPanel();
    void freeCursor();

    Handle<SceneObject> panel_;
    std::vector<Handle<Component>> held_;
    float scaleBefore_ = 1;
};

} // namespace ip
