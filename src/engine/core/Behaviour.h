// Behaviour: game code attached to a scene object. The world calls the hooks below at fixed moments
// of each frame (see World.h for the order). Behaviours never throw; a lookup that finds nothing is
// simply skipped.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

#include <cstdint>
#include <string_view>

namespace ip {

class Collider;
struct Collision;
struct PointerEvent; // engine/core/PointerEvent.h

class Behaviour : public Component {
public:
    Behaviour* asBehaviour() final { return this; }
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    // The engine's empty versions of the per-frame hooks mark themselves unused on their first call,
    // so a behaviour pays only for the hooks it overrides. Overrides never call these.
    virtual void onPhysicsStep() { unused_ |= kPhysicsHook; }
    virtual void onFrame() { unused_ |= kFrameHook; }
    virtual void onAfterFrame() { unused_ |= kAfterFrameHook; }
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerStay(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onCollisionEnter(Collision&) {}
    virtual void onCollisionExit(Collision&) {}
    virtual void onBecameVisible() {}
    virtual void onBecameInvisible() {}
    virtual void onGui() { unused_ |= kGuiHook; }
    virtual void onIkPass(int /*layer*/) {}
    virtual void onPointerEnter(const PointerEvent&) {}
    virtual void onPointerExit(const PointerEvent&) {}
    virtual void onPointerOver(const PointerEvent&) {}
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onDestroy() {}

    // Starts a routine owned by this behaviour; it runs at once up to its first wait.
    RoutineId startRoutine(Routine routine);
    void stopRoutine(RoutineId id);
    void stopAllRoutines();

    // Calls the registered operation `operation` after `seconds` of game time.
    void invoke(std::string_view operation, float seconds);
    void cancelInvoke(std::string_view operation = {});
    bool isInvoking(std::string_view operation = {}) const;

    bool started() const { return started_; }

protected:
    void onActiveChanged() override;

private:
    friend class World;
    bool created_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool enableReported_ = false;                 // onEnable delivered without a matching onDisable yet
    std::size_t index_ = 0;                       // place in the world's behaviour list (creation order)
    std::int32_t hookSlot_[4] = {-1, -1, -1, -1}; // place in each per-frame hook list, -1 when out
    enum : unsigned { kPhysicsHook = 1, kFrameHook = 2, kAfterFrameHook = 4, kGuiHook = 8 };
    unsigned unused_ = 0;
};

} // namespace ip
