/*
 * Paints the frame's two lists through one painter: canvas items first, then immediate-mode draws.
 * present() switches the painter between screen pixels and a world canvas's camera transform as
 * the items change, and hands each item to drawItem(), which picks the drawing for its kind.
 * Partly filled images go on to drawFilled(), where radial fills become triangle fans built in the
 * unit square and then stretched to the rectangle. Text in world canvases is rasterised at a size
 * taken from its projected corners.
 */
#include "engine/ui/gl/GlUiBackend.h"

#include "engine/math/Math.h"
#include "engine/platform/Device.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace ip {

namespace {

constexpr float kPi = 3.14159265359f;

// Where a radial fill turns about, in 0..1 of the rectangle, and the direction it starts from
// (radians, counter-clockwise from +x); it then sweeps clockwise.
struct Sweep {
    // A point of the unit square, y up.
    Vec2 pivot;
    float start;
    // Angle covered when the fill amount is 1.
    float total;
};

// Out-of-range origins are clamped to the nearest table entry. Radial90 with origin 0 pivots at
// the bottom-left, starts up the left edge and sweeps clockwise to the bottom edge.
Sweep sweepOf(FillMethod method, int origin) {
    const float deg = kPi / 180;
    origin = std::clamp(origin, 0, 3);
    switch (method) {
    case FillMethod::Radial90: {
        // The four corners, each starting along the edge that leads clockwise into the rectangle.
        const Sweep corners[] = {{{0, 0}, 90 * deg, 90 * deg},
                                 {{0, 1}, 0, 90 * deg},
                                 {{1, 1}, 270 * deg, 90 * deg},
                                 {{1, 0}, 180 * deg, 90 * deg}};
        return corners[origin];
    }
    case FillMethod::Radial180: {
        // Pivots are the edge midpoints: origin 0 sits on the bottom edge, starts towards the
        // left, passes straight up and ends towards the right.
        const Sweep edges[] = {{{0.5f, 0}, 180 * deg, 180 * deg},
                               {{0, 0.5f}, 90 * deg, 180 * deg},
                               {{0.5f, 1}, 0, 180 * deg},
                               {{1, 0.5f}, 270 * deg, 180 * deg}};
        return edges[origin];
    }
    default: {
        // A full turn about the centre; origins 0 to 3 start towards the bottom, left, top and
        // right.
        const Sweep centre[] = {{{0.5f, 0.5f}, 270 * deg, 360 * deg},
                                {{0.5f, 0.5f}, 180 * deg, 360 * deg},
                                {{0.5f, 0.5f}, 90 * deg, 360 * deg},
                                {{0.5f, 0.5f}, 0, 360 * deg}};
        return centre[origin];
    }
    }
}

// Where a ray from p (inside the unit square or on its edge) leaves the square.
Vec2 exitPoint(Vec2 p, float angle) {
    // Takes the nearer of the vertical and horizontal sides ahead. From the centre at 45 degrees
    // both are about 0.707 away, which gives the corner (1, 1).
    Vec2 d{std::cos(angle), std::sin(angle)};
    // A component this small counts as parallel to its sides. The cosine of 90 degrees comes out
    // tiny rather than zero; from pivot (0, 0) it could give distance 0 and collapse the point
    // onto the pivot.
    constexpr float eps = 1e-6f, far = 1e9f;
    float tx = d.x > eps ? (1 - p.x) / d.x : d.x < -eps ? -p.x / d.x : far;
    float ty = d.y > eps ? (1 - p.y) / d.y : d.y < -eps ? -p.y / d.y : far;
    return p + d * std::min(tx, ty);
}

// The filled part of the unit square as a fan around the pivot.
std::vector<Vec2> radialFan(const Sweep& s, float amount) {
    // Corners inside the sweep become fan points, so the outline follows the square instead of
    // cutting across it. A centre fan starting at the top with amount 0.25 gives the centre, (0.5,
    // 1), (1, 1) and (1, 0.5).
    const float sweep = s.total * amount;
    std::vector<float> offsets{0};
    for (Vec2 corner : {Vec2{0, 0}, Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}}) {
        Vec2 d = corner - s.pivot;
        // A corner that is the pivot itself has no direction to measure.
        if (glm::length(d) < 1e-6f) continue;
        // Clockwise angle from the start to this corner, brought into 0 to 2 pi.
        float offset = std::fmod(s.start - std::atan2(d.y, d.x), 2 * kPi);
        if (offset < 0) offset += 2 * kPi;
        // Corners at either end of the sweep are left out, since the end points already cover
        // them.
        if (offset > 1e-5f && offset < sweep - 1e-5f) offsets.push_back(offset);
    }
    offsets.push_back(sweep);
    // The corners were visited in a fixed order, which need not be the sweep's; the fan needs
    // rising offsets.
    std::sort(offsets.begin(), offsets.end());
    std::vector<Vec2> fan{s.pivot};
    for (float offset : offsets)
        fan.push_back(exitPoint(s.pivot, s.start - offset));
    return fan;
}

} // namespace

