// RenderBackend: what the render service hands a drawing backend once a frame, after visibility.
// Each pass is one enabled camera (lowest depth first) with what it sees: opaque drawables in
// creation order, then blended ones from far to near. The pointers hold for the call only.
// A pass's revision changes whenever its camera or either list differs from the last frame's
// pass at the same place, so a backend may keep what it made of a pass while the revision holds.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

namespace ip {

class Camera;
class Drawable;
class Light;
class RenderSettings;

struct CameraPass {
    Camera* camera = nullptr;
    Mat4 view{1.0f};
    Mat4 projection{1.0f};
    Rect pixelRect;
    std::vector<Drawable*> opaque;
    std::vector<Drawable*> transparent;
    std::uint64_t revision = 0;
};

struct RenderFrame {
    std::vector<CameraPass> passes;
    std::vector<Light*> lights;         // active and enabled, creation order
    RenderSettings* settings = nullptr; // the sky and ambient light, if the scene has them
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual void drawFrame(const RenderFrame& frame) = 0;
};

} // namespace ip
