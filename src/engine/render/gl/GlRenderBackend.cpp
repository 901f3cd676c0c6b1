/*
 * Draws a RenderFrame with OpenGL. The first frame builds the programs and buffers; each frame
 * then clears the window, resets the lights and walks the camera passes, where batches_ turns a
 * pass into steps for the mesh, particle and line drawers. Meshes are drawn instanced from a
 * buffer filled once per pass, while sky, lines and particles are streamed through one flat
 * program. Uploaded meshes are kept by revision, counted by the renderers using them and swept
 * after the passes. Steps rely on the GL state set before them, so a drawer that changes culling
 * or winding puts it back.
 */
#include "engine/render/gl/GlRenderBackend.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Particles.h"
#include "engine/render/RenderSettings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace ip {

namespace {

// Texture rows are uploaded top row first, while mesh coordinates have v = 0 at the bottom.
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;
layout(location = 7) in mat3 aNormalMatrix;
layout(location = 10) in vec4 aColor;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
flat out vec4 vColor;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    vNormal = aNormalMatrix * aNormal;
    vUv = vec2(aUv.x, 1.0 - aUv.y);
    vColor = aColor;
    gl_Position = uViewProjection * world;
}
)";

// Built per number of lights (LIGHTS, so the loop has a fixed length and unrolls) and twice for
// each: with TEXTURED, and without for untextured materials, which then skip a filtered fetch of
// the white texture per fragment (the same colour, at a good part of the cost).
const char* kLitFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
flat in vec4 vColor;
uniform sampler2D uTexture;
uniform vec3 uAmbient;
uniform vec4 uLightVector[8];
uniform vec3 uLightColor[8];
uniform float uLightRange[8];
out vec4 fragColor;
void main() {
#ifdef TEXTURED
    vec4 base = vColor * texture(uTexture, vUv);
#else
    vec4 base = vColor;
#endif
    vec3 light = vec3(1.0);
    if (LIGHTS > 0) {
        float len = length(vNormal);
        vec3 n = len > 0.0 ? vNormal / len : vec3(0.0);
        light = uAmbient;
        for (int i = 0; i < LIGHTS; ++i) {
            vec3 l = uLightVector[i].xyz;
            float falloff = 1.0;
            if (uLightVector[i].w != 0.0) {
                vec3 d = l - vWorld;
                float dist = length(d);
                l = dist > 0.0 ? d / dist : vec3(0.0);
                float x = uLightRange[i] > 0.0 ? clamp(dist / uLightRange[i], 0.0, 1.0) : 1.0;
                falloff = (1.0 - x * x) * (1.0 - x * x);
            }
            light += uLightColor[i] * max(dot(n, l), 0.0) * falloff;
        }
    }
    fragColor = vec4(base.rgb * light, base.a);
}
)";

// There is no model matrix: lines and particles arrive in world space, and the sky in clip space
// with an identity matrix. Alpha comes per vertex, so one draw can hold particles of different
// ages.
const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in float aAlpha;
uniform mat4 uViewProjection;
out vec2 vUv;
out float vAlpha;
void main() {
    vUv = aUv;
    vAlpha = aAlpha;
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
in float vAlpha;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform int uRound;
out vec4 fragColor;
void main() {
    vec4 c = uColor * texture(uTexture, vec2(vUv.x, 1.0 - vUv.y));
    c.a *= vAlpha;
    if (uRound != 0) c.a *= 1.0 - smoothstep(0.6, 1.0, length(vUv * 2.0 - 1.0));
    fragColor = c;
}
)";

// Slot index in the upper 32 bits and generation in the lower ones: slot 2 with generation 5 gives
// 0x200000005. A later drawable in the same slot has its own key as long as its generation
// differs.
std::uint64_t identityOf(const Drawable& d) {
    return (std::uint64_t(d.slotIndex()) << 32) | d.generation();
}

