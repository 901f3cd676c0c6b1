// Camera: a view into the world. Left-handed like the rest of the engine: the camera looks down its
// own +z with +y up. Points handed to and from the camera use three spaces: world, viewport (0..1
// across this camera's rectangle, y from the bottom) and screen (pixels, y from the bottom); the z
// of a viewport or screen point is the depth along the view axis.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Frustum.h"
#include "engine/scene/Describe.h"

#include <vector>

namespace ip {

class World;

class Camera final : public Component {
    IP_COMPONENT(Camera)
public:
    float fieldOfView = 60;    // vertical, degrees
    float nearClip = 0.3f;     // level data: "near"
    float farClip = 1000;      // level data: "far"
    Rect viewport{0, 0, 1, 1}; // normalised, y from the bottom
    int depth = 0;             // draw order (lower first)
    // On a screen narrower than this width over height, the view widens upward and downward so the
    // sides seen at this shape stay in view (a phone held upright still sees the whole menu). 0: off.
    float fitAspect = 0;

    // Width over height of this camera's part of the screen.
    float aspect() const;
    // The vertical field of view in use: fieldOfView, widened by fitAspect on narrow screens.
    float verticalFieldOfView() const;
    // The viewport in screen pixels, y from the bottom.
    Rect pixelRect() const;
    // World to camera space, without the transform's scale.
    Mat4 viewMatrix() const;
    // Camera space to clip space; clip z runs -1 (near) to 1 (far).
    Mat4 projectionMatrix() const;

    // A camera sees nothing unless 0 < fieldOfView < 180, 0 < near < far and its viewport covers
    // some of the screen.
    bool hasViewVolume() const;
    Frustum frustum() const;

    // Rays start on the near plane and have unit direction.
    Ray viewportPointToRay(Vec3 viewportPoint) const;
    Ray screenPointToRay(Vec3 screenPoint) const;
    Vec3 worldToScreenPoint(Vec3 world) const;
    Vec3 worldToViewportPoint(Vec3 world) const;
    Vec3 screenToWorldPoint(Vec3 screenPoint) const;
    Vec3 viewportToWorldPoint(Vec3 viewportPoint) const;

    // The first enabled, active camera tagged "MainCamera", or nullptr.
    static Camera* main(World& w);
    // Active and enabled cameras, in creation order.
    static std::vector<Camera*> allEnabled(World& w);

protected:
    void onAttach() override;
    void onDetach() override;

private:
    // Camera-space point on the plane at `depth` through the given viewport point.
    Vec3 viewportToCamera(Vec3 viewportPoint) const;
};

} // namespace ip
