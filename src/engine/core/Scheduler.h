// Scheduler: the world's timed work. Routines (coroutines owned by behaviours), delayed calls of
// registered operations and destruction after a delay, each due at a game time or a frame. The
// world runs it at fixed points of the frame: routines, then delayed calls, after onFrame; the
// delayed destructions that are due at the end of the frame, before the deferred destruction.
#pragma once

#include "engine/core/Handle.h"
#include "engine/core/Owned.h"
#include "engine/core/Routine.h"

#include <string>
#include <string_view>
#include <vector>

namespace ip {

class Behaviour;
class SceneObject;
class Time;

// Routine bookkeeping shared by the scheduler and the awaiters.
struct RoutineState {
    const Time* time = nullptr;
    Handle<Behaviour> owner;
    Routine root;
    std::coroutine_handle<> leaf;
    RoutineWait wait;
    std::uint64_t suspendedFrame = 0;
    std::uint64_t id = 0;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

class Scheduler {
public:
    explicit Scheduler(const Time& time) : time_(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine at once up to its first wait; an empty id when it ended before that (or
    // its owner is inactive).
    RoutineId startRoutine(Behaviour& owner, Routine routine);
    void stopRoutine(RoutineId id);
    void stopRoutines(const Behaviour& owner);
    // Resumes, in start order, every routine whose wait is over; a routine suspended during this
    // frame waits at least until the next.
    void runRoutines();

    // Calls `operation` of `target` after `seconds` of game time; a target without that operation
    // gets a log line instead.
    void invoke(Behaviour& target, std::string_view operation, float seconds);
    // An empty operation cancels (or asks about) every delayed call of the target.
    void cancelInvoke(const Behaviour& target, std::string_view operation);
    bool isInvoking(const Behaviour& target, std::string_view operation) const;
    // Fires the delayed calls that are due, in the order they were asked for.
    void runInvokes();

    void destroyLater(SceneObject& object, float seconds);
    // Appends every object whose delay is over to `due`, in the order they were asked for, and
    // forgets them.
    void takeDueDestroys(std::vector<SceneObject*>& due);
    void dropDelayedDestroys() { delayedDestroys_.clear(); }

    // Frees the routines that have ended.
    void sweep();
    // Ends every routine, delayed call and delayed destruction.
    void clear();

private:
    const Time& time_;
    std::vector<Owned<RoutineState>> routines_;
    std::uint64_t nextRoutineId_ = 1;
    struct Invoke {
        Handle<Behaviour> target;
        std::string operation;
        double due;
    };
    std::vector<Invoke> invokes_;
    struct DelayedDestroy {
        Handle<SceneObject> object;
        double due;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
};

} // namespace ip
