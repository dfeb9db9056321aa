/*
 * Links a coroutine to the Routines system through the promise's entry, which the system sets
 * before the first resume. The wait awaiters record there what the routine waits for, and the
 * system resumes it later. A Routine owns its frame only until release() hands it over.
 */
#include "engine/routine/Routine.h"

#include "engine/core/Log.h"
#include "engine/routine/RoutineEntry.h"
#include "engine/routine/Routines.h"

#include <exception>
#include <string>

namespace eng {

Routine Routine::promise_type::get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }

void Routine::promise_type::unhandled_exception() const noexcept {
    std::string what = "unknown exception";
    try {
        // Rethrows the exception being handled, to reach its message by type. Nothing leaves this
        // function, so the coroutine goes on to its final suspend and counts as finished.
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    Log::error("routine", "routine" + (entry && !entry->name.empty() ? " \"" + entry->name + "\"" : std::string()) +
                              " ended by an exception: " + what);
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (mHandle) mHandle.destroy();
        mHandle = other.release();
    }
    return *this;
}

Routine::~Routine() {
    if (mHandle) mHandle.destroy();
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    detail::RoutineEntry* entry = parent.promise().entry;
    if (!entry || !entry->system) {
        // The awaiter holds the released frame, so with no system to take it, it is destroyed here
        // unrun; returning false lets the parent carry on.
        if (child) child.destroy();
        return false;
    }
    return entry->system->startChild(*entry, child);
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
    if (auto* e = h.promise().entry)
        e->system->suspend(*e, realTime ? detail::WaitKind::RealTime : detail::WaitKind::ScaledTime, seconds);
}

void NextFrame::await_suspend(Routine::Handle h) const {
    if (auto* e = h.promise().entry) e->system->suspend(*e, detail::WaitKind::Frame);
}

void WaitUntil::await_suspend(Routine::Handle h) {
    if (auto* e = h.promise().entry) {
        e->system->suspend(*e, detail::WaitKind::Condition);
        e->condition = std::move(condition);
    }
}

} // namespace eng
