// Handle: a reference to a scene object or component that reads as missing once its target is
// destroyed. Each world keeps a table of slots for the things it holds; a handle keeps the table's
// number and the slot index in one word and the generation of the slot's tenant in the other, so a
// stale handle finds another generation (or no table) there and reads as empty.
#pragma once

#include "engine/core/Assert.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ip {

class HandleTable;

class Tracked {
public:
    Tracked() = default;
    virtual ~Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    // Both 0 until the thing joins a world's table (handles to it read as empty until then).
    std::uint32_t slotIndex() const { return slot_; }
    std::uint32_t generation() const { return generation_; }

    static Tracked* lookup(std::uint32_t slot, std::uint32_t generation);

private:
    friend class HandleTable;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

// One world's slots. Tables are numbered so an 8-byte handle can name its table; the numbers of
// dead tables are reused, and generations keep counting per number across tables, so a handle
// that outlived its world never matches a tenant of the next table under that number.
class HandleTable {
public:
    static constexpr unsigned kSlotBits = 24;
    static constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
    static constexpr std::size_t kMaxTables = std::size_t(1) << (32 - kSlotBits);

    HandleTable();
    ~HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    void track(Tracked& t);
    void release(Tracked& t);
    std::size_t liveCount() const { return slots_.size() - free_.size(); }

    static Tracked* find(std::uint32_t slot, std::uint32_t generation) {
        const HandleTable* table = directory_.tables[slot >> kSlotBits];
        if (!table) return nullptr;
        const std::uint32_t index = slot & kSlotMask;
        if (index >= table->slots_.size()) return nullptr;
        const Slot& s = table->slots_[index];
        return s.generation == generation ? s.target : nullptr;
    }

private:
    struct Slot {
        Tracked* target = nullptr;
        std::uint32_t generation = 0;
    };
    struct Directory {
        HandleTable* tables[kMaxTables];
        std::uint32_t generations[kMaxTables]; // last generation handed out under each number
    };
    // Zero-initialised at load, so reading it needs no guard.
    static Directory directory_;
    friend class Tracked;

    std::uint32_t number_ = 0;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

inline Tracked* Tracked::lookup(std::uint32_t slot, std::uint32_t generation) {
    return HandleTable::find(slot, generation);
}

template <class T> class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* target) {
        if (target) {
            slot_ = static_cast<const Tracked*>(target)->slotIndex();
            generation_ = static_cast<const Tracked*>(target)->generation();
        }
    }
    Handle(T& target) : Handle(&target) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Handle(const Handle<U>& other) : Handle(static_cast<T*>(other.get())) {
        if (!other.get()) {
            slot_ = other.rawSlot();
            generation_ = other.rawGeneration();
        }
    }

    T* get() const {
        if (generation_ == 0) return nullptr;
        return static_cast<T*>(Tracked::lookup(slot_, generation_));
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

    // Identity: two handles to the same target are equal; a dead handle still equals itself.
    friend bool operator==(const Handle& a, const Handle& b) {
        return a.slot_ == b.slot_ && a.generation_ == b.generation_;
    }
    friend bool operator==(const Handle& a, std::nullptr_t) { return !a; }
    bool refersTo(const T* p) const { return p && get() == p; }
    // True when the handle once named something (even if that thing is gone now).
    bool wasSet() const { return generation_ != 0; }
    void reset() { slot_ = generation_ = 0; }

    template <class U> Handle<U> as() const { return Handle<U>(dynamic_cast<U*>(get())); }

    std::uint32_t rawSlot() const { return slot_; }
    std::uint32_t rawGeneration() const { return generation_; }

private:
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

} // namespace ip
