/*
 * Links nested coroutines and records their waits. Awaiting a routine hands it the caller's state
 * and jumps into it; its end jumps back. Each wait stores the innermost handle as the leaf, which
 * is what the scheduler resumes.
 */
#include "engine/core/Routine.h"

#include "engine/core/Scheduler.h"
#include "engine/core/Time.h"

namespace ip {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    // Only a routine with no caller marks the state finished; a nested one ending leaves the whole
    // still running.
    if (p.continuation) return p.continuation;
    if (p.state) p.state->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle caller) noexcept {
    auto& p = handle_.promise();
    p.state = caller.promise().state;
    p.continuation = caller;
    return handle_;
}

void WaitAwaiter::await_suspend(Routine::Handle h) noexcept {
    RoutineState* s = h.promise().state;
    if (!s) return;
    const Time& t = *s->time;
    s->leaf = h;
    s->wait.kind = kind;
    // A frame wait needs no time, as suspendedFrame alone decides it.
    s->wait.until = kind == RoutineWait::Kind::GameTime   ? t.time() + seconds
                    : kind == RoutineWait::Kind::RealTime ? t.unscaledTime() + seconds
                                                          : 0;
    s->suspendedFrame = t.frameCount();
}

} // namespace ip