// Pixels covered by one canvas unit, for choosing the glyph atlas. Screen items and items without
// projected corners use 1. The font size must be above zero, which drawItem() checks before
// calling.
float GlUiBackend::pixelsPerUnit(const UiDrawItem& item) {
    if (item.mode != CanvasMode::World || !item.screenCorners) return 1;
    const auto& c = *item.screenCorners; // bottom-left, top-left, top-right, bottom-right
    const Rect& r = item.rect;
    if (!(std::fabs(r.width) > 0) || !(std::fabs(r.height) > 0)) return 1;
    // Perspective makes opposite edges differ in length, so the longer one counts and text is
    // rasterised for its nearest side.
    const float across = std::max(glm::length(c[2] - c[1]), glm::length(c[3] - c[0])) / std::fabs(r.width);
    const float up = std::max(glm::length(c[1] - c[0]), glm::length(c[2] - c[3])) / std::fabs(r.height);
    const float perUnit = std::max(across, up);
    if (!(perUnit > 0) || !std::isfinite(perUnit)) return 1;
    // Every on-screen size would bake an atlas of its own as the camera moves: sizes are kept to
    // whole pixels, to steps of 8 above 24, and to at most 64 (bigger text is sharp enough scaled).
    float raster = std::max(1.0f, std::round(float(item.fontSize) * perUnit));
    // Font size 10 at 2.9 pixels per unit gives 29, which steps to 32, so the result is 3.2 and
    // layout asks for the 32 atlas.
    if (raster > 24) raster = std::min(64.0f, std::round(raster / 8) * 8);
    return raster / float(item.fontSize);
}

// Makes a texture cache of its own from the content directory; the other constructor takes one
// that may be shared.
GlUiBackend::GlUiBackend(World& world, std::string contentDir, std::string fontFile)
    : GlUiBackend(world, std::make_shared<gl::TextureCache>(std::move(contentDir)), std::move(fontFile)) {}

GlUiBackend::GlUiBackend(World& world, std::shared_ptr<gl::TextureCache> textures, std::string fontFile)
    : world_(world), font_(std::move(fontFile)), textures_(std::move(textures)) {}

GlUiBackend::~GlUiBackend() = default;

std::optional<IVec2> GlUiBackend::textureSize(const TextureRef& texture) const {
    if (texture.empty()) return std::nullopt;
    const gl::GlTexture& t = textures_->get(texture);
    // The cache's white is no picture, so a reference that resolves to it reports no size.
    if (&t == &textures_->white()) return std::nullopt;
    return t.size;
}

