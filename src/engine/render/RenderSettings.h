// RenderSettings: the scene's look as a whole: the sky drawn behind everything and the ambient light.
// A scene carries one (the first active one counts); the game reads and changes it while playing,
// and it goes away with its scene.
#pragma once

#include "engine/render/Material.h"
#include "engine/scene/Describe.h"

namespace ip {

class RenderSettings final : public Component {
    IP_COMPONENT(RenderSettings)
public:
    Material skyMaterial;
    Color ambientColor{0.2f, 0.2f, 0.2f, 1};

    // The settings in force: the first active, enabled ones, or nullptr when the scene has none.
    static RenderSettings* current(World& w);

protected:
    void onAttach() override;
    void onDetach() override;
};

} // namespace ip
