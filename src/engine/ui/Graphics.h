// The visible interface elements. Each fills its element's rectangle (see RectTransform.h) and is
// what the pointer hits: only an active, enabled Text, Image or RawImage on a canvas takes pointer
// events, and the topmost one under the pointer gets them.
#pragma once

#include "engine/math/Math.h"
#include "engine/render/Texture.h"
#include "engine/scene/Describe.h"

#include <string>

namespace ip {

// What the three visible elements share.
class UiGraphicBase : public Component {
public:
    Color color = Color::white();

protected:
    UiGraphicBase() = default;
};

enum class TextAlignment { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

template <> struct EnumNames<TextAlignment> {
    static constexpr std::pair<TextAlignment, const char*> values[] = {
        {TextAlignment::TopLeft, "topLeft"},        {TextAlignment::Top, "top"},
        {TextAlignment::TopRight, "topRight"},      {TextAlignment::Left, "left"},
        {TextAlignment::Center, "center"},          {TextAlignment::Right, "right"},
        {TextAlignment::BottomLeft, "bottomLeft"},  {TextAlignment::Bottom, "bottom"},
        {TextAlignment::BottomRight, "bottomRight"}};
};

class Text final : public UiGraphicBase {
    IP_COMPONENT(Text)
public:
    std::string text;
    int fontSize = 14; // pixels
    TextAlignment alignment = TextAlignment::TopLeft;
};

// How a filled image shows a part of itself. Origins: horizontal 0 left, 1 right; vertical 0 bottom,
// 1 top; radial90 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; radial180 and radial360
// 0 bottom, 1 left, 2 top, 3 right. The radial fills run clockwise from the origin.
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

template <> struct EnumNames<FillMethod> {
    static constexpr std::pair<FillMethod, const char*> values[] = {{FillMethod::Horizontal, "horizontal"},
                                                                    {FillMethod::Vertical, "vertical"},
                                                                    {FillMethod::Radial90, "radial90"},
                                                                    {FillMethod::Radial180, "radial180"},
                                                                    {FillMethod::Radial360, "radial360"}};
};

// A sprite (or plain colour when none) tinted by `color`; when `filled`, only `fillAmount` of it
// shows, by `fillMethod` from `fillOrigin`.
class Image final : public UiGraphicBase {
    IP_COMPONENT(Image)
public:
    TextureRef sprite;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool filled = false;

    // Kept in 0..1: a write outside is clamped, and reading back gives the clamped value.
    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float amount) { fillAmount_ = math::clamp01(amount); }

    // The origins fillMethod has (2 for the straight fills, 4 for the radial ones).
    static int originCount(FillMethod method);

private:
    float fillAmount_ = 1;
};

// A whole texture, tinted by `color`.
class RawImage final : public UiGraphicBase {
    IP_COMPONENT(RawImage)
public:
    TextureRef texture;
};

} // namespace ip
