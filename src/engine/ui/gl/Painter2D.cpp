/*
 * Gathers flat shapes, pictures and text as coloured triangles and sends them to GL in as few
 * draws as it can. The shape calls end up in texturedQuad() or texturedFan(), which ask
 * useTexture() whether the batch can go on and then push vertices; flush() uploads and draws them.
 * The batch shares one texture, transform, blend mode and depth-test setting, so the setters flush
 * before they change any of these. Nothing is gathered outside begin() and end(), which also save
 * and restore the caller's GL state.
 */
#include "engine/ui/gl/Painter2D.h"

#include "engine/core/Log.h"
#include "engine/math/Math.h"
#include "engine/render/gl/GlCommon.h"
#include "engine/ui/gl/Font.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace ip {

namespace {

// Attribute locations 0, 1 and 2 must match the pointers set up in the constructor. Positions are
// flat (z 0), so any depth comes from toClip.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
uniform mat4 toClip;
out vec2 fragUv;
out vec4 fragColor;
void main() {
    fragUv = uv;
    fragColor = color;
    gl_Position = toClip * vec4(position, 0.0, 1.0);
}
)";

// One shader serves solid and textured shapes: where the texel sampled is white, the product is
// simply the vertex colour.
const char* kFragmentShader = R"(#version 330 core
in vec2 fragUv;
in vec4 fragColor;
uniform sampler2D picture;
out vec4 outColor;
void main() {
    outColor = texture(picture, fragUv) * fragColor;
}
)";

constexpr float kTau = 6.28318530718f;

} // namespace