// Darkens by control state and leaves None and Normal alone. Pressed turns (1, 0.5, 0) into (0.7,
// 0.35, 0); Disabled also halves the alpha.
Color GlUiBackend::tinted(Color c, UiControlState state) {
    float shade = 1, fade = 1;
    switch (state) {
    case UiControlState::Highlighted:
        shade = 0.88f;
        break;
    case UiControlState::Pressed:
        shade = 0.7f;
        break;
    case UiControlState::Disabled:
        shade = 0.5f;
        fade = 0.5f;
        break;
    default:
        break;
    }
    return {c.r * shade, c.g * shade, c.b * shade, c.a * fade};
}

void GlUiBackend::present(const std::vector<UiDrawItem>& canvases, const std::vector<GuiDraw>& gui) {
    const IVec2 screen = world_.device().screenSize();
    // A window without area gets no painter pass at all.
    if (screen.x <= 0 || screen.y <= 0) return;
    painter_.begin(screen);
    // The canvas whose transform the painter holds, or null while it draws in screen pixels.
    // Consecutive items of one canvas share a single setup.
    const Canvas* worldCanvas = nullptr;
    for (const UiDrawItem& item : canvases) {
        if (item.mode == CanvasMode::World) {
            const Canvas* canvas = item.canvas.get();
            // The handle no longer leads to a canvas, so the item has no plane to be drawn in.
            if (!canvas) continue;
            if (canvas != worldCanvas) {
                const Camera* camera = canvas->viewCamera();
                // worldCanvas is left as it was, so later items of this canvas come back to this
                // test and are skipped too.
                if (!camera || !camera->hasViewVolume()) continue;
                // Items keep their canvas-plane rectangles; the whole panel goes through one transform.
                painter_.setTransform(camera->projectionMatrix() * camera->viewMatrix() *
                                          CanvasView::of(canvas).toWorld,
                                      camera->pixelRect());
                painter_.setDepthTest(true);
                worldCanvas = canvas;
            }
        } else if (worldCanvas) {
            // Back to screen pixels before a screen item that follows a world canvas.
            painter_.resetTransform();
            painter_.setDepthTest(false);
            worldCanvas = nullptr;
        }
        drawItem(item);
    }
    // The list may end on a world canvas; without this reset the immediate-mode draws would pass
    // through its transform and depth test.
    if (worldCanvas) {
        painter_.resetTransform();
        painter_.setDepthTest(false);
    }
    for (const GuiDraw& d : gui) {
        // Blending is set for each draw, as neighbouring draws may differ.
        painter_.setBlend(d.alphaBlend);
        painter_.texturedRect(painter_.fromTop(d.drawRect), textureId(d.texture), d.uv, d.color);
    }
    painter_.end();
}

GLuint GlUiBackend::textureId(const TextureRef& texture) const {
    // 0 is the painter's own white, which solid shapes share with the text around them.
    const GLuint id = textures_->get(texture).id;
    return id == textures_->white().id ? 0 : id;
}

void GlUiBackend::drawItem(const UiDrawItem& item) {
    const Color color = tinted(item.color, item.control);
    const Rect& r = item.rect;
    switch (item.kind) {
    case UiDrawKind::Image: {
        GLuint texture = textureId(item.texture);
        // A full fill takes the plain quad path, so drawFilled() handles amounts below 1.
        if (item.filled && item.fillAmount < 1)
            drawFilled(item, texture, color);
        else
            painter_.texturedRect(r, texture, {0, 0, 1, 1}, color);
        break;
    }
    case UiDrawKind::RawImage:
        painter_.texturedRect(r, textureId(item.texture), {0, 0, 1, 1}, color);
        break;
    case UiDrawKind::Text:
        if (item.fontSize > 0)
            painter_.text(font_, item.text, r, float(item.fontSize), item.alignment, color, true,
                          pixelsPerUnit(item));
        break;
    case UiDrawKind::Slider: {
        // Sliders use fixed colours and take just the alpha from the item. The bar goes over the
        // track: a width of 200 at 0.25 gives a bar 50 wide.
        const float a = item.color.a;
        painter_.rect(r, {0.2f, 0.2f, 0.23f, a});
        painter_.rect({r.x, r.y, r.width * item.fillAmount, r.height}, {0.35f, 0.62f, 0.95f, a});
        break;
    }
    case UiDrawKind::Toggle:
        drawToggle(item, color);
        break;
    }
}

