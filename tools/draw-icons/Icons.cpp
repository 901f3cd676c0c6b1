/*
 * Builds pictures by painting layers of shapes onto a transparent canvas. A Shape is a test that
 * tells whether a point lies inside; small factories return such tests, and Picture::fill samples
 * one and blends a colour into the pixels it hits. The drawing functions stack fills, so the order
 * of calls decides what covers what, and place has to come before the fills it is meant to move.
 * drawAll runs them with their colours and sizes, and take turns each finished canvas into named
 * 8-bit RGBA.
 */
#include "Icons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Channels run from 0 to 1, and the colour is not multiplied by alpha.
struct Rgba {
    float r, g, b, a;
};

// Takes red, green and blue from the high byte down: rgb(0xffd34d, 0.12f) is 1, 211/255, 77/255 at
// 12 % opacity.
constexpr Rgba rgb(unsigned hex, float a = 1) {
    return {float((hex >> 16) & 255) / 255, float((hex >> 8) & 255) / 255, float(hex & 255) / 255, a};
}

using Shape = std::function<bool(float, float)>; // x right, y down, in picture units 0..1

class Picture {
public:
    Picture(int w, int h) : w_(w), h_(h), px_(std::size_t(w) * std::size_t(h), Rgba{0, 0, 0, 0}) {}

    // Paints `color` where `shape` holds, over what is there. Shapes take coordinates in 0..1 of the
    // shorter side, so a square picture and a wide one draw the same shape at the same size.
    void fill(const Shape& shape, Rgba color) {
        // Pixels per picture unit. At 172 x 128 this is 128 with scale 1, and 84.48 with the 0.66
        // that weapon sets.
        const float unit = float(std::min(w_, h_)) * scale_;
        const float ox = ox_, oy = oy_;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                // Counts the hits among 16 points set at the centres of a 4 x 4 grid in the pixel.
                // An edge through half of them with alpha 0.85 gives a cover of 8/16 * 0.85 =
                // 0.425.
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += shape((float(x) + (float(sx) + 0.5f) / 4) / unit - ox,
                                      (float(y) + (float(sy) + 0.5f) / 4) / unit - oy);
                if (!hits) continue;
                const float cover = color.a * float(hits) / 16;
                Rgba& p = px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)];
                // Source-over blending: what was there shows only through the part the new colour
                // leaves open. As colours are stored unmultiplied, the weighted sum is divided by
                // the new alpha, and a result of zero alpha must skip that division.
                const float outA = cover + p.a * (1 - cover);
                auto mix = [&](float src, float dst) {
                    return outA > 0 ? (src * cover + dst * p.a * (1 - cover)) / outA : 0;
                };
                // The whole new value is built before it is assigned, so all three mixes still
                // read the old p.a.
                p = {mix(color.r, p.r), mix(color.g, p.g), mix(color.b, p.b), outA};
            }
    }

    icons::Icon take(std::string name) const {
        icons::Icon icon{std::move(name), w_, h_, {}};
        icon.rgba.reserve(px_.size() * 4);
        // Rounds to the nearest byte instead of cutting off, so an alpha of 0.85 becomes 217. Rows
        // follow each other from the top without padding.
        for (const Rgba& p : px_)
            for (float c : {p.r, p.g, p.b, p.a})
                icon.rgba.push_back(static_cast<unsigned char>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255)));
        return icon;
    }

    // Later shapes are drawn `scale` times as large and moved by (ox, oy) in their own units.
    void place(float ox, float oy, float scale) {
        ox_ = ox;
        oy_ = oy;
        scale_ = scale;
    }

    // Size in picture units before any place: 172 x 128 is 1.34375 wide and 1 high.
    float width() const { return float(w_) / float(std::min(w_, h_)); }
    float height() const { return float(h_) / float(std::min(w_, h_)); }

private:
    int w_, h_;
    std::vector<Rgba> px_;
    float ox_ = 0, oy_ = 0, scale_ = 1;
};

