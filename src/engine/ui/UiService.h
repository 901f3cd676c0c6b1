// UiService: the world's interface. It keeps the canvases, lays their elements out, runs the event
// system after input each frame, builds the frame's draw list in the render phase and, at the end of
// the frame, hands the draw list and the immediate-mode draws to a backend. The default backend
// draws nothing; a window backend replaces it.
#pragma once

#include "engine/core/World.h"
#include "engine/math/Math.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/ImmediateGui.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ip {

// A Toggle item follows the graphics of its element and shows the check.
enum class UiDrawKind { Image, RawImage, Text, Slider, Toggle };

// How the Button or Toggle of an element stands, for the drawer to show.
enum class UiControlState { None, Normal, Highlighted, Pressed, Disabled };

// One element as a drawer needs it.
struct UiDrawItem {
    UiDrawKind kind = UiDrawKind::Image;
    Handle<SceneObject> object;
    Handle<Canvas> canvas;
    CanvasMode mode = CanvasMode::Screen;
    Rect rect;                                        // in the canvas's plane (see RectTransform.h)
    std::optional<std::array<Vec2, 4>> screenCorners; // bottom-left, top-left, top-right, bottom-right
    std::array<Vec3, 4> worldCorners{};               // world canvases
    Color color;                                      // alpha already multiplied by the canvas groups
    TextureRef texture;                               // Image sprite, RawImage texture
    // Image fill. A Slider shows its normalised value as a horizontal fill from the left.
    bool filled = false;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    float fillAmount = 1;
    // Text. The size is in the rect's units: screen pixels (scaled with the canvas), or a world
    // canvas's own units.
    std::string text;
    int fontSize = 0;
    TextAlignment alignment = TextAlignment::TopLeft;
    // Text, Image and RawImage take the pointer where they are on screen.
    bool takesPointer = false;
    // Graphics on an element with a live Button or Toggle, and Toggle items: hovered (the pointer is
    // on it or its children), pressed (the primary press it got is still held), or a Button that is
    // not interactable. None elsewhere.
    UiControlState control = UiControlState::None;
    bool isOn = false; // Toggle items
};

class UiBackend {
public:
    virtual ~UiBackend() = default;
    // A picture's size in pixels, when the backend has loaded it.
    virtual std::optional<IVec2> textureSize(const TextureRef&) const { return std::nullopt; }
    // Both lists in painting order, back to front; canvases first, the immediate-mode draws over them.
    virtual void present(const std::vector<UiDrawItem>& /*canvases*/, const std::vector<GuiDraw>& /*gui*/) {}
};

class UiService final : public WorldService {
public:
    explicit UiService(World& world);
    ~UiService() override;

    void frameBegin(World&) override;
    void render(World&) override;
    void frameEnd(World&) override;

    // Every element of the live canvases in painting order, laid out as things stand now.
    std::vector<UiDrawItem> collect() const;
    // The draw list of this frame's render phase.
    const std::vector<UiDrawItem>& drawList() const { return drawList_; }

    EventSystem& events() { return events_; }
    ImmediateGui& gui() { return gui_; }
    // The element last pressed, or set from code; nullptr when none (or it is gone).
    SceneObject* selected() const { return events_.selected(); }
    void setSelected(SceneObject* object) { events_.setSelected(object); }

    void setBackend(std::unique_ptr<UiBackend> backend);
    const UiBackend& backend() const { return *backend_; }

    void addCanvas(Canvas& canvas);
    void removeCanvas(Canvas& canvas);

private:
    struct Element;
    struct Collector;
    const Element& elementOf(const SceneObject& o) const;

public:
    // What the pointer is tested against at the start of a frame: last frame's draw list while it
    // still stands for the canvases, else a fresh collection.
    const std::vector<UiDrawItem>& pointerList() const;

private:
    World& world_;
    std::vector<Canvas*> canvases_; // attach order
    std::unique_ptr<UiBackend> backend_;
    EventSystem events_;
    ImmediateGui gui_;
    std::vector<UiDrawItem> drawList_;
    std::uint64_t listFrame_ = 0;
    IVec2 listScreen_{0};
    bool listCurrent_ = false;
    mutable std::vector<UiDrawItem> pointerScratch_;
    mutable std::unordered_map<const SceneObject*, std::unique_ptr<Element>> elements_;
};

} // namespace ip
