#include "engine/core/Handle.h"

#include <vector>

namespace ip {

namespace {
struct Slot {
    Tracked* target = nullptr;
    std::uint32_t generation = 0;
};

struct SlotTable {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> free;
};

SlotTable& table() {
    static SlotTable t;
    return t;
}
} // namespace

Tracked::Tracked() {
    auto& t = table();
    if (!t.free.empty()) {
        slot_ = t.free.back();
        t.free.pop_back();
    } else {
        slot_ = static_cast<std::uint32_t>(t.slots.size());
        t.slots.push_back({});
    }
    Slot& s = t.slots[slot_];
    // Generation 0 marks the null handle, so generations start at 1 and skip 0 on wrap.
    if (++s.generation == 0) s.generation = 1;
    s.target = this;
    generation_ = s.generation;
}

Tracked::~Tracked() {
    auto& t = table();
    t.slots[slot_].target = nullptr;
    t.free.push_back(slot_);
}

Tracked* Tracked::lookup(std::uint32_t slot, std::uint32_t generation) {
    auto& t = table();
    if (slot >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[slot];
    return s.generation == generation ? s.target : nullptr;
}

} // namespace ip
