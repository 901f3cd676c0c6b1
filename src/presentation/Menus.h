// Menus: a clickable 3D menu icon ("iconStart", "iconControls", "iconRetry", "iconMainMenu"). The
// icon grows a little while the pointer is on it and, pressed, changes the game state and loads a
// scene. The icon's object carries a collider (to be hit through the main camera) and its own
// hover sound.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class Menus : public Behaviour {
    IP_COMPONENT(Menus)
public:
    // Level data: objects with audio sources.
    Handle<SceneObject> cityAudio;
    Handle<SceneObject> menuAudio;

    void onPointerEnter(const PointerEvent& event) override;
    void onPointerExit(const PointerEvent& event) override;
    void onPointerDown(const PointerEvent& event) override;

private:
    // Each growth not yet taken back: the scale before it and the scale it left. Adding and then
    // subtracting the step in floats can miss the old scale by a hair, so an exit puts the remembered
    // scale back when nothing else has changed the icon since.
    struct Growth {
        Vec3 before;
        Vec3 after;
    };
    std::vector<Growth> growths_;
};

} // namespace ip
