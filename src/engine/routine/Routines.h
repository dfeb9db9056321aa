// Routines: the world's system that resumes waiting routines at frame step 4, and the
// calls that start and stop them. See Routine.h for the rules a routine runs by.
#pragma once

#include "engine/core/World.h"
#include "engine/routine/Routine.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Component;

namespace detail {
struct RoutineEntry;
enum class WaitKind;
} // namespace detail

// Names one started routine; empty when the start was refused. Safe to keep after the
// routine, its owner or the world are gone (it then reads as not running).
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool running() const;
    void stop() const;

private:
    friend class Routines;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineEntry> entry) : mEntry(std::move(entry)) {}
    std::weak_ptr<detail::RoutineEntry> mEntry;
};

// Starts a routine owned by `owner`; refused (logged, empty handle) when the owner is
// destroyed, outside a world or its object is inactive. `name` lets stopRoutine find it.
RoutineHandle startRoutine(Component& owner, Routine routine, std::string name = {});
// Starts a routine owned by the world itself: it runs until it ends or is stopped.
RoutineHandle startRoutine(World& world, Routine routine);
void stopRoutine(const RoutineHandle& handle);
// Stops the owner's routines started under `name`; returns how many.
int stopRoutine(Component& owner, const std::string& name);
int stopAllRoutines(Component& owner);

class Routines : public World::System {
public:
    // The world's system, created on first use.
    static Routines& of(World& world);
    ~Routines() override;

    RoutineHandle start(Routine::Handle routine, Component* owner, std::string name);
    void stop(detail::RoutineEntry& entry);
    int stopOwned(const Component& owner, const std::string* name);
    // Routines started and not yet ended or stopped.
    int runningCount() const;

    void onRoutines() override;

    // For the awaiters of Routine.h.
    void suspend(detail::RoutineEntry& entry, detail::WaitKind kind, double seconds = 0);
    // Runs a child for `parent` until its first wait; false when it ended already.
    bool startChild(detail::RoutineEntry& parent, Routine::Handle child);

private:
    std::shared_ptr<detail::RoutineEntry> add(Routine::Handle routine, Component* owner, std::string name);
    void resume(const std::shared_ptr<detail::RoutineEntry>& entry);
    bool ready(detail::RoutineEntry& entry);
    bool ownerGone(const detail::RoutineEntry& entry) const;
    void collect();

    std::vector<std::shared_ptr<detail::RoutineEntry>> mEntries;
    int mDepth = 0; // routine resumes on the call stack
    bool mIterating = false;
    bool mCollecting = false;
};

} // namespace eng