void GlUiBackend::drawFilled(const UiDrawItem& item, GLuint texture, Color color) {
    const Rect& r = item.rect;
    const float a = item.fillAmount;
    // Zero, negative and NaN amounts draw nothing.
    if (!(a > 0)) return;
    switch (item.fillMethod) {
    case FillMethod::Horizontal:
        // Rectangle and uv are cut alike, so the picture is uncovered rather than squeezed. From
        // the right, with x 10, width 200 and amount 0.25, the quad starts at 160, is 50 wide and
        // samples u from 0.75 to 1.
        if (item.fillOrigin == 0)
            painter_.texturedRect({r.x, r.y, r.width * a, r.height}, texture, {0, 0, a, 1}, color);
        else
            painter_.texturedRect({r.x + r.width * (1 - a), r.y, r.width * a, r.height}, texture,
                                  {1 - a, 0, a, 1}, color);
        return;
    case FillMethod::Vertical:
        // Texture rows run from the top, so the bottom of the picture is the end of v.
        if (item.fillOrigin == 0)
            painter_.texturedRect({r.x, r.y, r.width, r.height * a}, texture, {0, 1 - a, 1, a}, color);
        else
            painter_.texturedRect({r.x, r.y + r.height * (1 - a), r.width, r.height * a}, texture,
                                  {0, 0, 1, a}, color);
        return;
    default:
        break;
    }
    // The fan is built with y up, while v runs from the top, hence 1 - u.y in the uvs.
    std::vector<Vec2> unit = radialFan(sweepOf(item.fillMethod, item.fillOrigin), a);
    std::vector<Vec2> points, uvs;
    for (Vec2 u : unit) {
        points.push_back({r.x + u.x * r.width, r.y + u.y * r.height});
        uvs.push_back({u.x, 1 - u.y});
    }
    painter_.texturedFan(points, uvs, texture, color);
}

void GlUiBackend::drawToggle(const UiDrawItem& item, Color color) {
    // A box in the element's left square, with a check in it when on.
    const Rect& r = item.rect;
    // The box takes 80% of the shorter side: a 100 by 20 element gets a box of 16, set in by 2
    // from the left and bottom.
    const float side = std::min(std::fabs(r.width), std::fabs(r.height)) * 0.8f;
    if (!(side > 0)) return;
    const float x = r.x + (std::fabs(r.height) - side) * 0.5f, y = r.y + (r.height - side) * 0.5f;
    // At least one unit thick, so small boxes keep a visible frame.
    const float stroke = std::max(1.0f, side * 0.1f);
    const Color frame{0.25f * color.r, 0.25f * color.g, 0.25f * color.b, color.a};
    painter_.rect({x, y, side, stroke}, frame);
    painter_.rect({x, y + side - stroke, side, stroke}, frame);
    painter_.rect({x, y, stroke, side}, frame);
    painter_.rect({x + side - stroke, y, stroke, side}, frame);
    if (!item.isOn) return;
    const Color check{0.1f * color.r, 0.1f * color.g, 0.1f * color.b, color.a};
    // With y up, the check falls from a to its low point b, then rises to c on the right; both
    // strokes share b so that they join.
    const Vec2 a{x + side * 0.22f, y + side * 0.52f}, b{x + side * 0.42f, y + side * 0.28f},
        c{x + side * 0.8f, y + side * 0.75f};
    painter_.line(a, b, stroke * 1.6f, check);
    painter_.line(b, c, stroke * 1.6f, check);
}

} // namespace ip
