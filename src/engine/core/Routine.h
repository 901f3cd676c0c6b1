// Routine: a timed sequence written as a C++20 coroutine and owned by a behaviour.
//
//   Routine Fire() { shoot(); co_await wait(0.5f); shoot(); }
//   startRoutine(Fire());
//
// A started routine runs at once up to its first wait. The world resumes it after the frame's
// onFrame calls once its wait has elapsed: wait() counts game time (frozen at time scale 0),
// waitRealtime() unscaled time, nextFrame() one frame. A routine may co_await another routine.
// Routines stop when their object is deactivated or destroyed.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace ip {

struct RoutineState;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;
        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { destroy(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }

    // Awaiting a routine runs it as part of the caller and resumes the caller when it ends.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept;
    void await_resume() const noexcept {}

private:
    friend class Scheduler;
    explicit Routine(Handle h) : handle_(h) {}
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, GameTime, RealTime, Frame };
    Kind kind = Kind::None;
    double until = 0;
};

struct WaitAwaiter {
    RoutineWait::Kind kind;
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept;
    void await_resume() const noexcept {}
};

inline WaitAwaiter wait(double seconds) {
    return {RoutineWait::Kind::GameTime, seconds};
}
inline WaitAwaiter waitRealtime(double seconds) {
    return {RoutineWait::Kind::RealTime, seconds};
}
inline WaitAwaiter nextFrame() {
    return {RoutineWait::Kind::Frame, 0};
}

// Identifies a started routine so it can be stopped; empty when the routine already ended.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

} // namespace ip
