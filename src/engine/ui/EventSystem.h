// EventSystem: turns the pointer into events on the thing under it. Once a frame, after input, it
// asks its raycasters what is under the pointer (the canvases first, then any others in the order
// they were added, so interface elements stay on top of the 3D scene) and sends:
//   - enter / exit when the pointer comes onto or leaves an object; on a canvas the hovered element
//     and its parents up to the canvas all count as entered, so a panel hears about its children;
//   - over, every frame, to each entered object;
//   - down on a press, up on the release (to the object that got the down) and click when the
//     release lands on that same object.
// Down, up and click go to the handler: the nearest object, from the hit element up to its canvas,
// with a live Button, Toggle or PointerBindings; failing that, the nearest with a live behaviour;
// failing that, the element itself. Its behaviours get the pointer hooks; for the primary button its
// PointerBindings fire, a click presses its Button and flips its Toggle, and a press on a canvas
// makes it the selected element (a press on nothing, or on the 3D scene, clears the selection).
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Math.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace ip {

class World;

struct PointerHit {
    Handle<SceneObject> object;
    // Events may climb from `object` up to here (the canvas of an element); an empty handle keeps
    // them on `object` alone, as for things hit in the 3D scene.
    Handle<SceneObject> top;
    bool onCanvas = false;
};

class PointerRaycaster {
public:
    virtual ~PointerRaycaster() = default;
    // The topmost thing under the screen point (pixels, y from the bottom), if any.
    virtual std::optional<PointerHit> raycast(World& world, Vec2 screenPoint) = 0;
};

class EventSystem {
public:
    // Presses of these pointer buttons are followed (left, right, middle).
    static constexpr int kButtons = 3;

    explicit EventSystem(World& world);
    ~EventSystem();

    void addRaycaster(std::unique_ptr<PointerRaycaster> raycaster);
    std::optional<PointerHit> raycast(Vec2 screenPoint) const;

    // Reads the pointer from the world's input and sends this frame's events.
    void update();

    SceneObject* selected() const { return selected_.get(); }
    void setSelected(SceneObject* object) { selected_ = object; }
    // The object the pointer is on now (as of this frame's update).
    SceneObject* hovered() const { return hovered_.empty() ? nullptr : hovered_.front().get(); }
    // Whether the pointer is on `object` or on one of its children that counts it as entered.
    bool isHovered(const SceneObject& object) const;
    // The object that got the down of a press still held, if any.
    SceneObject* pressed(int button) const;
    // Whether the last press of `button` (held now, or released this frame) landed on an interface
    // element: a press meant for a button or panel is not also a press on the scene behind it.
    bool pressedOnInterface(int button) const {
        return button >= 0 && button < kButtons && pressedOnCanvas_[button];
    }

private:
    void press(int button, const std::optional<PointerHit>& hit, Vec2 at);
    void release(int button, const std::optional<PointerHit>& hit, Vec2 at);
    SceneObject* handlerOf(const std::optional<PointerHit>& hit) const;

    World& world_;
    std::vector<std::unique_ptr<PointerRaycaster>> raycasters_;
    std::vector<Handle<SceneObject>> hovered_; // the hit object first, then its parents up to the top
    std::array<Handle<SceneObject>, kButtons> pressed_{};
    std::array<bool, kButtons> pressedOnCanvas_{};
    Handle<SceneObject> selected_;
};

} // namespace ip
