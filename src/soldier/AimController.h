// VESK_AimController: after the animation has posed the soldier, bends the spine with the camera's
// aim pitch and turns the right hand (and the gun in it) toward the camera's aim target.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/scene/Describe.h"

namespace ip {

class VESK_PlayerCamera;
class VESK_PlayerController;

enum class RotationAxis { X = 0, Y = 1, Z = 2 };

template <> struct EnumNames<RotationAxis> {
    static constexpr std::pair<RotationAxis, const char*> values[] = {
        {RotationAxis::X, "X"}, {RotationAxis::Y, "Y"}, {RotationAxis::Z, "Z"}};
};

class VESK_AimController final : public Behaviour {
    IP_COMPONENT(VESK_AimController)
public:
    bool Active = false;
    bool RotateTorso = false;
    Handle<VESK_PlayerCamera> PCamera;
    Handle<Transform> Character;
    Handle<Transform> MiddleSpine;
    Handle<Transform> RightHand;
    Handle<Transform> AimTarget;
    float SpineRotationAdjust = 8.5f;
    RotationAxis Spine1RotationAxis = RotationAxis::Z;
    Quat RightHandRotationAdjust{1, 0, 0, 0};

    // The spine's share of the pitch: pitch / adjust, rounded to hundredths (halves to even).
    static float SpineRotationFor(float aimY, float adjust);

    void onCreate() override;
    void onAfterFrame() override;

private:
    float AimY = 0;
    float Spine1Rotation = 0;
    Handle<VESK_PlayerController> pController;
    float x = 0;
    float xSpeed = 13;
    float xMinLimit = -1.2f;
    float xMaxLimit = 1.2f;
};

} // namespace ip
