/*
 * Turns a font file into glyph atlases and text into positioned glyph quads. The constructor reads
 * the bytes and keeps a face only if stb_truetype accepts them; measuring, wrapping and layout
 * then go through atlas(), which bakes a size on first request and returns null without a face.
 * Measuring and wrapping work on CPU data alone, while layout() also uploads the atlas texture, so
 * it needs a GL context. Metrics are held in the atlas's own pixels and scaled to the requested
 * size on the way out.
 */
#include "engine/ui/gl/Font.h"

#include "engine/core/Log.h"
#include "engine/render/gl/GlCommon.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>

namespace ip {

namespace {

// Printable ASCII, then printable Latin-1; '?' stands in for anything else.
constexpr int kAsciiFirst = 32, kAsciiCount = 95;
// Latin-1 slots follow the ASCII ones in one table: slots 0 to 94 are ASCII, 95 to 190 are U+00A0
// to U+00FF.
constexpr int kLatinFirst = 160, kLatinCount = 96;
constexpr int kGlyphCount = kAsciiCount + kLatinCount;

// The result lies within 0..kGlyphCount-1, so callers index the glyph table unchecked. U+00E9
// (233) gives 95 + 233 - 160 = 168; an unsupported character gives the slot of '?', 63 - 32 = 31.
int glyphIndex(char32_t c) {
    if (c >= char32_t(kAsciiFirst) && c < char32_t(kAsciiFirst + kAsciiCount)) return int(c) - kAsciiFirst;
    if (c >= char32_t(kLatinFirst) && c < char32_t(kLatinFirst + kLatinCount))
        return kAsciiCount + int(c) - kLatinFirst;
    return '?' - kAsciiFirst;
}

// Malformed bytes each read as one '?'.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits tell how many continuation bytes follow; a stray continuation
        // byte or an impossible lead gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        // A sequence cut off by the end of the text is rejected here, which keeps the reads of s[i
        // + k] below in bounds.
        if (extra < 0 || i + std::size_t(extra) >= s.size()) {
            out.push_back(U'?');
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: five, four or three for one, two or three extra
        // bytes. For C3 A9, C3 leaves 3, and 3 * 64 + 0x29 = 233.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            auto n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80) {
                good = false;
                break;
            }
            c = (c << 6) | (n & 0x3F);
        }
        if (!good) {
            out.push_back(U'?');
            // Step over the lead byte alone, so a good character after a broken sequence survives:
            // C3 followed by 'A' reads as '?' and 'A'.
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

// A block of full coverage under the glyphs: solid shapes drawn between texts take their colour
// from its middle (white under linear filtering too), so they need no change of texture.
constexpr int kSolidSpot = 4;

// Nearby sizes share one atlas: 13.4 maps to 13, and 300 is held at 200. scaleOf() makes up the
// difference.
int sizeKey(float size) {
    return std::clamp(static_cast<int>(std::lround(size)), Font::kMinSize, Font::kMaxSize);
}

} // namespace

// stbtt_fontinfo points into the font bytes rather than copying them, so data_ must stay unchanged
// for as long as the face is in use.
struct Font::Face {
    stbtt_fontinfo info{};
};

// One baked size, measured in its own pixels. The texture id stays 0 until layout() first uploads
// the coverage.
struct Font::Atlas {
    int size = 0;
    int width = 0, height = 0;
    std::vector<unsigned char> coverage;
    stbtt_packedchar chars[kGlyphCount]{};
    float ascent = 0, lineHeight = 0;
    gl::GlTexture texture;