Shape rect(float x0, float y0, float x1, float y1) {
    return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

Shape rounded(float x0, float y0, float x1, float y1, float r) {
    return [=](float x, float y) {
        // Distance past the rectangle shrunk by r, zero inside it, so only in the corners do both
        // parts count. For a unit square with r = 0.1, the point (0.02, 0.02) has 0.08 in both;
        // 0.0128 exceeds 0.01, so it is cut away.
        const float dx = std::max({x0 + r - x, 0.0f, x - (x1 - r)});
        const float dy = std::max({y0 + r - y, 0.0f, y - (y1 - r)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= r * r;
    };
}

Shape disc(float cx, float cy, float r) {
    return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape ring(float cx, float cy, float r0, float r1) {
    return [=](float x, float y) {
        const float d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d >= r0 * r0 && d <= r1 * r1;
    };
}

// A thick line from a to b with round ends.
Shape stroke(float ax, float ay, float bx, float by, float half) {
    return [=](float x, float y) {
        const float vx = bx - ax, vy = by - ay;
        // Position of the nearest point on the segment, 0 at a and 1 at b. The clamp is what makes
        // the ends round; a and b must differ, or the divisor is zero.
        const float t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        const float dx = x - (ax + t * vx), dy = y - (ay + t * vy);
        return dx * dx + dy * dy <= half * half;
    };
}

Shape polygon(std::vector<std::pair<float, float>> points) {
    return [points = std::move(points)](float x, float y) {
        bool inside = false;
        // Even-odd test: each edge from point j to point i that crosses the ray going right from
        // (x, y) flips the answer. The last point joins the first, so callers need not close the
        // outline.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // The first condition holds only if the ends lie on different sides of y, so level
            // edges are skipped before the division and a corner shared by two edges is not
            // counted twice.
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
        }
        return inside;
    };
}

// Reads the picture's size now and keeps copies of both outlines, so the returned shape does not
// depend on p afterwards. It measures the full canvas and so fits a picture that place has not
// moved.
Shape frameOf(Picture& p, float inset, float thick, float r) {
    const float w = p.width(), h = p.height();
    const Shape outer = rounded(inset, inset, w - inset, h - inset, r);
    // Taking the thickness off the radius keeps the border equally wide around the corners: 0.08 -
    // 0.035 leaves 0.045 for a slot.
    const Shape inner = rounded(inset + thick, inset + thick, w - inset - thick, h - inset - thick,
                                std::max(r - thick, 0.0f));
    return [=](float x, float y) { return outer(x, y) && !inner(x, y); };
}

// The slot frames, 172 x 128 (the slot is 86 x 64 on the canvas).
Picture slotFrame(Rgba fill, Rgba edge, bool hatched) {
    Picture p(172, 128);
    const float w = p.width(), h = p.height();
    p.fill(rounded(0.02f, 0.02f, w - 0.02f, h - 0.02f, 0.08f), fill);
    if (hatched)
        p.fill(
            [=](float x, float y) {
                // Stripes lie where x + y is constant, 0.05 thick every 0.16. The area starts at
                // 0.06, just inside the frame, which ends at 0.055.
                return rounded(0.06f, 0.06f, w - 0.06f, h - 0.06f, 0.05f)(x, y) &&
                       std::fmod(x + y, 0.16f) < 0.05f;
            },
            rgb(0x2a2e33, 0.8f));
    p.fill(frameOf(p, 0.02f, 0.035f, 0.08f), edge);
    return p;
}

Picture selectionFrame() {
    Picture p(172, 128);
    p.fill(frameOf(p, 0.0f, 0.06f, 0.09f), rgb(0xffd34d));
    // Only a faint tint fills the middle, so what lies under the frame stays visible.
    p.fill(rounded(0.06f, 0.06f, p.width() - 0.06f, p.height() - 0.06f, 0.05f), rgb(0xffd34d, 0.12f));
    return p;
}

// Icons share the slot's shape, 172 x 128; square art sits in the middle of it.
Picture icon() {
    Picture p(172, 128);
    // Centres the unit square: the offset is 0.171875 units, or 22 pixels on either side.
    p.place((p.width() - 1) / 2, 0, 1);
    return p;
}

Picture bandage() {
    Picture p = icon();
    p.fill(rounded(0.12f, 0.3f, 0.88f, 0.7f, 0.08f), rgb(0xf1ece0));
    p.fill(rect(0.38f, 0.3f, 0.62f, 0.7f), rgb(0xd9d0bd));
    for (float x : {0.2f, 0.28f, 0.72f, 0.8f})
        p.fill(disc(x, 0.5f, 0.018f), rgb(0xb9ae98));
    p.fill(rect(0.46f, 0.38f, 0.54f, 0.62f), rgb(0xd8262e));
    p.fill(rect(0.41f, 0.45f, 0.59f, 0.55f), rgb(0xd8262e));
    return p;
}

Picture key() {
    Picture p = icon();
    const Rgba brass = rgb(0xe0b43c), dark = rgb(0x8a6a1a);
    p.fill(ring(0.3f, 0.5f, 0.08f, 0.17f), brass);
    p.fill(rect(0.44f, 0.46f, 0.9f, 0.54f), brass);
    p.fill(rect(0.72f, 0.54f, 0.78f, 0.66f), brass);
    p.fill(rect(0.82f, 0.54f, 0.88f, 0.7f), brass);
    // Painted last, over the inner 0.02 of the brass ring, to give the hole a dark rim.
    p.fill(ring(0.3f, 0.5f, 0.08f, 0.1f), dark);
    return p;
}

// A box of rounds: the box in the weapon's colour, `rounds` rounds standing on it.
Picture bulletBox(Rgba band, int rounds, float roundWidth) {
    Picture p = icon();
    // Shares the span from 0.19 to 0.81 equally. Five rounds get 0.124 each, with centres from
    // 0.252 to 0.748; roundWidth is half a round's width and must stay below half the gap to keep
    // them apart.
    const float gap = 0.62f / float(rounds);
    for (int i = 0; i < rounds; ++i) {
        const float x = 0.19f + gap * (float(i) + 0.5f);
        p.fill(rounded(x - roundWidth, 0.2f, x + roundWidth, 0.5f, roundWidth * 0.9f), rgb(0xd9a441));
        p.fill(rect(x - roundWidth, 0.38f, x + roundWidth, 0.5f), rgb(0xb0802c));
    }
    // Comes after the rounds, which reach down to 0.5, so that the box hides their feet from 0.45
    // on.
    p.fill(rounded(0.12f, 0.45f, 0.88f, 0.86f, 0.05f), rgb(0x4b5320));
    p.fill(rect(0.12f, 0.56f, 0.88f, 0.7f), band);
    p.fill(rect(0.12f, 0.45f, 0.88f, 0.49f), rgb(0x353b17));
    return p;
}

// The dark list is the body, painted first in 0xc3ccd6; the light list holds details laid over it
// in 0x6f7985, the deeper grey.
struct Silhouette {
    std::vector<Shape> dark, light;
};

// Silhouettes are drawn on a 2 x 1 field, shrunk into the icon's shape.
Picture weapon(const Silhouette& s) {
    Picture p(172, 128);
    // Offsets count in scaled units, hence the division: 0.17 of the height is left above and
    // below a field 0.66 high. Its width of 2 comes to about 169 of the 172 pixels.
    p.place(0.01f, 0.17f / 0.66f, 0.66f);
    for (const Shape& sh : s.dark)
        p.fill(sh, rgb(0xc3ccd6));
    for (const Shape& sh : s.light)
        p.fill(sh, rgb(0x6f7985));
    return p;
}

Silhouette knife() {
    return {{polygon({{0.2f, 0.52f}, {1.2f, 0.44f}, {1.5f, 0.5f}, {1.2f, 0.6f}, {0.2f, 0.6f}}),
             rect(0.16f, 0.4f, 0.24f, 0.72f)},
            {rounded(0.55f, 0.5f, 1.2f, 0.55f, 0.02f), rounded(0.04f, 0.5f, 0.2f, 0.62f, 0.05f)}};
}

Silhouette pistol() {
    return {{rounded(0.5f, 0.3f, 1.5f, 0.48f, 0.03f),
             polygon({{0.6f, 0.44f}, {0.86f, 0.44f}, {0.78f, 0.86f}, {0.52f, 0.86f}})},
            {ring(1.0f, 0.55f, 0.05f, 0.075f), rect(1.3f, 0.33f, 1.46f, 0.36f)}};
}

Silhouette rifle(float barrel, bool curvedMag, bool scope) {
    // The barrel starts at 1.35, so its length has to stay under 0.65 to remain on the field; the
    // longest used, 0.6, ends at 1.95.
    Silhouette s{{rect(0.45f, 0.38f, 1.35f, 0.52f), rect(1.35f, 0.42f, 1.35f + barrel, 0.47f),
                  polygon({{0.1f, 0.4f}, {0.5f, 0.4f}, {0.5f, 0.56f}, {0.14f, 0.66f}}),
                  polygon({{0.6f, 0.5f}, {0.75f, 0.5f}, {0.7f, 0.74f}, {0.58f, 0.74f}})},
                 {rect(0.5f, 0.41f, 1.3f, 0.44f)}};
    if (curvedMag)
        s.dark.push_back(polygon({{0.9f, 0.5f}, {1.05f, 0.5f}, {1.14f, 0.8f}, {1.0f, 0.84f}}));
    else
        s.dark.push_back(rect(0.92f, 0.5f, 1.04f, 0.78f));
    if (scope) {
        s.dark.push_back(rounded(0.75f, 0.24f, 1.2f, 0.33f, 0.04f));
        // The mount overlaps both the scope above and the body below by 0.01, so no gap shows
        // between them.
        s.dark.push_back(rect(0.9f, 0.32f, 1.0f, 0.39f));
        s.light.push_back(disc(1.17f, 0.285f, 0.03f));
    }
    return s;
}

Silhouette shotgun() {
    return {{rect(0.5f, 0.4f, 1.1f, 0.52f), rect(1.1f, 0.41f, 1.85f, 0.47f), rect(1.1f, 0.48f, 1.7f, 0.52f),
             polygon({{0.1f, 0.42f}, {0.55f, 0.42f}, {0.55f, 0.56f}, {0.12f, 0.7f}})},
            {rounded(1.2f, 0.47f, 1.5f, 0.55f, 0.03f)}};
}

Silhouette launcher() {
    return {{rounded(0.15f, 0.36f, 1.75f, 0.52f, 0.04f), rect(0.7f, 0.52f, 0.8f, 0.74f),
             rect(1.0f, 0.52f, 1.1f, 0.7f),
             polygon({{1.75f, 0.34f}, {1.9f, 0.3f}, {1.9f, 0.58f}, {1.75f, 0.54f}})},
            {rect(0.3f, 0.4f, 1.6f, 0.43f), polygon({{1.9f, 0.36f}, {1.98f, 0.44f}, {1.9f, 0.52f}})}};
}

Silhouette grenade() {
    return {{disc(1.0f, 0.58f, 0.26f), rect(0.9f, 0.24f, 1.1f, 0.36f)},
            {stroke(1.1f, 0.28f, 1.3f, 0.5f, 0.025f), ring(1.32f, 0.28f, 0.03f, 0.05f),
             rect(0.75f, 0.56f, 1.25f, 0.6f)}};
}

// The ring the health fill runs around; tinted by the display.
Picture healthRing() {
    Picture p(256, 256);
    // White, so that a tint can set the colour freely. The outer radius leaves about 5 pixels
    // clear at the edges.
    p.fill(ring(0.5f, 0.5f, 0.36f, 0.48f), rgb(0xffffff));
    return p;
}

// The stock of rounds: `n` of 19 in two rows, the rest as empty places.
Picture stock(int n) {
    Picture p(320, 64);
    for (int i = 0; i < 19; ++i) {
        const int row = i / 10, col = i % 10;
        // The canvas is 5 units wide. Ten places fill the first row, and the other nine are
        // shifted by half a step of 0.48 to sit between them. With n = 12 the first row is full
        // and the second holds two.
        const float x = 0.3f + float(col) * 0.48f + float(row) * 0.24f, y = 0.28f + float(row) * 0.46f;
        const Shape round = rounded(x - 0.07f, y - 0.18f, x + 0.07f, y + 0.18f, 0.065f);
        p.fill(round, i < n ? rgb(0xe5b04a) : rgb(0xffffff, 0.18f));
        // Reaches the bottom corners that the rounded shape leaves open, giving a filled round a
        // flat base.
        if (i < n) p.fill(rect(x - 0.07f, y + 0.06f, x + 0.07f, y + 0.18f), rgb(0xa8782a));
    }
    return p;
}

} // namespace

namespace icons {

std::vector<Icon> drawAll() {
    std::vector<Icon> out;
    out.push_back(slotFrame(rgb(0x1c2026, 0.85f), rgb(0x8a96a3), false).take("slot"));
    out.push_back(slotFrame(rgb(0x121417, 0.85f), rgb(0x3c4148), true).take("slot_locked"));
    out.push_back(slotFrame(rgb(0x2b2410, 0.9f), rgb(0x57c2ff), false).take("slot_moving"));
    out.push_back(selectionFrame().take("selected"));
    out.push_back(bandage().take("bandage"));
    out.push_back(key().take("key"));
    out.push_back(bulletBox(rgb(0xc9c9c9), 5, 0.03f).take("box_pistol"));
    out.push_back(bulletBox(rgb(0xb5452b), 4, 0.035f).take("box_ak47"));
    out.push_back(bulletBox(rgb(0x3d7fbf), 5, 0.035f).take("box_ump45"));
    out.push_back(bulletBox(rgb(0x4f9a45), 4, 0.03f).take("box_m4a1"));
    out.push_back(bulletBox(rgb(0x7b4fa6), 3, 0.035f).take("box_sniper"));
    out.push_back(bulletBox(rgb(0xd43a3a), 3, 0.06f).take("box_shotgun"));
    out.push_back(bulletBox(rgb(0xe08a1e), 2, 0.07f).take("box_rocket"));
    out.push_back(weapon(knife()).take("weapon_knife"));
    out.push_back(weapon(pistol()).take("weapon_pistol"));
    out.push_back(weapon(rifle(0.45f, true, false)).take("weapon_ak47"));
    out.push_back(weapon(rifle(0.15f, false, false)).take("weapon_ump45"));
    out.push_back(weapon(rifle(0.4f, false, false)).take("weapon_m4a1"));
    out.push_back(weapon(rifle(0.6f, false, true)).take("weapon_sniper"));
    out.push_back(weapon(shotgun()).take("weapon_shotgun"));
    out.push_back(weapon(launcher()).take("weapon_rocket"));
    out.push_back(weapon(grenade()).take("weapon_grenade"));
    out.push_back(healthRing().take("health_ring"));
    // Runs from 0 to 19 inclusive, so both the empty and the full stock get a picture; two digits
    // keep the names in order, stock_00 to stock_19.
    for (int n = 0; n < 20; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "stock_%02d", n);
        out.push_back(stock(n).take(name));
    }
    return out;
}

} // namespace icons