// On a failed shader build program_ stays 0, so ok() is false, begin() never sets drawing_ and the
// draw calls do nothing.
Painter2D::Painter2D() {
    std::string error;
    program_ = gl::buildProgram(kVertexShader, kFragmentShader, error);
    if (!program_) {
        Log::error("interface drawing: " + error + "; the interface is not drawn");
        return;
    }
    toClipLocation_ = glGetUniformLocation(program_, "toClip");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    // The caller's bindings are noted here and put back below, because a painter may be created
    // while another drawer is using the context.
    GLint vao = 0, buffer = 0, texture = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    // The pointer call records the buffer bound at that moment, so vbo_ has to be bound first. The
    // vertex array keeps the layout, and begin() only needs to bind it again.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, r)));
    white_ = gl::uploadRgba(std::array<unsigned char, 4>{255, 255, 255, 255}.data(), 1, 1).id;
    glBindVertexArray(GLuint(vao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(buffer));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
}

Painter2D::~Painter2D() {
    if (white_) glDeleteTextures(1, &white_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

// Resets the batch and the cached settings even when drawing is impossible. Solid spots are
// dropped too, since they are keyed by texture name and must be registered again in each begin().
void Painter2D::begin(IVec2 targetSize) {
    target_ = targetSize;
    vertices_.clear();
    texture_ = white_;
    solidSpots_.clear();
    blend_ = true;
    depthTest_ = false;
    drawing_ = ok();
    if (!drawing_) return;

    Saved& s = saved_;
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    // The texture binding is read per unit, so the caller's active unit is noted first and the
    // binding of unit 0, the one used here, after the switch.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
    glGetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.cull = glIsEnabled(GL_CULL_FACE);
    s.scissor = glIsEnabled(GL_SCISSOR_TEST);

    glUseProgram(program_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glUniform1i(glGetUniformLocation(program_, "picture"), 0);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage adds up in the target: alpha 0.5 over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75, where GL_SRC_ALPHA as source factor would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // Set once here so that setDepthTest() only has to switch the test on or off; items at the
    // same depth as the scene still pass.
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    // Comes last because it sets a uniform, which goes to the program in use, and because it needs
    // drawing_ to be true.
    resetTransform();
}

void Painter2D::end() {
    if (!drawing_) return;
    // Must run before drawing_ is cleared, as flush() does nothing without it, and before the
    // state the batch relies on is replaced.
    flush();
    drawing_ = false;
    const Saved& s = saved_;
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glUseProgram(GLuint(s.program));
    glBindVertexArray(GLuint(s.vao));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(s.arrayBuffer));
    // Unit 0 is still active here, so its texture goes back before the caller's active unit does.
    glBindTexture(GL_TEXTURE_2D, GLuint(s.texture));
    glActiveTexture(GLenum(s.activeTexture));
    glBlendFuncSeparate(GLenum(s.blendSrcRgb), GLenum(s.blendDstRgb), GLenum(s.blendSrcAlpha),
                        GLenum(s.blendDstAlpha));
    glDepthFunc(GLenum(s.depthFunc));
    glDepthMask(s.depthMask);
    auto restore = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    restore(GL_BLEND, s.blend);
    restore(GL_DEPTH_TEST, s.depthTest);
    restore(GL_CULL_FACE, s.cull);
    restore(GL_SCISSOR_TEST, s.scissor);
}

// Relies on the program, vertex array and buffer bound by begin(). The texture is bound only here;
// useTexture() merely records which one the batch needs.
void Painter2D::flush() {
    if (!drawing_ || vertices_.empty()) return;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
    gl::countDrawCall();
    vertices_.clear();
}

// The pointer leads into solidSpots_, so it must be used before setSolidSpot() adds another entry.
const Vec2* Painter2D::solidSpot(GLuint texture) const {
    for (const auto& [t, uv] : solidSpots_)
        if (t == texture) return &uv;
    return nullptr;
}

void Painter2D::setSolidSpot(GLuint texture, Vec2 uv) {
    if (!texture || texture == white_) return;
    for (auto& [t, spot] : solidSpots_)
        if (t == texture) {
            spot = uv;
            return;
        }
    solidSpots_.emplace_back(texture, uv);
}

// Example with a font atlas that has a spot: a panel is gathered on white_, a label then moves the
// panel's vertices to the atlas spot, and a later bar gets the spot returned. All three leave in
// one draw.
const Vec2* Painter2D::useTexture(GLuint texture) {
    if (!texture) texture = white_;
    if (texture == texture_) return nullptr;
    // A solid shape after a textured one: texture_ stays as it is, and the caller must use the
    // returned spot for all its corners in place of its own coordinates.
    if (texture == white_) {
        if (const Vec2* spot = solidSpot(texture_)) return spot;
    } else if (texture_ == white_) {
        // Everything gathered so far is solid: it can come from the new texture's white spot.
        if (const Vec2* spot = solidSpot(texture)) {
            for (Vertex& v : vertices_) {
                v.u = spot->x;
                v.v = spot->y;
            }
            texture_ = texture;
            return nullptr;
        }
    }
    // Reached when no spot can bridge the two textures, so the old batch has to go out under its
    // own texture.
    flush();
    texture_ = texture;
    return nullptr;
}

void Painter2D::applyTransform() {
    if (!drawing_) return;
    glViewport(GLint(std::lround(viewport_.x)), GLint(std::lround(viewport_.y)),
               GLsizei(std::lround(viewport_.width)), GLsizei(std::lround(viewport_.height)));
    glUniformMatrix4fv(toClipLocation_, 1, GL_FALSE, glm::value_ptr(toClip_));
}

// What was gathered belongs to the old transform, so it is drawn first. Outside begin() and end()
// the values are only stored, and begin() replaces them.
void Painter2D::setTransform(const Mat4& toClip, const Rect& viewport) {
    flush();
    toClip_ = toClip;
    viewport_ = viewport;
    applyTransform();
}

void Painter2D::resetTransform() {
    // Maps target pixels to clip space: on an 800 x 600 target, (0, 0) becomes (-1, -1) and (400,
    // 300) becomes (0, 0).
    setTransform(glm::ortho(0.0f, float(target_.x), 0.0f, float(target_.y), -1.0f, 1.0f),
                 Rect{0, 0, float(target_.x), float(target_.y)});
}

void Painter2D::setDepthTest(bool on) {
    if (on == depthTest_) return;
    flush();
    depthTest_ = on;
    if (drawing_) on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
}

void Painter2D::setBlend(bool on) {
    if (on == blend_) return;
    flush();
    blend_ = on;
    if (drawing_) on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
}

void Painter2D::rect(const Rect& r, Color color) {
    texturedRect(r, 0, Rect{0, 0, 1, 1}, color);
}

// v runs down from the picture's top row while y runs up, so the upper edge y1 takes uv.y. With uv
// {0, 0, 1, 1} the bottom corners get v = 1.
void Painter2D::texturedRect(const Rect& r, GLuint texture, const Rect& uv, Color color) {
    const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    const float u0 = uv.x, u1 = uv.x + uv.width, vTop = uv.y, vBottom = uv.y + uv.height;
    texturedQuad({Vec2{x0, y0}, Vec2{x0, y1}, Vec2{x1, y1}, Vec2{x1, y0}},
                 {Vec2{u0, vBottom}, Vec2{u0, vTop}, Vec2{u1, vTop}, Vec2{u1, vBottom}}, texture, color);
}

void Painter2D::quad(const std::array<Vec2, 4>& corners, Color color) {
    texturedQuad(corners, {Vec2{0, 1}, Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}}, 0, color);
}

void Painter2D::texturedQuad(const std::array<Vec2, 4>& c, const std::array<Vec2, 4>& uv, GLuint texture,
                             Color color) {
    if (!drawing_) return;
    const Vec2* spot = useTexture(texture);
    // Two triangles that share the diagonal from corner 0 to corner 2, which is why the corners
    // must go round the quad in order.
    for (int i : {0, 1, 2, 0, 2, 3})
        push(c[std::size_t(i)], spot ? *spot : uv[std::size_t(i)], color);
}

void Painter2D::fan(std::span<const Vec2> points, Color color) {
    std::vector<Vec2> uvs(points.size(), Vec2{0.5f, 0.5f});
    texturedFan(points, uvs, 0, color);
}

// Gives points.size() - 2 triangles, all starting at points[0]: five points make three triangles,
// nine vertices. Fewer than three points, or too few uvs, draw nothing.
void Painter2D::texturedFan(std::span<const Vec2> points, std::span<const Vec2> uvs, GLuint texture,
                            Color color) {
    if (!drawing_ || points.size() < 3 || uvs.size() < points.size()) return;
    const Vec2* spot = useTexture(texture);
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        push(points[0], spot ? *spot : uvs[0], color);
        push(points[i], spot ? *spot : uvs[i], color);
        push(points[i + 1], spot ? *spot : uvs[i + 1], color);
    }
}

// Three quarters of a segment per unit of radius, held to 12..128: radius 40 gives 30, radius 10
// gives 8 and is raised to 12, radius 200 gives 150 and is cut to 128. Requests of 1 or 2 count as
// automatic.
int Painter2D::segmentsFor(float radius, int segments) const {
    if (segments > 2) return segments;
    return std::clamp(static_cast<int>(std::ceil(std::fabs(radius) * 0.75f)), 12, 128);
}

void Painter2D::disc(Vec2 centre, float radius, Color color, int segments) {
    // Written as a negated comparison so that a NaN radius is turned away as well.
    if (!(radius > 0)) return;
    int n = segmentsFor(radius, segments);
    std::vector<Vec2> points{centre};
    // Runs to n inclusive: the first rim point is repeated to close the circle, so 12 segments
    // make 14 points with the centre, and 12 triangles.
    for (int i = 0; i <= n; ++i) {
        float a = kTau * float(i) / float(n);
        points.push_back(centre + radius * Vec2{std::cos(a), std::sin(a)});
    }
    fan(points, color);
}

// Built from one quad per segment between the two circles. A negative inner radius counts as 0,
// and an outer radius not above the inner one draws nothing.
void Painter2D::ring(Vec2 centre, float innerRadius, float outerRadius, Color color, int segments) {
    innerRadius = std::max(innerRadius, 0.0f);
    if (!(outerRadius > innerRadius)) return;
    int n = segmentsFor(outerRadius, segments);
    for (int i = 0; i < n; ++i) {
        float a0 = kTau * float(i) / float(n), a1 = kTau * float(i + 1) / float(n);
        Vec2 d0{std::cos(a0), std::sin(a0)}, d1{std::cos(a1), std::sin(a1)};
        quad({centre + innerRadius * d0, centre + outerRadius * d0, centre + outerRadius * d1,
              centre + innerRadius * d1},
             color);
    }
}

// Widens the segment by half the width to each side: from (0, 0) to (10, 0) with width 4, side is
// (0, 2) and the corners lie at y -2 and 2. A zero length is refused before the division.
void Painter2D::line(Vec2 from, Vec2 to, float width, Color color) {
    Vec2 d = to - from;
    float length = glm::length(d);
    if (!(length > 0) || !(width > 0)) return;
    Vec2 side = Vec2{-d.y, d.x} / length * (width * 0.5f);
    quad({from - side, from + side, to + side, to - side}, color);
}

void Painter2D::text(Font& font, std::string_view text, const Rect& box, float size, TextAlignment alignment,
                     Color color, bool wrap, float pixelsPerUnit) {
    if (!drawing_) return;
    Font::Layout laid = font.layout(text, box, size, alignment, wrap, pixelsPerUnit);
    if (!laid.texture) return;
    // Registered before the first glyph, so that useTexture() can already move solid shapes
    // gathered earlier onto the font's texture.
    setSolidSpot(laid.texture, laid.solid);
    for (const Font::Glyph& g : laid.glyphs)
        texturedRect(g.rect, laid.texture, g.uv, color);
}

} // namespace ip
