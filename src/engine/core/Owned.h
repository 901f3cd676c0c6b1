// Owned<T>: sole ownership of one heap object, for the core's headers that nearly every file
// includes. std::unique_ptr would serve, but in C++20 <memory> is over 20,000 lines (it brings the
// shared pointers, atomics and output streams), which every including file would compile. Owned
// takes a std::unique_ptr (or any owner with release()) by conversion, so callers hand over the
// one they have.
#pragma once

#include <cstddef>
#include <type_traits>

namespace ip {

template <class P>
concept Releasable = requires(P& p) {
    typename P::element_type;
    p.release();
};

template <class T> class Owned {
public:
    Owned() = default;
    Owned(std::nullptr_t) {}
    explicit Owned(T* p) : p_(p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Owned(Owned<U>&& o) : p_(o.release()) {}
    template <Releasable P, class = std::enable_if_t<std::is_convertible_v<typename P::element_type*, T*>>>
    Owned(P&& owner) : p_(owner.release()) {}
    Owned(Owned&& o) noexcept : p_(o.release()) {}
    Owned& operator=(Owned&& o) noexcept {
        reset(o.release());
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    friend bool operator==(const Owned& a, std::nullptr_t) { return a.p_ == nullptr; }

    T* release() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    // Like unique_ptr: the pointer is replaced before the old object is deleted.
    void reset(T* p = nullptr) {
        T* old = p_;
        p_ = p;
        if (old) delete old;
    }

private:
    T* p_ = nullptr;
};

} // namespace ip
