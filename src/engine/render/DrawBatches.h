// DrawBatches: a camera pass put in the order a drawing backend can show it with few draw calls.
// Mesh renderers that share a mesh (by revision), a texture, a set of lights and the winding of
// their matrix form one batch, drawn at once with each renderer's own matrix and colour; opaque
// batches are sorted so that the lights, then the texture, then the mesh change as rarely as they
// can (the depth test makes their order free), and within a batch the nearest come first, so that
// the depth test spares the shading of what they hide. A round primitive small on screen is drawn
// as a coarser cut of itself (Mesh::detailFor), its outline within half a pixel of the full one; the
// cut is part of the batch's key. Blended drawables keep the pass's far-to-near
// order: only neighbours in that order that share everything are drawn together, so what is seen
// through what stays the same.
//
// Lights: a point light is left out for a surface wholly beyond its range (its light would add
// exactly nothing there, and each light left out is work spared on every pixel of the surface).
// Every surface takes at most kMaxLights of the rest: all of them while there are that few;
// otherwise the directional lights first (in creation order), then the point lights nearest to
// the renderer's origin. Renderers whose choice is the same share a light set.
//
// No GL here: the GL backend uploads what this gives; tests check it headless.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/RenderBackend.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ip {

class Drawable;
class Mesh;
class MeshRenderer;
class Particles;

// The frame's lights as a shader takes them, and the choice of them per surface.
class FrameLights {
public:
    static constexpr int kMaxLights = 8;

    // One light: xyz towards the light (w = 0) or its position (w = 1); colour times intensity.
    struct Data {
        Vec4 vector{0};
        Vec3 color{0};
        float range = 0;
    };

    void reset(const std::vector<Light*>& lights);
    const std::vector<Data>& lights() const { return lights_; }
    // The light set (an index into sets()) a surface with its origin at `position` and within
    // `radius` of `centre` takes.
    int setFor(Vec3 position, Vec3 centre, float radius);
    // Each set lists indices into lights(), at most kMaxLights of them.
    const std::vector<std::vector<int>>& sets() const { return sets_; }

private:
    int setOf(const std::vector<int>& chosen);

    std::vector<Data> lights_;
    std::vector<int> directional_, point_;
    std::vector<std::vector<int>> sets_;
    std::map<std::vector<int>, int> setIndex_;
    std::vector<int> chosen_, nearest_;
};

// What one renderer of a batch brings: where it stands and its colour.
struct MeshInstance {
    Mat4 model{1.0f};
    glm::mat3 normal{1.0f}; // for the normals: the inverse transpose of the model's linear part
    Color color = Color::white();
};

// One step of a pass, in drawing order. A mesh batch names its instances; anything else (lines,
// particles) is one drawable drawn on its own.
struct DrawStep {
    Drawable* drawable = nullptr;   // a mesh batch's first renderer: its mesh and texture stand for all
    MeshRenderer* mesh = nullptr;   // set for a mesh batch
    const Mesh* shape = nullptr;    // what a mesh batch draws: the renderers' mesh or a coarser cut of it
    Particles* particles = nullptr; // set for an emitter
    int firstInstance = 0, instanceCount = 0;
    int lightSet = 0;
    bool mirrored = false; // the matrix mirrors, so the winding turns over
    bool blended = false;
};

class DrawBatches {
public:
    // Puts `pass` in drawing order: the opaque mesh batches, the other opaque drawables (lines) in
    // the pass's order, every emitter among the opaque ones (they always blend, and come after
    // every opaque surface so those hide them by depth), then the blended drawables far to near.
    void build(const CameraPass& pass, FrameLights& lights);

    const std::vector<DrawStep>& steps() const { return steps_; }
    const std::vector<MeshInstance>& instances() const { return instances_; }

private:
    struct Pending {
        MeshRenderer* renderer;
        const Mesh* shape;
        int lightSet;
        bool mirrored;
        float distance; // squared, from the camera to the renderer's origin
    };
    void addMeshes(std::vector<Pending>::const_iterator begin, std::vector<Pending>::const_iterator end,
                   bool blended);
    // What a pass needs to tell how near a renderer is and how large it shows.
    struct Sight {
        Vec3 eye{0};
        Vec4 depthRow{0};        // the view matrix's z row: depth in front of the camera
        float pixelsPerUnit = 0; // on screen, for a length across the view at depth 1
    };
    Pending pendingFor(MeshRenderer& r, FrameLights& lights, const Sight& sight) const;

    std::vector<DrawStep> steps_;
    std::vector<MeshInstance> instances_;
    std::vector<Pending> pending_;
};

} // namespace ip
