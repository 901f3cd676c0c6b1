// GlUiBackend: draws the interface with GL over whatever the framebuffer holds (the 3D view), at
// the world's screen size: the canvases' draw list first, then the immediate-mode draws. World
// canvases are drawn through their view camera, into its viewport, hidden behind nearer parts of
// the 3D scene when the depth buffer holds them. Needs the window's GL context current whenever
// the UI service calls it.
#pragma once

#include "engine/math/MathFwd.h"
#include "engine/render/gl/GlCommon.h"
#include "engine/ui/UiService.h"
#include "engine/ui/gl/Font.h"
#include "engine/ui/gl/Painter2D.h"

#include <memory>
#include <optional>
#include <string>

namespace ip {

class GlUiBackend final : public UiBackend {
public:
    // Pictures come from `contentDir`, text from `fontFile`.
    GlUiBackend(World& world, std::string contentDir, std::string fontFile = Font::kDefaultFile);
    // Shares a texture cache, e.g. with the scene drawer.
    GlUiBackend(World& world, std::shared_ptr<gl::TextureCache> textures,
                std::string fontFile = Font::kDefaultFile);
    ~GlUiBackend() override;

    std::optional<IVec2> textureSize(const TextureRef& texture) const override;
    void present(const std::vector<UiDrawItem>& canvases, const std::vector<GuiDraw>& gui) override;

    // Shared with other drawers over the same window (overlays, counters).
    Painter2D& painter() { return painter_; }
    Font& font() { return font_; }
    gl::TextureCache& textures() { return *textures_; }

    // The colour an element shows in a control state (the item's own colour times the state's tint).
    static Color tinted(Color color, UiControlState state);
    // Screen pixels per canvas unit at which a text item's glyphs are drawn: 1 on screen canvases
    // (already in pixels); for world canvases the size the text is seen at, in a few steps.
    static float pixelsPerUnit(const UiDrawItem& item);

private:
    GLuint textureId(const TextureRef& texture) const;
    void drawItem(const UiDrawItem& item);
    void drawFilled(const UiDrawItem& item, GLuint texture, Color color);
    void drawToggle(const UiDrawItem& item, Color color);

    World& world_;
    Painter2D painter_;
    Font font_;
    std::shared_ptr<gl::TextureCache> textures_;
};

} // namespace ip
