/*
 * Turns overlapping holds on a key or pointer button into one press and one release, queued with
 * other events until feedTo() empties the queue.
 */
#include "engine/input/sdl/FeedQueue.h"

#include "engine/input/VirtualInput.h"

#include <utility>

namespace ip {

InputEvent ControlOutput::event(bool down) const {
    return kind == Kind::Key ? InputEvent::ofKey(key, down) : InputEvent::ofPointerButton(button, down);
}

void FeedQueue::hold(ControlOutput output, Holder holder, bool held) {
    auto& holders = holders_[output];
    const bool before = !holders.empty();
    if (held)
        holders.insert(holder);
    else
        holders.erase(holder);
    const bool after = !holders.empty();
    // An output without holders leaves the map, so held() need only look for the entry and
    // releaseAll() sends releases just for outputs that are down.
    if (!after) holders_.erase(output);
    if (before != after) push(output.event(after));
}

void FeedQueue::releaseHolder(Holder holder) {
    // Collected first, because hold() may erase the entry the loop stands on.
    std::vector<ControlOutput> outputs;
    for (const auto& [output, holders] : holders_)
        if (holders.contains(holder)) outputs.push_back(output);
    for (const auto& output : outputs)
        hold(output, holder, false);
}

void FeedQueue::releaseAll() {
    for (const auto& [output, holders] : std::exchange(holders_, {}))
        push(output.event(false));
}

bool FeedQueue::held(ControlOutput output) const {
    return holders_.contains(output);
}

void FeedQueue::feedTo(VirtualInput& input) {
    for (auto& event : std::exchange(pending_, {}))
        input.feed(std::move(event));
}

} // namespace ip
