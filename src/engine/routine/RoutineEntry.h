// Private: the bookkeeping of one running routine inside the Routines system.
#pragma once

#include "engine/routine/Routine.h"

#include <functional>
#include <memory>
#include <string>

namespace eng {
class Component;
class Routines;
} // namespace eng

namespace eng::detail {

enum class WaitKind { None, Frame, ScaledTime, RealTime, Condition, Child };

struct RoutineEntry : std::enable_shared_from_this<RoutineEntry> {
    Routines* system = nullptr;
    Routine::Handle handle;
    bool owned = false;
    std::weak_ptr<Component> owner;
    const Component* ownerKey = nullptr;
    std::string name;
    bool awaited = false; // run by another routine's co_await
    std::weak_ptr<RoutineEntry> parent; // the routine awaiting this one
    std::weak_ptr<RoutineEntry> child;

    WaitKind wait = WaitKind::None;
    long waitFrame = 0;    // frame in which the wait began; resumes in a later one
    double deadline = 0;   // time or unscaled time at which a timed wait ends
    std::function<bool()> condition;

    int running = 0; // resumes of this routine on the call stack
    bool stopped = false;
    bool finished = false;

    bool ended() const { return stopped || finished; }
};

} // namespace eng::detail
