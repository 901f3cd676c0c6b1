// SavedChoice: marks the button of a setting while the store holds that button's value, e.g. the
// difficulty button whose value is the saved "DifficultyLevel". The key is read every frame, as the
// game reads its keys where it needs them, so a press (or a change made elsewhere) shows at once.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/scene/Describe.h"

#include <string>

namespace ip {

class SavedChoice final : public Behaviour {
    IP_COMPONENT(SavedChoice)
public:
    std::string key;
    std::string value;
    Handle<SceneObject> mark; // shown exactly while the key reads `value`

    void onFrame() override;
};

} // namespace ip
