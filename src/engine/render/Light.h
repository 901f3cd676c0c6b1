// Light: a directional light (sun-like, along the object's forward axis; position does not matter)
// or a point light that reaches `range` units from the object.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

namespace ip {

enum class LightKind { Directional, Point };

template <> struct EnumNames<LightKind> {
    static constexpr std::pair<LightKind, const char*> values[] = {{LightKind::Directional, "directional"},
                                                                   {LightKind::Point, "point"}};
};

class Light final : public Component {
    IP_COMPONENT(Light)
public:
    LightKind kind = LightKind::Directional;
    Color color = Color::white();
    float intensity = 1;
    float range = 10;

protected:
    void onAttach() override;
    void onDetach() override;
};

} // namespace ip