    // Deleting an uploaded texture needs the GL context still current; an atlas used just for
    // measuring makes no GL call.
    ~Atlas() {
        if (texture.id) glDeleteTextures(1, &texture.id);
    }
    float advance(char32_t c) const { return chars[glyphIndex(c)].xadvance; }
};

// Ratio from atlas pixels to the requested size: 300 drawn from the 200 atlas gives 1.5, so
// measurements follow the exact size despite the rounded key.
float Font::scaleOf(const Atlas& a, float size) {
    return size / float(a.size);
}

Font::Font(std::string file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    if (in) data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto face = std::make_unique<Face>();
    if (data_.empty() ||
        !stbtt_InitFont(&face->info, data_.data(), stbtt_GetFontOffsetForIndex(data_.data(), 0))) {
        Log::error("font " + file_ + ": cannot be read; text is not drawn");
        data_.clear();
        return;
    }
    face_ = std::move(face);
}

// Defined here because Face and Atlas are incomplete in the header, and unique_ptr needs the full
// types to delete them.
Font::~Font() = default;

bool Font::ok() const {
    return face_ != nullptr;
}

// The negated test also turns away NaN. The map owns atlases through unique_ptr, so a returned
// pointer stays valid when other sizes are added.
Font::Atlas* Font::atlas(float size) {
    if (!face_ || !(size > 0)) return nullptr;
    int key = sizeKey(size);
    if (auto found = atlases_.find(key); found != atlases_.end()) return found->second.get();

    auto a = std::make_unique<Atlas>();
    a->size = key;
    // Small text gains from sub-pixel positions across; large text has pixels enough.
    unsigned oversample = key < 40 ? 2 : 1;
    // Starting guess for the texture side. At key 20 with oversample 2, 191 * 42 * 22 * 0.7 is
    // about 123,500 pixels, so the side starts at 512, as 256 squared is too small.
    double area = kGlyphCount * double(key * int(oversample) + 2) * double(key + 2) * 0.7;
    int side = 64;
    while (double(side) * side < area)
        side *= 2;
    // When the glyphs do not fit, the side doubles and packing starts over on cleared coverage.
    for (; side <= 8192; side *= 2) {
        a->width = a->height = side;
        a->coverage.assign(std::size_t(side) * side, 0);
        stbtt_pack_context pack{};
        // The packer is told the bitmap is kSolidSpot rows shorter than it is, which keeps glyphs
        // out of the rows holding the solid block.
        if (!stbtt_PackBegin(&pack, a->coverage.data(), side, side - kSolidSpot, side, 1, nullptr)) break;
        stbtt_PackSetOversampling(&pack, oversample, 1);
        // Both ranges write into one array, Latin-1 starting at kAsciiCount; this order must match
        // glyphIndex().
        stbtt_pack_range ranges[2]{};
        ranges[0].font_size = float(key);
        ranges[0].first_unicode_codepoint_in_range = kAsciiFirst;
        ranges[0].num_chars = kAsciiCount;
        ranges[0].chardata_for_range = a->chars;
        ranges[1].font_size = float(key);
        ranges[1].first_unicode_codepoint_in_range = kLatinFirst;
        ranges[1].num_chars = kLatinCount;
        ranges[1].chardata_for_range = a->chars + kAsciiCount;
        int packed = stbtt_PackFontRanges(&pack, data_.data(), 0, ranges, 2);
        stbtt_PackEnd(&pack);
        if (packed) break;
    }
    // Fills the bottom-left block, rows 508 to 511 and columns 0 to 3 in a 512 atlas. It comes
    // after the loop because each attempt clears the coverage.
    for (int y = a->height - kSolidSpot; y < a->height; ++y)
        std::fill_n(a->coverage.begin() + std::ptrdiff_t(y) * a->width, kSolidSpot, 255);
    // Descent is negative below the baseline, so subtracting it adds height. With ascent 1900,
    // descent -500 and no gap, key 24 gives scale 0.01, ascent 19 and line height 24.
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
    float scale = stbtt_ScaleForPixelHeight(&face_->info, float(key));
    a->ascent = float(ascent) * scale;
    a->lineHeight = float(ascent - descent + gap) * scale;
    return (atlases_[key] = std::move(a)).get();
}

float Font::lineHeight(float size) {
    Atlas* a = atlas(size);
    return a ? a->lineHeight * scaleOf(*a, size) : 0;
}

float Font::ascent(float size) {
    Atlas* a = atlas(size);
    return a ? a->ascent * scaleOf(*a, size) : 0;
}

float Font::lineWidth(std::string_view text, float size) {
    Atlas* a = atlas(size);
    if (!a) return 0;
    float w = 0;
    for (char32_t c : decodeUtf8(text.substr(0, text.find('\n'))))
        w += a->advance(c);
    return w * scaleOf(*a, size);
}

// Without an atlas everything measures 0, so lines then break at '\n' alone. Empty text gives one
// empty line, and a trailing '\n' adds another.
std::vector<std::string> Font::wrap(std::string_view text, float size, float width) {
    std::vector<std::string> lines;
    Atlas* a = atlas(size);
    auto widthOf = [&](std::string_view s) {
        float w = 0;
        if (a)
            for (char32_t c : decodeUtf8(s))
                w += a->advance(c);
        return a ? w * scaleOf(*a, size) : 0;
    };
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find('\n', start);
        std::string_view paragraph = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (width <= 0 || widthOf(paragraph) <= width) {
            lines.emplace_back(paragraph);
        } else {
            const float space = widthOf(" ");
            std::string line;
            float lineW = 0;
            bool lineStarted = false;
            // A moved-from string has no specified content, hence the explicit clear before the
            // next line is built.
            auto flush = [&] {
                lines.push_back(std::move(line));
                line.clear();
                lineW = 0;
                lineStarted = false;
            };
            std::size_t wordStart = 0;
            // The bound includes size() so that a trailing space yields a last empty word. Empty
            // words also preserve runs of spaces inside a line.
            while (wordStart <= paragraph.size()) {
                std::size_t wordEnd = paragraph.find(' ', wordStart);
                if (wordEnd == std::string_view::npos) wordEnd = paragraph.size();
                std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
                float wordW = widthOf(word);
                // Flushing before the space is added drops the space at a break.
                if (lineStarted && lineW + space + wordW > width) flush();
                if (!lineStarted && wordW > width) {
                    // Too long for any line: cut it where it overflows, at character boundaries.
                    std::size_t i = 0;
                    while (i < word.size()) {
                        std::size_t len = 1;
                        while (i + len < word.size() &&
                               (static_cast<unsigned char>(word[i + len]) & 0xC0) == 0x80)
                            ++len;
                        std::string_view ch = word.substr(i, len);
                        float chW = widthOf(ch);
                        // The lineStarted test puts at least one character on each line, even when
                        // that character is wider than the line. The word's tail stays in the
                        // line, so the next word may join it.
                        if (lineStarted && lineW + chW > width) flush();
                        line += ch;
                        lineW += chW;
                        lineStarted = true;
                        i += len;
                    }
                } else {
                    if (lineStarted) {
                        line += ' ';
                        lineW += space;
                    }
                    line += word;
                    lineW += wordW;
                    lineStarted = true;
                }
                wordStart = wordEnd + 1;
            }
            if (lineStarted || !line.empty()) flush();
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

Font::Layout Font::layout(std::string_view text, const Rect& box, float size, TextAlignment alignment,
                          bool wrapLines, float pixelsPerUnit) {
    Layout out;
    if (!(pixelsPerUnit > 0)) pixelsPerUnit = 1;
    // Selects the atlas by on-screen pixels: size 0.5 at 48 pixels per unit uses the 24 atlas, and
    // k = 0.5 / 24 brings its pixels back to the caller's units.
    const float rasterSize = size * pixelsPerUnit;
    Atlas* a = atlas(rasterSize);
    if (!a || text.empty()) return out;
    if (!a->texture.id) {
        // White glyphs whose alpha is the coverage, so colour tints them like any picture.
        std::vector<unsigned char> rgba(a->coverage.size() * 4, 255);
        for (std::size_t i = 0; i < a->coverage.size(); ++i)
            rgba[i * 4 + 3] = a->coverage[i];
        a->texture = gl::uploadRgba(rgba.data(), a->width, a->height);
    }
    out.texture = a->texture.id;
    // Centre of the solid block: in a 512 atlas, u = 2/512 and v = 510/512, far enough inside that
    // filtering meets full coverage only.
    out.solid = {float(kSolidSpot) * 0.5f / float(a->width),
                 (float(a->height) - float(kSolidSpot) * 0.5f) / float(a->height)};

    std::vector<std::string> lines = wrap(text, rasterSize, wrapLines ? box.width * pixelsPerUnit : 0);
    // Laid out in the atlas's pixels, then scaled to the size asked for.
    const float k = scaleOf(*a, size), boxW = box.width / k, boxH = box.height / k;
    const float blockH = float(lines.size()) * a->lineHeight;
    // Relies on the enum running left, centre, right within top, middle, bottom: value 5 gives
    // column 2 and row 1, right-aligned in the middle.
    const int column = int(alignment) % 3, row = int(alignment) / 3;
    // Offsets are measured down from the box's top edge.
    float top = row == 0 ? 0 : row == 1 ? (boxH - blockH) * 0.5f : boxH - blockH;
    const float boxTop = box.y + box.height;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::u32string chars = decodeUtf8(lines[i]);
        float w = 0;
        for (char32_t c : chars)
            w += a->advance(c);
        float x = column == 0 ? 0 : column == 1 ? (boxW - w) * 0.5f : boxW - w;
        float y = top + float(i) * a->lineHeight + a->ascent;
        // Each line starts on a whole atlas pixel to keep glyphs sharp; the pen then gathers
        // fractional advances within the line.
        x = std::round(x);
        y = std::round(y);
        for (char32_t c : chars) {
            stbtt_aligned_quad q{};
            stbtt_GetPackedQuad(a->chars, a->width, a->height, glyphIndex(c), &x, &y, &q, 1);
            // Blank glyphs such as the space give no quad, but the call above has already moved x
            // past them.
            if (q.x1 <= q.x0 || q.y1 <= q.y0) continue;
            Glyph g;
            // Flips from y down to y up: with the box top at 100 and k 1, a quad from 5 to 17
            // becomes y 83, height 12.
            g.rect = {box.x + q.x0 * k, boxTop - q.y1 * k, (q.x1 - q.x0) * k, (q.y1 - q.y0) * k};
            g.uv = {q.s0, q.t0, q.s1 - q.s0, q.t1 - q.t0};
            out.glyphs.push_back(g);
        }
    }
    return out;
}

} // namespace ip
