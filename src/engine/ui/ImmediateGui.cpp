/*
 * Collects the textures drawn in a frame's repaint pass and hands them out sorted for painting.
 * Reading or setting the colour or depth, and drawing, first syncs with the world's frame number
 * and pass, so state set in one pass does not leak into the next. beginFrame empties the list
 * before the passes; sync does the same when the frame number has moved on without it.
 */
#include "engine/ui/ImmediateGui.h"

#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/ui/UiService.h"

#include <algorithm>
#include <cmath>

namespace ip {

ImmediateGui::ImmediateGui(World& world, const UiService& service) : world_(world), service_(service) {}

ImmediateGui& ImmediateGui::of(World& world) {
    return world.ensureService<UiService>().gui();
}

int ImmediateGui::screenWidth() const {
    return world_.device().screenSize().x;
}

int ImmediateGui::screenHeight() const {
    return world_.device().screenSize().y;
}

void ImmediateGui::beginFrame() {
    draws_.clear();
    frame_ = world_.time().frameCount();
    pass_ = -1;
    color_ = Color::white();
    depth_ = 0;
}

void ImmediateGui::sync() {
    if (frame_ != world_.time().frameCount()) {
        // Made in the middle of a frame, after the render phase that would have started it.
        draws_.clear();
        frame_ = world_.time().frameCount();
        pass_ = -1;
    }
    int pass = static_cast<int>(world_.guiPass());
    if (pass != pass_) {
        pass_ = pass;
        color_ = Color::white();
        depth_ = 0;
    }
}

Color ImmediateGui::color() {
    sync();
    return color_;
}

void ImmediateGui::setColor(Color c) {
    sync();
    color_ = c;
}

int ImmediateGui::depth() {
    sync();
    return depth_;
}

void ImmediateGui::setDepth(int d) {
    sync();
    depth_ = d;
}

void ImmediateGui::place(const Rect& rect, GuiFit mode, float imageAspect, Rect& drawRect, Rect& uv) {
    drawRect = rect;
    uv = {0, 0, 1, 1};
    float w = std::fabs(rect.width), h = std::fabs(rect.height);
    // The negated comparison catches a NaN aspect along with zero and negative ones. All of these
    // show the whole picture over the whole rectangle, and the divisions below never meet a zero.
    if (mode == GuiFit::Stretch || !(imageAspect > 0) || w <= 0 || h <= 0) return;
    float rectAspect = w / h;
    if (mode == GuiFit::Fit) {
        // A 2:1 picture in a 100 by 100 rectangle takes the full width and a height of 50,
        // starting 25 pixels down.
        if (imageAspect > rectAspect) {
            float fitH = rect.width / imageAspect;
            drawRect = {rect.x, rect.y + (rect.height - fitH) * 0.5f, rect.width, fitH};
        } else {
            float fitW = rect.height * imageAspect;
            drawRect = {rect.x + (rect.width - fitW) * 0.5f, rect.y, fitW, rect.height};
        }
        return;
    }
    // Scale and crop: the rectangle stays, the picture's overflow is cut evenly from both sides.
    if (imageAspect > rectAspect) {
        // The same 2:1 picture cropped to a square has a share of 0.5, so uv spans 0.25 to 0.75
        // across: its middle half shows.
        float share = rectAspect / imageAspect;
        uv = {(1 - share) * 0.5f, 0, share, 1};
    } else {
        float share = imageAspect / rectAspect;
        uv = {0, (1 - share) * 0.5f, 1, share};
    }
}

void ImmediateGui::drawTexture(Rect rect, const TextureRef& texture, GuiFit mode, bool alphaBlend,
                               float imageAspect) {
    sync();
    if (world_.guiPass() != GuiPass::Repaint) return;
    if (texture.empty() || rect.width == 0 || rect.height == 0) return;
    if (!(imageAspect > 0))
        if (auto size = service_.backend().textureSize(texture); size && size->x > 0 && size->y > 0)
            imageAspect = static_cast<float>(size->x) / static_cast<float>(size->y);
    GuiDraw d;
    d.rect = rect;
    d.texture = texture;
    d.color = color_;
    d.depth = depth_;
    d.alphaBlend = alphaBlend;
    d.fit = mode;
    place(rect, mode, imageAspect, d.drawRect, d.uv);
    draws_.push_back(std::move(d));
}

std::vector<GuiDraw> ImmediateGui::drawn() const {
    // A copy is sorted and draws_ stays in call order. The sort must be stable: of two draws at
    // one depth, the later paints over the earlier.
    std::vector<GuiDraw> out = draws_;
    std::stable_sort(out.begin(), out.end(),
                     [](const GuiDraw& a, const GuiDraw& b) { return a.depth > b.depth; });
    return out;
}

} // namespace ip
