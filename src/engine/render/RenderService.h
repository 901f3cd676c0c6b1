// RenderService: the world's drawable state. It keeps the cameras, drawables (mesh renderers, line
// renderers, particle emitters), lights and render settings of the world in creation order,
// advances particles with game time in the animation phase, works out in the visibility phase which
// drawables some enabled camera sees (and tells their objects when that changes), and hands each
// frame to a drawing backend; without a window that is the null backend.
//
// Visibility events go to every enabled behaviour on the drawable's object, also when the object
// has just been switched off (its last "became invisible" still arrives). Each drawable reports its
// own changes, so an object with two renderers hears one event per renderer that changed. A
// drawable that is destroyed reports nothing.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/World.h"
#include "engine/render/Frustum.h"
#include "engine/render/RenderBackend.h"

#include <memory>
#include <vector>

namespace ip {

class Camera;
class Drawable;
class Light;
class LineRenderer;
class MeshRenderer;
class Particles;
class RenderSettings;

class RenderService final : public WorldService {
public:
    explicit RenderService(World& world);
    ~RenderService() override;

    // Every one attached to an object of the world, live or not, in creation order.
    const std::vector<Camera*>& cameras() const { return cameras_; }
    const std::vector<Drawable*>& drawables() const { return drawables_; }
    const std::vector<MeshRenderer*>& meshRenderers() const { return meshRenderers_; }
    const std::vector<LineRenderer*>& lineRenderers() const { return lineRenderers_; }
    const std::vector<Particles*>& particles() const { return particles_; }
    const std::vector<Light*>& lights() const { return lights_; }
    const std::vector<RenderSettings*>& settings() const { return settings_; }

    // The backend the frames go to; the service starts with the null backend.
    void setBackend(std::unique_ptr<RenderBackend> backend);
    RenderBackend& backend() { return *backend_; }

    void animate(World& world, float gameStep) override;
    void visibility(World& world) override;
    void render(World& world) override;

    // Called by the components as they join and leave their objects.
    void add(Camera& c);
    void remove(Camera& c);
    void add(Drawable& d);
    void remove(Drawable& d);
    void add(Light& l);
    void remove(Light& l);
    void add(RenderSettings& s);
    void remove(RenderSettings& s);

private:
    struct View {
        Handle<Camera> camera;
        Frustum frustum;
        std::vector<Handle<Drawable>> seen;
    };

    World& world_;
    std::unique_ptr<RenderBackend> backend_;
    std::vector<Camera*> cameras_;
    std::vector<Drawable*> drawables_;
    std::vector<MeshRenderer*> meshRenderers_;
    std::vector<LineRenderer*> lineRenderers_;
    std::vector<Particles*> particles_;
    std::vector<Light*> lights_;
    std::vector<RenderSettings*> settings_;
    std::vector<View> views_; // this frame's cameras and what each sees
};

} // namespace ip
