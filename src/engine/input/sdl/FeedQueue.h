// FeedQueue: what an SDL input source has seen since the last frame, in the order it happened,
// handed to the virtual-input layer at the next poll. Keys and pointer buttons go through hold(),
// which counts holders (fingers, gamepad buttons, a stick), so two things pressing the same key
// give one press and the key goes up only when the last of them lets go.
#pragma once

#include "engine/input/DeviceControls.h"
#include "engine/input/InputEvent.h"
#include "engine/input/Key.h"

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace ip {

class VirtualInput;

struct ControlOutput {
    enum class Kind { Key, PointerButton };

    Kind kind = Kind::Key;
    Key key = Key::A;
    int button = 0;

    static ControlOutput ofKey(Key key) { return {Kind::Key, key, 0}; }
    static ControlOutput ofPointerButton(int button) { return {Kind::PointerButton, Key::A, button}; }
    static ControlOutput of(const DevicePress& press) {
        return press.pointer ? ofPointerButton(press.button) : ofKey(press.key);
    }
    InputEvent event(bool down) const;

    friend auto operator<=>(const ControlOutput&, const ControlOutput&) = default;
};

class FeedQueue {
public:
    using Holder = std::uint64_t;

    void push(InputEvent event) { pending_.push_back(std::move(event)); }
    void hold(ControlOutput output, Holder holder, bool held);
    void releaseHolder(Holder holder);
    void releaseAll();
    bool held(ControlOutput output) const;

    // Feeds everything queued, oldest first, and empties the queue.
    void feedTo(VirtualInput& input);
    const std::vector<InputEvent>& pending() const { return pending_; }

private:
    std::map<ControlOutput, std::set<Holder>> holders_;
    std::vector<InputEvent> pending_;
};

} // namespace ip
