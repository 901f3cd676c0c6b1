// VESK_AI_VisionCone: draws what the eyes on the same object see as a flat fan mesh, rebuilt after
// every frame from their hit records, in one of two half-transparent materials.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class MeshRenderer;
class VESK_AI_Eyes;

namespace VESK_AI_VisionConeStatus {
enum class Status { Normal = 0, Alert = 1 };
}

template <> struct EnumNames<VESK_AI_VisionConeStatus::Status> {
    static constexpr std::pair<VESK_AI_VisionConeStatus::Status, const char*> values[] = {
        {VESK_AI_VisionConeStatus::Status::Normal, "Normal"},
        {VESK_AI_VisionConeStatus::Status::Alert, "Alert"}};
};

class VESK_AI_VisionCone final : public Behaviour {
    IP_COMPONENT(VESK_AI_VisionCone)
public:
    using Status = VESK_AI_VisionConeStatus::Status;
    Status status = Status::Normal;
    Material normalMaterial;
    Material alertMaterial;

    void onStart() override;
    void onAfterFrame() override;

private:
    std::vector<Vec3> vertices;
    std::vector<Vec2> uv;
    std::vector<int> triangles;
    MeshRenderer* meshRenderer = nullptr;
    VESK_AI_Eyes* eyes = nullptr;
};

} // namespace ip
