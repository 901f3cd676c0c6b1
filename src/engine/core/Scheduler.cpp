/*
 * Holds three lists of timed work, for routines, delayed calls and delayed destructions, and
 * compares their due times with the world's clock. A routine runs at once when started, then
 * runRoutines resumes its leaf whenever the recorded wait is over. Owners and targets are held by
 * handle, so work for something already gone is dropped. Ended routines give up their coroutine
 * first and their list entry later, in sweep().
 */
#include "engine/core/Scheduler.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/TypeInfo.h"

#include <algorithm>

namespace ip {

namespace {
// Times are sums of float steps; a wait that lands a hair short of its frame still counts as due.
constexpr double kTimeSlack = 1e-9;
} // namespace

Scheduler::~Scheduler() {
    clear();
}

RoutineId Scheduler::startRoutine(Behaviour& owner, Routine routine) {
    if (!routine.valid()) return {};
    if (!owner.object().activeInHierarchy()) {
        Log::warning("routine not started: " + owner.object().name() + " is inactive");
        return {};
    }
    Owned<RoutineState> s(new RoutineState());
    s->time = &time_;
    s->owner = &owner;
    // Ids count from 1, because 0 is the empty id.
    s->id = nextRoutineId_++;
    s->root = std::move(routine);
    // The promise must point at the state before the first resume, since a wait finds its clock
    // and its leaf slot through it.
    s->root.handle_.promise().state = s.get();
    s->leaf = s->root.handle_;
    s->suspendedFrame = time_.frameCount_;
    RoutineState* raw = s.get();
    routines_.push_back(std::move(s));
    RoutineId id{raw->id};
    // While this is set, a stop only marks the routine; destroying a coroutine that is executing
    // would pull its frame from under it.
    raw->running = true;
    raw->leaf.resume();
    raw->running = false;
    // The entry stays in the list for sweep(), as this call may come from a routine that
    // runRoutines is resuming by index.
    if (raw->finished || raw->stopped) {
        // Over before its first wait: nothing is left to stop.
        raw->root = Routine();
        return RoutineId{};
    }
    return id;
}

void Scheduler::stopRoutine(RoutineId id) {
    for (auto& s : routines_)
        if (s->id == id.value && !s->stopped) {
            s->stopped = true;
            // A routine that stops itself is freed once it has returned from its resume.
            if (!s->running) s->root = Routine();
        }
}

// Used for all routines of one owner, with the same rule as stopRoutine: a running one is marked
// now and freed after its resume returns.
void Scheduler::stopRoutines(const Behaviour& owner) {
    for (auto& s : routines_)
        if (!s->stopped && s->owner.refersTo(&owner)) {
            s->stopped = true;
            if (!s->running) s->root = Routine();
        }
}

void Scheduler::runRoutines() {
    // Routines started while this runs wait for the next frame.
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        RoutineState* s = routines_[i].get();
        if (s->stopped || s->finished || s->running) continue;
        // The owner is gone, so the coroutine is destroyed without being resumed.
        if (!s->owner) {
            s->stopped = true;
            s->root = Routine();
            continue;
        }
        // A wait that began in frame 7 is first considered in frame 8, so even a wait of zero
        // seconds lasts into the next frame.
        if (s->suspendedFrame >= time_.frameCount_ && s->wait.kind != RoutineWait::Kind::None) continue;
        bool due = false;
        switch (s->wait.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::Frame:
            due = true;
            break;
        case RoutineWait::Kind::GameTime:
            // With until at 0.5, a clock at 0.4999999999 already counts as due, being within the
            // slack of 1e-9.
            due = time_.gameTime_ >= s->wait.until - kTimeSlack;
            break;
        case RoutineWait::Kind::RealTime:
            due = time_.unscaledTime_ >= s->wait.until - kTimeSlack;
            break;
        }
        if (!due) continue;
        s->running = true;
        s->leaf.resume();
        // Routines started during the resume may have grown the list.
        s = routines_[i].get();
        s->running = false;
        if (s->finished || s->stopped) s->root = Routine();
    }
    sweep();
}

// An entry goes only when its routine is over, is not executing and has already released its
// coroutine.
void Scheduler::sweep() {
    std::erase_if(routines_, [](const Owned<RoutineState>& s) {
        return (s->finished || s->stopped) && !s->running && !s->root.valid();
    });
}

void Scheduler::invoke(Behaviour& target, std::string_view operation, float seconds) {
    // The name is checked when the call is asked for, so a misspelt operation is logged at once
    // and not after the delay.
    if (!target.type().operation(operation)) {
        Log::warning("invoke: " + target.typeName() + " has no operation \"" + std::string(operation) + "\"");
        return;
    }
    // A negative delay counts as zero.
    invokes_.push_back(
        {Handle<Behaviour>(&target), std::string(operation), time_.gameTime_ + std::max(0.0f, seconds)});
}

void Scheduler::cancelInvoke(const Behaviour& target, std::string_view operation) {
    std::erase_if(invokes_, [&](const Invoke& i) {
        return i.target.refersTo(&target) && (operation.empty() || i.operation == operation);
    });
}

bool Scheduler::isInvoking(const Behaviour& target, std::string_view operation) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const Invoke& i) {
        return i.target.refersTo(&target) && (operation.empty() || i.operation == operation);
    });
}

void Scheduler::runInvokes() {
    // Taken out first: a call may ask for further calls, which wait for their own time.
    std::vector<Invoke> due;
    // The due time is read before the entry is moved out, and returning true then erases the
    // emptied entry. Calls whose target has gone are erased without firing.
    std::erase_if(invokes_, [&](Invoke& i) {
        if (!i.target) return true;
        if (time_.gameTime_ < i.due - kTimeSlack) return false;
        due.push_back(std::move(i));
        return true;
    });
    // The target is looked up again for each call, because an earlier one may have destroyed it.
    for (auto& i : due)
        if (Behaviour* b = i.target.get())
            if (auto* op = b->type().operation(i.operation)) (*op)(*b);
}

void Scheduler::destroyLater(SceneObject& object, float seconds) {
    delayedDestroys_.push_back({Handle<SceneObject>(&object), time_.gameTime_ + seconds});
}

// Hands over plain pointers, which are valid at this moment; objects destroyed earlier by other
// means are dropped from the list and not reported.
void Scheduler::takeDueDestroys(std::vector<SceneObject*>& due) {
    std::erase_if(delayedDestroys_, [&](const DelayedDestroy& d) {
        if (!d.object) return true;
        if (time_.gameTime_ < d.due - kTimeSlack) return false;
        due.push_back(d.object.get());
        return true;
    });
}

void Scheduler::clear() {
    invokes_.clear();
    delayedDestroys_.clear();
    // Destroying a coroutine runs the destructors of its locals, so this happens while its state
    // is still in place.
    for (auto& s : routines_)
        s->root = Routine();
    routines_.clear();
}

} // namespace ip
