// GlRenderBackend: draws each frame of the render service into the current GL framebuffer (the
// window's). Every camera pass gets its own viewport, cleared to the sky, then the opaque drawables,
// then the particles (always blended), then the transparent ones in the order the pass gives.
//
// Lighting: ambient plus Lambert diffuse from the frame's lights. A scene with no light at all is
// drawn at the materials' full colour, so a level without lights still reads; once one light is
// on, surfaces facing away from every light fall to the ambient colour.
//
// Mesh renderers are drawn in the batches DrawBatches makes: one instanced draw per batch, each
// renderer's matrix and colour coming from a buffer of instances filled once per pass.
//
// Meshes go to the GPU once per mesh revision, so renderers sharing a primitive share its buffers
// and a mesh edited at run time is uploaded again; buffers are dropped once no live renderer uses
// them. GL objects are made on the first frame and deleted in the destructor: the context must be
// current then (destroy the backend before the window).
#pragma once

#include "engine/core/Handle.h"
#include "engine/math/Math.h"
#include "engine/render/DrawBatches.h"
#include "engine/render/RenderBackend.h"
#include "engine/render/gl/GlCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ip {

class LineRenderer;
class MeshRenderer;
class Particles;
struct Material;

class GlRenderBackend final : public RenderBackend {
public:
    // Behind every camera when the scene has no render settings.
    static constexpr Color kDefaultSky{0.16f, 0.18f, 0.22f, 1};
    // Without render settings the ambient light is this grey.
    static constexpr Color kDefaultAmbient{0.2f, 0.2f, 0.2f, 1};
    // Lights one surface takes into account. With more in the frame, every surface takes the
    // directional lights first (in creation order), then the point lights nearest to it.
    static constexpr int kMaxLights = FrameLights::kMaxLights;

    // Loads textures from `contentDir` through a cache of its own.
    explicit GlRenderBackend(std::string contentDir);
    // Shares a texture cache, e.g. with the canvas drawer.
    explicit GlRenderBackend(std::shared_ptr<gl::TextureCache> textures);
    ~GlRenderBackend() override;
    GlRenderBackend(const GlRenderBackend&) = delete;
    GlRenderBackend& operator=(const GlRenderBackend&) = delete;

    void drawFrame(const RenderFrame& frame) override;

    gl::TextureCache& textures() { return *textures_; }
    // Meshes held on the GPU now.
    int cachedMeshCount() const { return static_cast<int>(meshes_.size()); }

private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        int users = 0;
    };
    struct MeshUser {
        Handle<Drawable> drawable;
        std::uint64_t revision = 0;
    };
    // An instance as the lit shader reads it: model matrix, normal matrix, colour.
    static constexpr int kInstanceFloats = 16 + 9 + 4;
    static constexpr GLuint kModelAttribute = 3, kNormalAttribute = 7, kColorAttribute = 10;
    struct StreamVertex {
        Vec3 position;
        Vec2 uv;
        float alpha;
    };
    struct PassState {
        Mat4 viewProjection{1.0f};
        Vec3 eye{0};
        Vec3 right{1, 0, 0};
        Vec3 up{0, 1, 0};
    };

    bool ensureGl();
    void releaseGl();

    void drawSky(const Material& sky);
    void drawMeshes(const DrawStep& step, const PassState& pass);
    void drawLine(LineRenderer& l, const PassState& pass);
    void drawParticles(Particles& p, const PassState& pass);
    void drawStream(const std::vector<StreamVertex>& vertices, GLenum mode, const Material& m,
                    const Mat4& viewProjection, bool round);
    void setBlended(bool blended);
    struct LitProgram {
        GLuint id = 0;
        GLint viewProjection = -1, ambient = -1, lightVector = -1, lightColor = -1, lightRange = -1;
        int lightSet = -1; // the set it holds now
    };
    // The lit program for a textured or untextured material under `lights` lights, built on first use.
    LitProgram* litProgram(bool textured, int lights, std::string& error);
    void useLightSet(LitProgram& p, int set);
    void uploadInstances(const std::vector<MeshInstance>& instances);

    const GpuMesh* meshFor(const DrawStep& step);
    const GpuMesh* meshFor(MeshRenderer& r);
    void upload(GpuMesh& g, const Mesh& source);
    void release(std::uint64_t revision);
    void sweepMeshes();

    std::shared_ptr<gl::TextureCache> textures_;
    bool initialised_ = false;
    bool failed_ = false;

    LitProgram lit_[2][kMaxLights + 1]; // untextured, textured; by the number of lights
    Vec3 ambient_{0};                   // this frame's
    GLuint flatProgram_ = 0;
    GLuint streamVao_ = 0;
    GLuint streamVbo_ = 0;
    GLuint instanceVbo_ = 0;
    struct {
        GLint viewProjection, color, texture, round;
    } flat_{};

    std::unordered_map<std::uint64_t, GpuMesh> meshes_; // by mesh revision
    std::unordered_map<std::uint64_t, MeshUser> users_; // by renderer identity
    FrameLights lights_;                                // this frame's
    DrawBatches batches_;                               // the pass being drawn
    std::vector<float> instanceData_;
    std::vector<StreamVertex> scratch_;
};

} // namespace ip
