// VESK_PlayerCamera: the soldier's over-the-shoulder orbit camera. After every frame the look input
// turns it around a point on the soldier (`LookAt`); it sits closer to the shoulder while the soldier
// aims, shifts its aim point when looking far up or down, and keeps `AimTarget` ten units straight
// ahead of itself. The soldier controller turns the body toward this camera's heading. A wall
// between the soldier and the camera pulls the camera in front of it at once; it eases back out
// when the way is clear again.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Camera.h"
#include "engine/scene/Describe.h"

namespace ip {

class VESK_PlayerCamera final : public Behaviour {
    IP_COMPONENT(VESK_PlayerCamera)
public:
    bool IsAimed = false;
    bool IsAimedInCoverLeft = false;
    bool IsCrouched = false;
    bool CanControll = false;
    Handle<Transform> LookAt;
    Handle<Transform> MCamera;
    Handle<Camera> CameraObject;
    Handle<Transform> AimTarget;
    float targetHeight = 1.7f;
    float distance = 4;
    float maxDistance = 4;
    float minDistance = 1;
    float xSpeed = 250;
    float ySpeed = 120;
    int yMinLimit = -80;
    int yMaxLimit = 80;
    int yAimMinLimit = -36;
    int yAimMaxLimit = 58;
    Vec3 Pivot{-0.32f, 0.11f, 1.14f};
    Vec3 PivotCrouch{-0.32f, 0.1f, 1.14f};
    Vec3 AimPivot{-0.21f, 0.03f, 0.29f};
    Vec3 AimCrouchPivot{-0.27f, 0.16f, 0.3f};
    Vec3 AimInCoverLeftPivot{-0.21f, 0.03f, 0.29f};
    float AdjustAimUpAfter = -24;
    Vec3 AdjustAimUp{0, -0.05f, -0.11f};
    float AdjustAimDownAfter = 24;
    Vec3 AdjustAimDown{0, -0.08f, -0.33f};
    float rotationDampening = 20;
    // How fast the camera eases back out after a wall stopped being in the way.
    float zoomDampening = 5;
    float timer = 0;
    float bobbingSpeed = 0.18f;
    float bobbingAmount = 0.2f;
    float midpoint = 2;
    // The camera keeps this far in front of a wall it was pulled in by.
    float obstacleMargin = 0.2f;

    float AimY() const { return yAim; }
    float AimX() const { return xAim; }
    static float ClampAngle(float angle, float min, float max);

    void onStart() override;
    void onAfterFrame() override;

    // Orbit state.
    float x = 0;
    float y = 0;
    float currentDistance = 0;
    float desiredDistance = 0;
    float correctedDistance = 0;
    float yAim = 0;
    float xAim = 0;
    Vec3 diffPivot{0};
    Vec3 AdjustAimVector{0};
    // Share (0 … 1) of the way from the orbit point to the orbit position the camera now stands at.
    float obstacleFraction = 1;

private:
    Vec3 avoidObstacles(Vec3 orbitPoint, Vec3 position);
    void ThirdPersonCamera();
    void AdjustCameraAim();
};

} // namespace ip
