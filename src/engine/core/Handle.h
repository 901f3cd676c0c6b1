// Handle: a reference to a scene object or component that reads as missing once its target is
// destroyed. Every trackable thing owns a slot in one table; a handle keeps the slot index and the
// slot's generation, so a stale handle finds a newer generation there and reads as empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace ip {

class Tracked {
public:
    Tracked();
    virtual ~Tracked();
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;

    std::uint32_t slotIndex() const { return slot_; }
    std::uint32_t generation() const { return generation_; }

    static Tracked* lookup(std::uint32_t slot, std::uint32_t generation);

private:
    std::uint32_t slot_;
    std::uint32_t generation_;
};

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
