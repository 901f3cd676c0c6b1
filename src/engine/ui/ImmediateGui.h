// ImmediateGui: drawing from behaviours' onGui. The world calls onGui in a layout pass and a repaint
// pass every frame (World::guiPass() says which); only the repaint pass draws, and what it drew is
// kept as this frame's list for the backend and for tests. Rectangles here are screen pixels with y
// from the TOP, unlike the rest of the engine. Colour and depth are current-state values that each
// pass starts afresh (white, depth 0); a draw takes them as they are when it is made, and lower
// depths paint over higher ones.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <vector>

namespace ip {

class World;
class UiService;

enum class GuiFit {
    Stretch, // the whole picture, squeezed into the rectangle
    Crop,    // fills the rectangle, keeping its shape; the overflow is cut off evenly
    Fit      // all of the picture, keeping its shape, centred in the rectangle
};

struct GuiDraw {
    Rect rect;           // as asked: pixels, y from the top
    Rect drawRect;       // where the picture lands after the fit, same space
    Rect uv{0, 0, 1, 1}; // the part of the picture shown, 0..1 of its width and height
    TextureRef texture;
    Color color;
    int depth = 0;
    bool alphaBlend = true;
    GuiFit fit = GuiFit::Stretch;
};

class ImmediateGui {
public:
    ImmediateGui(World& world, const UiService& service);

    // The world's immediate-mode interface (its UI service is made if need be).
    static ImmediateGui& of(World& world);

    int screenWidth() const;
    int screenHeight() const;

    Color color();
    void setColor(Color c);
    int depth();
    void setDepth(int d);

    // `imageAspect` is the picture's width over height; 0 asks the backend for the texture's own
    // and, when it does not know it, lets the picture take the rectangle's shape. An empty texture
    // or an empty rectangle draws nothing.
    void drawTexture(Rect rect, const TextureRef& texture, GuiFit mode = GuiFit::Stretch,
                     bool alphaBlend = true, float imageAspect = 0);

    // This frame's repaint draws in painting order (back to front).
    std::vector<GuiDraw> drawn() const;

    // Where a picture of the given aspect lands and which part of it shows.
    static void place(const Rect& rect, GuiFit mode, float imageAspect, Rect& drawRect, Rect& uv);

    // The UI service starts each frame with this, before the passes.
    void beginFrame();

private:
    // Brings the state in line with the frame and pass now running.
    void sync();

    World& world_;
    const UiService& service_;
    std::vector<GuiDraw> draws_; // call order
    Color color_ = Color::white();
    int depth_ = 0;
    std::uint64_t frame_ = ~std::uint64_t{0};
    int pass_ = -1;
};

} // namespace ip
