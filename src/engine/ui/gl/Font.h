// Font: one TrueType face drawn from glyph atlases, one atlas per pixel size, baked on first use
// (printable ASCII and Latin-1). Sizes are the full height from ascender to descender. Layout works
// in the caller's units, y from the BOTTOM like the rest of the engine: a box's text runs down from
// its top edge. Text is UTF-8; characters outside the atlas show as '?'.
//
// A face that cannot be read is said once in the log; it then measures as nothing and lays out no
// glyphs, so text simply does not draw.
#pragma once

#include "engine/math/Math.h"
#include "engine/ui/Graphics.h"

#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ip {

class Font {
public:
    static constexpr const char* kDefaultFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Atlases are baked at sizes in this range; text outside it is scaled from the nearest.
    static constexpr int kMinSize = 4;
    static constexpr int kMaxSize = 200;

    explicit Font(std::string file = kDefaultFile);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool ok() const;
    const std::string& file() const { return file_; }

    // Distance between two baselines, and the part of it above the baseline.
    float lineHeight(float size);
    float ascent(float size);
    // Width of one line (a '\n' ends the measure).
    float lineWidth(std::string_view text, float size);
    // The lines `text` breaks into inside `width`: at '\n', and between words that would overflow;
    // a word wider than the whole line is cut between characters. width <= 0 never wraps.
    std::vector<std::string> wrap(std::string_view text, float size, float width);

    // A glyph ready to draw: its rectangle (y from the bottom) and its part of the atlas (v from the
    // top of the atlas, as textures are uploaded).
    struct Glyph {
        Rect rect;
        Rect uv;
    };
    struct Layout {
        GLuint texture = 0; // the size's atlas; 0 when nothing is to be drawn
        std::vector<Glyph> glyphs;
        Vec2 solid{0}; // where the atlas is plain white (uv, v from the top)
    };
    // Lays text out inside `box` by `alignment`; lines that do not fit run over the box's top or bottom
    // edge as the alignment pushes them. Needs a current GL context (the atlas is uploaded here).
    // `pixelsPerUnit` is how many target pixels one of the caller's units covers where the text is
    // shown (a panel in the scene seen from afar or close by): the glyphs come from the atlas of that
    // many pixels, so they are neither blurred nor shimmering, and are placed in the caller's units.
    Layout layout(std::string_view text, const Rect& box, float size, TextAlignment alignment,
                  bool wrapLines = true, float pixelsPerUnit = 1);

private:
    struct Atlas;
    Atlas* atlas(float size);
    static float scaleOf(const Atlas& atlas, float size);

    std::string file_;
    std::vector<unsigned char> data_;
    struct Face;
    std::unique_ptr<Face> face_;
    std::map<int, std::unique_ptr<Atlas>> atlases_;
};

} // namespace ip
