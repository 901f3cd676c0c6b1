#include "range/RangePause.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/VirtualInput.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"
#include "soldier/AimController.h"
#include "soldier/PlayerCamera.h"
#include "soldier/PlayerController.h"
#include "soldier/PlayerInventory.h"

#include <string>
#include <utility>

namespace ip {

void RangePause::describe(Fields<RangePause>& f) {
    f.field("Paused", &RangePause::Paused)
        .operation("Pause", &RangePause::Pause)
        .operation("Resume", &RangePause::Resume)
        .operation("TogglePause", &RangePause::TogglePause);
}

namespace {

// Above the display (1) and the inventory (2), and with their design size, so it scales with them.
constexpr int kCanvasOrder = 20;
constexpr Vec2 kDesignSize{1280, 720};

RectTransform& place(SceneObject& o, Vec2 anchor, Vec2 position, Vec2 size) {
    auto& rt = o.addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
    rt.position = position;
    rt.size = size;
    return rt;
}

Text& label(World& w, Transform& parent, const char* name, const std::string& text, int fontSize, Vec2 at,
            Vec2 size, Color color) {
    SceneObject& o = w.createObject(name, &parent);
    place(o, {0.5f, 0.5f}, at, size);
    auto& t = o.addComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    t.alignment = TextAlignment::Center;
    t.color = color;
    return t;
}

// The soldier's behaviours that read the player's input.
template <class... T> void collect(World& w, std::vector<Handle<Component>>& out) {
    (
        [&] {
            for (T* b : w.findObjectsOfType<T>())
                if (b->enabled()) out.emplace_back(static_cast<Component*>(b));
        }(),
        ...);
}

} // namespace

void RangePause::onStart() {
    buildPanel();
    // Level data that starts the range paused gets a real pause.
    if (std::exchange(Paused, false)) Pause();
}

void RangePause::onDestroy() {
    // A scene change while paused must not leave the next scene frozen.
    if (Paused) world().time().setTimeScale(scaleBefore_);
}

void RangePause::buildPanel() {
    World& w = world();
    SceneObject& root = w.createObject("PauseCanvas", &transform());
    auto& canvas = root.addComponent<Canvas>();
    canvas.order = kCanvasOrder;
    canvas.designSize = kDesignSize;
    canvas.fitInside = true;

    // A dim veil over the whole screen takes the pointer, so nothing under the panel is pressed.
    SceneObject& panel = w.createObject("PausePanel", &root.transform());
    auto& veil = panel.addComponent<RectTransform>();
    veil.anchorMin = {0, 0};
    veil.anchorMax = {1, 1};
    veil.size = {0, 0};
    panel.addComponent<Image>().color = {0, 0, 0, 0.45f};

    SceneObject& box = w.createObject("Box", &panel.transform());
    place(box, {0.5f, 0.5f}, {0, 0}, {360, 220});
    box.addComponent<Image>().color = {0.05f, 0.07f, 0.09f, 0.92f};

    label(w, box.transform(), "Title", "Paused", 40, {0, 62}, {320, 52}, {1, 1, 1, 1});
    label(w, box.transform(), "Hint", "Esc or P to go on", 18, {0, 18}, {320, 28}, {0.62f, 0.7f, 0.78f, 1});

    SceneObject& button = w.createObject("Resume", &box.transform());
    place(button, {0.5f, 0.5f}, {0, -52}, {200, 56});
    button.addComponent<Image>().color = {0.23f, 0.42f, 0.27f, 1};
    button.addComponent<Button>().onClick.add(object(), std::string(kTypeName), "Resume");
    label(w, button.transform(), "Label", "Resume", 24, {0, 0}, {200, 56}, {1, 1, 1, 1});

    panel.setActive(Paused);
    panel_ = panel;
}

void RangePause::onFrame() {
    VirtualInput& in = world().input();
    if (in.getKeyDown(Key::Escape) || in.getKeyDown(Key::P)) TogglePause();
    if (Paused) freeCursor();
}

void RangePause::freeCursor() {
    // Nothing else sets these while the soldier is held; the panel's button wants the pointer.
    VirtualInput& in = world().input();
    in.setCursorLock(CursorLock::None);
    in.setCursorVisible(true);
    in.setTouchControlsWanted(false);
}

void RangePause::TogglePause() {
    if (Paused)
        Resume();
    else
        Pause();
}

void RangePause::Pause() {
    Time& time = world().time();
    if (Paused || time.timeScale() == 0) return;
    Paused = true;
    scaleBefore_ = time.timeScale();
    time.setTimeScale(0);
    held_.clear();
    collect<VESK_PlayerController, VESK_PlayerCamera, VESK_AimController, VESK_PlayerInventory>(world(),
                                                                                                held_);
    for (auto& h : held_)
        h->setEnabled(false);
    if (panel_) panel_->setActive(true);
    freeCursor();
}

void RangePause::Resume() {
    if (!Paused) return;
    Paused = false;
    world().time().setTimeScale(scaleBefore_);
    // The controller takes the cursor and the touch controls back on its next frame.
    for (auto& h : held_)
        if (h) h->setEnabled(true);
    held_.clear();
    if (panel_) panel_->setActive(false);
}

} // namespace ip
