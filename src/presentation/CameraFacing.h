// Small pieces that sit around the game camera: the pointer crosshair, a world canvas bound to the
// main camera, glow planes turned toward the camera, and the pointer-steered ship with its engine
// flames.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/math/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class Camera;

// A crosshair picture centred on the pointer, which it hides.
class Crosshair1 : public Behaviour {
    IP_COMPONENT(Crosshair1)
public:
    TextureRef crosshairTexture;

    void onStart() override;
    // Gone with its level (or switched off), the crosshair gives the pointer back to the menus.
    void onDisable() override;
    void onGui() override;
};

// Binds the canvas on its object to the camera tagged "MainCamera".
class CameraDetect : public Behaviour {
    IP_COMPONENT(CameraDetect)
public:
    void onStart() override;
};

// Keeps the plane's forward axis pointing back at the camera and its first child's glow clear.
class GlowPlaneOrient : public Behaviour {
    IP_COMPONENT(GlowPlaneOrient)
public:
    Handle<Camera> m_Camera; // the scene's main camera when left empty

    void onStart() override;
    void onFrame() override;
};

// One engine flame's size, set by the ship as its throttle changes. Nothing reads it back yet.
class Scale : public Behaviour {
    IP_COMPONENT(Scale)
public:
    float scale = 1;
    bool firstUpdate = true;

    void UpdateScale();
};

// Throttle on the axis "Vertical", turn from the pointer's offset from the screen centre.
class FPSMouseFlight : public Behaviour {
    IP_COMPONENT(FPSMouseFlight)
public:
    float moveSpeed = 6;
    float rotationSpeedX = 2;
    float rotationSpeedY = 2;
    float maxSpeed = 60;
    Handle<Transform> shipModel;
    float actualSpeed = 0;
    std::vector<Handle<Scale>> engineScale;
    Vec3 moveDirection{0};
    float baseRotationX = 0;
    float baseRotationY = 0;
    float oldSpeed = 0;

    void onStart() override;
    void onPhysicsStep() override;
    void onDestroy() override;

private:
    void setFlames(float value, bool update);
};

} // namespace ip
