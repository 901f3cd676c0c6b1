// Painter2D: batched flat drawing over the current framebuffer, in pixels of the target with y from
// the BOTTOM like the rest of the engine (fromTop() turns a y-from-top rectangle round). Everything
// between begin() and end() is gathered and drawn in call order; a change of texture, blending,
// depth test or transform sends what was gathered so far. Solid shapes are no change of texture
// while the texture bound has a plain white spot (a font atlas has one): they are drawn from it,
// so panels, bars and their labels go out in one draw. Texture coordinates are 0..1 of the
// picture with v from its TOP row, as textures are uploaded.
//
// begin() puts blending on and the depth test off and notes the GL state it changes; end() draws the
// rest and puts that state back, so a 3D drawer using the same context is not disturbed.
//
// Needs a current GL context for its whole life. When its shader cannot be built it says so once in
// the log and draws nothing.
#pragma once

#include "engine/math/Math.h"
#include "engine/ui/Graphics.h"

#include <epoxy/gl.h>

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace ip {

class Font;

class Painter2D {
public:
    Painter2D();
    ~Painter2D();
    Painter2D(const Painter2D&) = delete;
    Painter2D& operator=(const Painter2D&) = delete;

    bool ok() const { return program_ != 0; }

    void begin(IVec2 targetSize);
    void end();
    // Draws what has been gathered.
    void flush();
    IVec2 targetSize() const { return target_; }

    // A y-from-top rectangle of the target as the painter's y-from-bottom one.
    Rect fromTop(const Rect& fromTopRect) const {
        return {fromTopRect.x, float(target_.y) - fromTopRect.y - fromTopRect.height, fromTopRect.width,
                fromTopRect.height};
    }

    void rect(const Rect& r, Color color);
    // `texture` 0 is plain white, i.e. a solid rectangle.
    void texturedRect(const Rect& r, GLuint texture, const Rect& uv, Color color);
    // Corners in order round the quad (bottom-left, top-left, top-right, bottom-right for an upright
    // one); uvs likewise. For rotated items and anything not axis-aligned.
    void quad(const std::array<Vec2, 4>& corners, Color color);
    void texturedQuad(const std::array<Vec2, 4>& corners, const std::array<Vec2, 4>& uvs, GLuint texture,
                      Color color);
    // A filled polygon seen from points[0] (convex, or star-shaped around points[0]), the rest in order
    // round it.
    void fan(std::span<const Vec2> points, Color color);
    void texturedFan(std::span<const Vec2> points, std::span<const Vec2> uvs, GLuint texture, Color color);
    // `segments` 0 picks enough for the radius to look round.
    void disc(Vec2 centre, float radius, Color color, int segments = 0);
    void ring(Vec2 centre, float innerRadius, float outerRadius, Color color, int segments = 0);
    // A straight stroke of the given width.
    void line(Vec2 from, Vec2 to, float width, Color color);
    // Text laid out by the font inside `box` (see Font::layout).
    void text(Font& font, std::string_view text, const Rect& box, float size, TextAlignment alignment,
              Color color, bool wrap = true, float pixelsPerUnit = 1);

    // Draws later items through `toClip` (their coordinates to clip space) into `viewport` (target
    // pixels, y from the bottom) instead of the target's pixels: world panels seen by a camera.
    void setTransform(const Mat4& toClip, const Rect& viewport);
    void resetTransform();
    // With the depth test on, items are hidden behind what the depth buffer holds (they never
    // write to it).
    void setDepthTest(bool on);
    void setBlend(bool on);
    // `uv` in `texture` is plain white (the middle of a white block, so filtering keeps it white):
    // solid shapes can be drawn from there. Holds until end().
    void setSolidSpot(GLuint texture, Vec2 uv);

private:
    struct Vertex {
        float x, y, u, v, r, g, b, a;
    };
    // Binds `texture` for what follows, sending what was gathered if it must; returns where a solid
    // shape takes its colour from, when it is drawn from the spot of another texture.
    const Vec2* useTexture(GLuint texture);
    const Vec2* solidSpot(GLuint texture) const;
    void push(Vec2 p, Vec2 uv, Color c) { vertices_.push_back({p.x, p.y, uv.x, uv.y, c.r, c.g, c.b, c.a}); }
    void applyTransform();
    int segmentsFor(float radius, int segments) const;

    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    GLint toClipLocation_ = -1;
    IVec2 target_{0};
    std::vector<Vertex> vertices_;
    GLuint texture_ = 0;
    bool drawing_ = false, blend_ = true, depthTest_ = false;
    Mat4 toClip_{1.0f};
    Rect viewport_;
    std::vector<std::pair<GLuint, Vec2>> solidSpots_;

    struct Saved {
        GLint viewport[4]{}, program = 0, vao = 0, arrayBuffer = 0, texture = 0, activeTexture = 0;
        GLint blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
        GLboolean blend = 0, depthTest = 0, depthMask = 0, cull = 0, scissor = 0;
        GLint depthFunc = 0;
    } saved_;
};

} // namespace ip
