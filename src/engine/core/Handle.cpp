#include "engine/core/Handle.h"

#include "engine/core/Log.h"

#include <cstdlib>

namespace ip {

HandleTable::Directory HandleTable::directory_{};

Tracked::~Tracked() {
    if (generation_ == 0) return;
    if (HandleTable* table = HandleTable::directory_.tables[slot_ >> HandleTable::kSlotBits])
        table->release(*this);
}

HandleTable::HandleTable() {
    for (std::size_t k = 0; k < kMaxTables; ++k)
        if (!directory_.tables[k]) {
            number_ = static_cast<std::uint32_t>(k);
            directory_.tables[k] = this;
            return;
        }
    // More worlds alive at once than handles can name: nothing sound is left to do.
    Log::error("more than " + std::to_string(kMaxTables) + " worlds at once");
    std::abort();
}

HandleTable::~HandleTable() {
    IP_ASSERT(liveCount() == 0);
    // Whatever is still tracked outlives its world; its handles read as empty from now on.
    for (Slot& s : slots_)
        if (s.target) s.target->generation_ = 0;
    directory_.tables[number_] = nullptr;
}

void HandleTable::track(Tracked& t) {
    IP_ASSERT(t.generation_ == 0);
    std::uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<std::uint32_t>(slots_.size());
        if (index > kSlotMask) {
            Log::error("more than " + std::to_string(kSlotMask + 1u) +
                       " objects and components in one world");
            std::abort();
        }
        slots_.push_back({});
    }
    // Generation 0 marks the null handle, so generations skip 0 on wrap.
    std::uint32_t& g = directory_.generations[number_];
    if (++g == 0) g = 1;
    slots_[index] = {&t, g};
    t.slot_ = (number_ << kSlotBits) | index;
    t.generation_ = g;
}

void HandleTable::release(Tracked& t) {
    const std::uint32_t index = t.slot_ & kSlotMask;
    IP_ASSERT(index < slots_.size() && slots_[index].target == &t);
    slots_[index].target = nullptr;
    slots_[index].generation = 0;
    free_.push_back(index);
    t.generation_ = 0;
}

} // namespace ip