// Writes to the program in use, so glUseProgram has to come first.
void setColor(GLint location, const Color& c) {
    glUniform4f(location, c.r, c.g, c.b, c.a);
}

} // namespace

// Makes no GL call; a context is first needed when ensureGl runs.
GlRenderBackend::GlRenderBackend(std::string contentDir)
    : textures_(std::make_shared<gl::TextureCache>(std::move(contentDir))) {}

GlRenderBackend::GlRenderBackend(std::shared_ptr<gl::TextureCache> textures)
    : textures_(std::move(textures)) {
    // A null pointer gets a cache with an empty content folder, so the drawers can follow
    // textures_ without a check.
    if (!textures_) textures_ = std::make_shared<gl::TextureCache>("");
}

// Deletes GL objects, so the context must still be current here.
GlRenderBackend::~GlRenderBackend() {
    releaseGl();
}

// Runs its setup once and remembers the outcome: after a failure, later frames return at once and
// nothing is logged again from here. drawMeshes sets failed_ too, which stops drawing from the
// next frame on.
bool GlRenderBackend::ensureGl() {
    if (initialised_) return !failed_;
    initialised_ = true;
    std::string error;
    flatProgram_ = gl::buildProgram(kFlatVertex, kFlatFragment, error);
    // The untextured variant for no lights is built at once and shows whether the lit source
    // compiles at all; the other variants wait until a step needs them.
    if (!flatProgram_ || !litProgram(false, 0, error)) {
        Log::error("renderer: " + error + "; the 3D scene is not drawn");
        failed_ = true;
        return false;
    }
    auto at = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    flat_ = {at(flatProgram_, "uViewProjection"), at(flatProgram_, "uColor"), at(flatProgram_, "uTexture"),
             at(flatProgram_, "uRound")};
    // Uniform values stay with their program, so the texture unit is set once and not per draw.
    glUseProgram(flatProgram_);
    glUniform1i(flat_.texture, 0);

    glGenVertexArrays(1, &streamVao_);
    glGenBuffers(1, &streamVbo_);
    glBindVertexArray(streamVao_);
    // Each glVertexAttribPointer call records the buffer bound at that moment in the vertex array,
    // so this binding must come first. drawStream can then refill the buffer without describing
    // its layout again.
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    constexpr auto stride = static_cast<GLsizei>(sizeof(StreamVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(StreamVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(StreamVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(StreamVertex, alpha)));
    glBindVertexArray(0);
    // No layout is recorded for this buffer here, because drawMeshes points the mesh's vertex
    // array at a different part of it for each batch.
    glGenBuffers(1, &instanceVbo_);
    return true;
}

// Handles go back to zero and the maps are emptied, so a second call deletes nothing. Textures are
// left alone: they belong to the cache, which others may share.
void GlRenderBackend::releaseGl() {
    for (auto& [revision, g] : meshes_) {
        glDeleteVertexArrays(1, &g.vao);
        glDeleteBuffers(1, &g.vbo);
        glDeleteBuffers(1, &g.ibo);
    }
    meshes_.clear();
    users_.clear();
    if (streamVao_) glDeleteVertexArrays(1, &streamVao_);
    if (streamVbo_) glDeleteBuffers(1, &streamVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    for (auto& byCount : lit_)
        for (LitProgram& p : byCount) {
            if (p.id) glDeleteProgram(p.id);
            p = {};
        }
    if (flatProgram_) glDeleteProgram(flatProgram_);
    streamVao_ = streamVbo_ = instanceVbo_ = flatProgram_ = 0;
}

void GlRenderBackend::drawFrame(const RenderFrame& frame) {
    if (!ensureGl()) return;

    // Whatever no camera covers stays black, as on a screen with no camera at all.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth and colour masks as well as the scissor box, so all of them are
    // opened before the whole window is cleared.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    lights_.reset(frame.lights);
    // The default ambient and sky serve only a frame without settings; with settings, their whole
    // sky material counts, colour and texture alike.
    Color ambient = frame.settings ? frame.settings->ambientColor : kDefaultAmbient;
    Material sky;
    sky.color = kDefaultSky;
    if (frame.settings) sky = frame.settings->skyMaterial;

    ambient_ = Vec3(ambient.r, ambient.g, ambient.b);
    // Ambient and lights may differ from the last frame, so the set number a program remembers no
    // longer tells what its uniforms hold. -1 matches no set and forces a new upload.
    for (auto& byCount : lit_)
        for (LitProgram& p : byCount)
            p.lightSet = -1;

    glEnable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    for (const CameraPass& pass : frame.passes) {
        const Rect& r = pass.pixelRect;
        // The edges are rounded and not the sizes, so neighbouring views meet without gap or
        // overlap: one that ends at 400.5 and one that starts there both get 401.
        auto x0 = static_cast<GLint>(std::lround(r.x)), y0 = static_cast<GLint>(std::lround(r.y));
        auto x1 = static_cast<GLint>(std::lround(r.x + r.width)),
             y1 = static_cast<GLint>(std::lround(r.y + r.height));
        if (x1 <= x0 || y1 <= y0) continue;
        glViewport(x0, y0, x1 - x0, y1 - y0);
        glScissor(x0, y0, x1 - x0, y1 - y0);
        // A blended step at the end of the previous pass leaves depth writes off, and glClear
        // would then keep the old depths.
        glDepthMask(GL_TRUE);
        glClearColor(sky.color.r, sky.color.g, sky.color.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Turns depth testing and culling off; the lines further down switch them on again for the
        // steps.
        if (!sky.texture.empty()) drawSky(sky);

        PassState state;
        state.viewProjection = pass.projection * pass.view;
        // The columns of the inverted view matrix are the camera's axes and place in the world: 0
        // is right, 1 is up, 3 is the eye. The axes are normalised so that a scale in the matrix
        // cannot change the size of particles.
        Mat4 camToWorld = glm::inverse(pass.view);
        state.eye = Vec3(camToWorld[3]);
        state.right = glm::normalize(Vec3(camToWorld[0]));
        state.up = glm::normalize(Vec3(camToWorld[1]));

        // The engine is left-handed with clip z growing away from the camera, and triangles wind
        // clockwise seen from the front: so the nearer fragment has the smaller depth and the
        // front faces are the clockwise ones on screen.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);

        // The batches must be built and their instances uploaded before the first step, since
        // steps name their instances only by position in that buffer.
        batches_.build(pass, lights_);
        uploadInstances(batches_.instances());
        setBlended(false);
        for (const DrawStep& step : batches_.steps()) {
            setBlended(step.blended);
            // The pointer that is set tells the kind of step. With neither mesh nor particles,
            // something is drawn only if the drawable is a LineRenderer.
            if (step.mesh)
                drawMeshes(step, state);
            else if (step.particles)
                drawParticles(*step.particles, state);
            else if (auto* l = dynamic_cast<LineRenderer*>(step.drawable))
                drawLine(*l, state);
        }
    }
    // Waits until the passes are done, when no drawer is still using a GpuMesh that this may
    // delete.
    sweepMeshes();

    // Leave the context as plain as the interface drawers expect it.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    setBlended(false);
    glBindVertexArray(0);
    glUseProgram(0);
}

// Blended surfaces are tested against depth but do not write it, so they cannot hide what is drawn
// after them. Alpha has its own factors to keep an opaque target opaque: 0.5 drawn over 1 gives
// 0.5 + 1 * 0.5 = 1.
void GlRenderBackend::setBlended(bool blended) {
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
}

// Returns the variant for this number of lights, building it on first use and keeping it in lit_.
// A failed build leaves the id at 0 and returns nullptr with `error` filled, so the next call
// tries again.
GlRenderBackend::LitProgram* GlRenderBackend::litProgram(bool textured, int lights, std::string& error) {
    LitProgram& p = lit_[textured ? 1 : 0][std::clamp(lights, 0, kMaxLights)];
    if (p.id) return &p;
    // GLSL wants #version before anything else, so kLitFragment carries none and the defines go in
    // between. Two lights with a texture give LIGHTS 2 and TEXTURED 1.
    const std::string fragment = "#version 330 core\n#define LIGHTS " + std::to_string(lights) + "\n" +
                                 (textured ? "#define TEXTURED 1\n" : "") + kLitFragment;
    p.id = gl::buildProgram(kLitVertex, fragment.c_str(), error);
    if (!p.id) return nullptr;
    // A uniform the variant does not use, such as uTexture without TEXTURED, gives location -1,
    // and GL ignores writes to that.
    auto at = [&](const char* name) { return glGetUniformLocation(p.id, name); };
    p.viewProjection = at("uViewProjection");
    p.ambient = at("uAmbient");
    p.lightVector = at("uLightVector");
    p.lightColor = at("uLightColor");
    p.lightRange = at("uLightRange");
    glUseProgram(p.id);
    glUniform1i(at("uTexture"), 0);
    return &p;
}

// Expects `p` to be the program in use. Uniforms survive a change of program, so steps that share
// a light set upload it once per program and frame.
void GlRenderBackend::useLightSet(LitProgram& p, int set) {
    if (set == p.lightSet) return;
    p.lightSet = set;
    glUniform3f(p.ambient, ambient_.x, ambient_.y, ambient_.z);
    // A set holds indices into lights_.lights(), not the lights themselves.
    const std::vector<int>& chosen = lights_.sets()[static_cast<std::size_t>(set)];
    Vec4 vectors[kMaxLights];
    Vec3 colors[kMaxLights];
    float ranges[kMaxLights];
    int n = std::min(static_cast<int>(chosen.size()), kMaxLights);
    for (int i = 0; i < n; ++i) {
        const FrameLights::Data& d =
            lights_.lights()[static_cast<std::size_t>(chosen[static_cast<std::size_t>(i)])];
        vectors[i] = d.vector;
        colors[i] = d.color;
        ranges[i] = d.range;
    }
    // An empty set goes with a program built for LIGHTS 0, which reads no light arrays; its
    // ambient colour was still sent above.
    if (n == 0) return;
    glUniform4fv(p.lightVector, n, &vectors[0].x);
    glUniform3fv(p.lightColor, n, &colors[0].x);
    glUniform1fv(p.lightRange, n, ranges);
}

// Packs 29 floats per instance: model matrix at 0 to 15, normal matrix at 16 to 24, colour at 25
// to 28. drawMeshes reads by these same offsets, so the two must change together.
void GlRenderBackend::uploadInstances(const std::vector<MeshInstance>& instances) {
    if (instances.empty()) return;
    instanceData_.clear();
    instanceData_.reserve(instances.size() * kInstanceFloats);
    for (const MeshInstance& m : instances) {
        instanceData_.insert(instanceData_.end(), &m.model[0][0], &m.model[0][0] + 16);
        instanceData_.insert(instanceData_.end(), &m.normal[0][0], &m.normal[0][0] + 9);
        instanceData_.insert(instanceData_.end(), {m.color.r, m.color.g, m.color.b, m.color.a});
    }
    // glBufferData gives the buffer a new store, so draws already issued for an earlier camera
    // keep their data.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(float)),
                 instanceData_.data(), GL_STREAM_DRAW);
}

void GlRenderBackend::drawSky(const Material& sky) {
    // The corners are in clip space and go with an identity matrix, so the quad fills the viewport
    // wherever the camera looks.
    const StreamVertex quad[] = {
        {{-1, -1, 0}, {0, 0}, 1}, {{1, -1, 0}, {1, 0}, 1}, {{-1, 1, 0}, {0, 1}, 1}, {{1, 1, 0}, {1, 1}, 1}};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    setBlended(false);
    // Blending is off, so alpha would go to the framebuffer as it stands; the sky colour's own
    // alpha is replaced by 1.
    Material opaqueSky = sky;
    opaqueSky.color.a = 1;
    drawStream({std::begin(quad), std::end(quad)}, GL_TRIANGLE_STRIP, opaqueSky, Mat4(1.0f), false);
}

// Draws one batch: a single mesh, material and light set for instanceCount instances that lie
// together in the instance buffer. A mesh without triangles gives no GpuMesh and draws nothing.
void GlRenderBackend::drawMeshes(const DrawStep& step, const PassState& pass) {
    const GpuMesh* g = meshFor(step);
    if (!g) return;
    const GLuint texture = textures_->get(step.mesh->material.texture).id;
    std::string error;
    const auto lights = static_cast<int>(lights_.sets()[static_cast<std::size_t>(step.lightSet)].size());
    // An empty or unreadable texture comes back as the white one, so comparing ids sends both
    // cases to the cheaper untextured variant.
    LitProgram* program = litProgram(texture != textures_->white().id, lights, error);
    if (!program) {
        // Every variant is the same source, so one that fails to build is a broken driver: say so once.
        Log::error("renderer: " + error + "; the 3D scene is not drawn");
        failed_ = true;
        return;
    }
    LitProgram& p = *program;
    glUseProgram(p.id);
    useLightSet(p, step.lightSet);
    // Set on each draw, since the program may last have served another camera.
    glUniformMatrix4fv(p.viewProjection, 1, GL_FALSE, &pass.viewProjection[0][0]);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A mirroring scale turns the winding over.
    if (step.mirrored) glFrontFace(GL_CCW);
    glBindVertexArray(g->vao);
    // The instance attributes read this batch's part of the pass's instance buffer.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // An instance takes 29 floats of 4 bytes, 116 in all, so a batch whose firstInstance is 3
    // starts reading at byte 348.
    constexpr GLsizei stride = kInstanceFloats * sizeof(float);
    const std::size_t base = std::size_t(step.firstInstance) * stride;
    auto at = [&](std::size_t floats) { return reinterpret_cast<void*>(base + floats * sizeof(float)); };
    // A matrix attribute takes one location per column, so the model matrix needs four pointers
    // and the normal matrix three.
    for (GLuint column = 0; column < 4; ++column)
        glVertexAttribPointer(kModelAttribute + column, 4, GL_FLOAT, GL_FALSE, stride, at(column * 4));
    for (GLuint column = 0; column < 3; ++column)
        glVertexAttribPointer(kNormalAttribute + column, 3, GL_FLOAT, GL_FALSE, stride, at(16 + column * 3));
    glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, stride, at(25));
    glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, step.instanceCount);
    gl::countDrawCall();
    if (step.mirrored) glFrontFace(GL_CW);
}

// Turns the line into a triangle strip with two vertices per point, one on each side. Points are
// brought into world space first, because the ribbon is turned towards the eye there.
void GlRenderBackend::drawLine(LineRenderer& l, const PassState& pass) {
    const std::vector<Vec3>& points = l.positions();
    if (points.size() < 2) return;
    std::vector<Vec3> world(points);
    if (!l.useWorldSpace) {
        const Mat4& model = l.worldMatrix();
        for (Vec3& p : world)
            p = Vec3(model * Vec4(p, 1.0f));
    }
    // Distance run so far at each point, so that width and texture follow length and not point
    // count. Points at x = 0, 1 and 4 give 0, 1 and 4, hence t = 0, 0.25 and 1; widths from 1 to 3
    // make the middle point 1.5 wide.
    std::vector<float> along(world.size(), 0.0f);
    for (std::size_t i = 1; i < world.size(); ++i)
        along[i] = along[i - 1] + glm::length(world[i] - world[i - 1]);
    float total = along.back();

    scratch_.clear();
    for (std::size_t i = 0; i < world.size(); ++i) {
        // Taken from the neighbour before to the neighbour after, which splits the angle at a
        // corner; an end point stands in for its missing neighbour.
        Vec3 tangent = world[std::min(i + 1, world.size() - 1)] - world[i > 0 ? i - 1 : 0];
        // Across the line and across the view, so the ribbon faces the camera.
        Vec3 side = glm::cross(tangent, pass.eye - world[i]);
        float len = glm::length(side);
        // The cross product vanishes where the line runs straight at the eye or the neighbours
        // coincide; the camera's right then gives a direction without dividing by zero.
        side = len > 1e-6f ? side / len : pass.right;
        // When all points coincide, total is 0 and t goes by index instead. There are at least two
        // points, so the divisor is not zero.
        float t = total > 0 ? along[i] / total : float(i) / float(world.size() - 1);
        float half = std::max(0.0f, l.startWidth + (l.endWidth - l.startWidth) * t) * 0.5f;
        scratch_.push_back({world[i] - side * half, {t, 0}, 1});
        scratch_.push_back({world[i] + side * half, {t, 1}, 1});
    }
    glDisable(GL_CULL_FACE);
    drawStream(scratch_, GL_TRIANGLE_STRIP, l.material, pass.viewProjection, false);
    // The mesh steps that follow count on culling being on.
    glEnable(GL_CULL_FACE);
}

// Builds one camera-facing square of two triangles per particle and draws them all in one call.
// Alpha falls evenly with age: age 1 of lifetime 4 gives 0.75, and a lifetime of zero or less
// means no fading.
void GlRenderBackend::drawParticles(Particles& p, const PassState& pass) {
    if (p.particles().empty()) return;
    // Half the size to each side of the centre; a negative size draws like its positive value.
    float half = std::abs(p.particleSize()) * 0.5f;
    Vec3 right = pass.right * half, up = pass.up * half;
    scratch_.clear();
    for (const Particle& q : p.particles()) {
        // Particles are emitted at world positions and move in the world.
        float alpha = p.lifetime > 0 ? std::clamp(1.0f - q.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
        StreamVertex a{q.position - right - up, {0, 0}, alpha}, b{q.position + right - up, {1, 0}, alpha},
            c{q.position + right + up, {1, 1}, alpha}, d{q.position - right + up, {0, 1}, alpha};
        scratch_.insert(scratch_.end(), {a, b, c, a, c, d});
    }
    glDisable(GL_CULL_FACE);
    // Without a texture a particle is a soft round spot rather than a hard square.
    drawStream(scratch_, GL_TRIANGLES, p.material, pass.viewProjection, p.material.texture.empty());
    glEnable(GL_CULL_FACE);
}

// The common path for sky, lines and particles. Depth, blending and culling are left as the caller
// set them, and the vertices must already be in the space that `viewProjection` starts from.
void GlRenderBackend::drawStream(const std::vector<StreamVertex>& vertices, GLenum mode, const Material& m,
                                 const Mat4& viewProjection, bool round) {
    glUseProgram(flatProgram_);
    glUniformMatrix4fv(flat_.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    setColor(flat_.color, m.color);
    glUniform1i(flat_.round, round ? 1 : 0);
    glBindTexture(GL_TEXTURE_2D, textures_->get(m.texture).id);
    glBindVertexArray(streamVao_);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo_);
    // The vertices are copied during the call, so the caller may refill scratch_ straight away.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(StreamVertex)),
                 vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
    gl::countDrawCall();
}

const GlRenderBackend::GpuMesh* GlRenderBackend::meshFor(const DrawStep& step) {
    // Without a shape of its own, or with the renderer's present mesh as shape, the step takes the
    // counted path below.
    if (!step.shape || step.shape->revision() == step.mesh->mesh.revision()) return meshFor(*step.mesh);
    // A coarser cut of a primitive lives as long as the program: uploaded once and kept (no
    // renderer counts as its user, so it is never released before the context goes).
    auto [it, fresh] = meshes_.try_emplace(step.shape->revision());
    if (fresh) {
        upload(it->second, *step.shape);
        it->second.users = 1;
    }
    return &it->second;
}

// Finds the uploaded copy of the renderer's present mesh and keeps the user counts right. If a
// renderer goes from revision 7 to 8, it gives up 7, which is deleted when nobody else uses it,
// then uploads 8 or joins its users.
const GlRenderBackend::GpuMesh* GlRenderBackend::meshFor(MeshRenderer& r) {
    if (r.mesh.triangles().empty()) return nullptr;
    // A revision names one state of one set of arrays: shared copies share it, every edit renews it.
    std::uint64_t revision = r.mesh.revision();
    // Looking up a new renderer creates an empty entry, recognised by a handle that was not set.
    MeshUser& user = users_[identityOf(r)];
    if (!user.drawable.wasSet() || user.revision != revision) {
        if (user.drawable.wasSet()) release(user.revision);
        user = {Handle<Drawable>(&r), revision};
        auto [it, fresh] = meshes_.try_emplace(revision);
        if (fresh) upload(it->second, r.mesh);
        ++it->second.users;
    }
    // The renderer's entry in users_ holds a count on this revision, so the mesh is still in the
    // map.
    return &meshes_.at(revision);
}

void GlRenderBackend::upload(GpuMesh& g, const Mesh& source) {
    // Works on a copy, since recalculating normals must not alter the caller's mesh.
    Mesh mesh = source;
    // A mesh built at run time may come without normals; light it as its faces lie.
    if (mesh.normals().size() != mesh.vertices().size()) mesh.recalculateNormals();
    const auto& v = mesh.vertices();
    const auto& n = mesh.normals();
    const auto& uv = mesh.uv();
    // Eight floats per vertex: position at 0, normal at 3, uv at 6, a stride of 32 bytes. Missing
    // normals or uvs are filled with zeros, so the layout holds for every mesh.
    std::vector<float> data;
    data.reserve(v.size() * 8);
    for (std::size_t i = 0; i < v.size(); ++i) {
        Vec3 normal = i < n.size() ? n[i] : Vec3(0);
        Vec2 coord = i < uv.size() ? uv[i] : Vec2(0);
        data.insert(data.end(), {v[i].x, v[i].y, v[i].z, normal.x, normal.y, normal.z, coord.x, coord.y});
    }
    const std::vector<int>& triangles = mesh.triangles();
    // The indices are uploaded byte for byte and drawn as GL_UNSIGNED_INT, which needs the two
    // sizes to be equal.
    static_assert(sizeof(int) == sizeof(GLuint));

    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    // The index buffer binding is stored in the vertex array, so it is made while g.vao is bound;
    // drawMeshes then binds only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(triangles.size() * sizeof(int)),
                 triangles.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = 8 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(6 * sizeof(float)));
    // The per-renderer attributes advance once per instance; each batch points them at its part.
    for (GLuint a = kModelAttribute; a <= kColorAttribute; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(triangles.size());
}

// Takes one user off the mesh and deletes its GL objects when none is left. A revision that is not
// in the map is ignored.
void GlRenderBackend::release(std::uint64_t revision) {
    auto it = meshes_.find(revision);
    if (it == meshes_.end() || --it->second.users > 0) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ibo);
    meshes_.erase(it);
}

// Gives up the meshes of renderers that have gone: their handles no longer find a drawable, and
// without this their counts would never drop.
void GlRenderBackend::sweepMeshes() {
    for (auto it = users_.begin(); it != users_.end();) {
        if (it->second.drawable) {
            ++it;
            continue;
        }
        // Release comes before the erase, which destroys the entry holding the revision.
        release(it->second.revision);
        it = users_.erase(it);
    }
}

} // namespace ip
