#include "engine/routine/Routines.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/routine/RoutineEntry.h"

namespace eng {
namespace {
// Frame times are floats summed in doubles; without the tolerance a wait of a whole
// number of frames can end one frame late.
constexpr double kTimeTolerance = 1e-5;
} // namespace

// --- handles and the free API ---

bool RoutineHandle::running() const {
    auto e = mEntry.lock();
    return e && !e->ended();
}

void RoutineHandle::stop() const {
    if (auto e = mEntry.lock(); e && e->system) e->system->stop(*e);
}

RoutineHandle startRoutine(Component& owner, Routine routine, std::string name) {
    World* world = owner.world();
    if (!world || owner.destroyed() || !owner.gameObject().activeInHierarchy()) {
        Log::warning("routine", "routine \"" + name + "\" not started: its owner is destroyed, inactive or outside a world");
        return {};
    }
    return Routines::of(*world).start(routine.release(), &owner, std::move(name));
}

RoutineHandle startRoutine(World& world, Routine routine) {
    return Routines::of(world).start(routine.release(), nullptr, {});
}

void stopRoutine(const RoutineHandle& handle) { handle.stop(); }

int stopRoutine(Component& owner, const std::string& name) {
    World* world = owner.world();
    auto* routines = world ? world->system<Routines>() : nullptr;
    return routines ? routines->stopOwned(owner, &name) : 0;
}

int stopAllRoutines(Component& owner) {
    World* world = owner.world();
    auto* routines = world ? world->system<Routines>() : nullptr;
    return routines ? routines->stopOwned(owner, nullptr) : 0;
}

// --- the system ---

Routines& Routines::of(World& world) {
    if (auto* r = world.system<Routines>()) return *r;
    return world.addSystem<Routines>();
}

Routines::~Routines() {
    mCollecting = true; // frames destroyed below must not start a collection of their own
    auto entries = std::move(mEntries);
    for (auto& e : entries) e->stopped = true;
    for (auto& e : entries)
        if (auto h = e->handle) {
            e->handle = {};
            h.destroy();
        }
}

std::shared_ptr<detail::RoutineEntry> Routines::add(Routine::Handle routine, Component* owner, std::string name) {
    auto e = std::make_shared<detail::RoutineEntry>();
    e->system = this;
    e->handle = routine;
    e->name = std::move(name);
    if (owner) {
        e->owned = true;
        e->owner = owner->weak_from_this();
        e->ownerKey = owner;
    }
    routine.promise().entry = e.get();
    mEntries.push_back(e);
    return e;
}

RoutineHandle Routines::start(Routine::Handle routine, Component* owner, std::string name) {
    if (!routine) return {};
    auto e = add(routine, owner, std::move(name));
    resume(e);
    if (mDepth == 0 && !mIterating) collect();
    return RoutineHandle(e);
}

bool Routines::startChild(detail::RoutineEntry& parent, Routine::Handle child) {
    if (!child) return false;
    if (parent.ended()) {
        child.destroy();
        return true; // suspend; the parent is collected
    }
    auto c = add(child, nullptr, {});
    c->owned = parent.owned;
    c->owner = parent.owner;
    c->ownerKey = parent.ownerKey;
    c->awaited = true;
    c->parent = parent.weak_from_this();
    parent.child = c;
    resume(c);
    if (c->ended()) return false; // it never waited: carry straight on
    suspend(parent, detail::WaitKind::Child);
    return true;
}

void Routines::suspend(detail::RoutineEntry& entry, detail::WaitKind kind, double seconds) {
    const Time& time = world()->time();
    entry.wait = kind;
    entry.waitFrame = time.frameCount;
    if (kind == detail::WaitKind::ScaledTime) entry.deadline = time.time + seconds;
    if (kind == detail::WaitKind::RealTime) entry.deadline = time.unscaledTime + seconds;
}

void Routines::resume(const std::shared_ptr<detail::RoutineEntry>& e) {
    if (e->ended() || !e->handle || e->handle.done()) return;
    e->wait = detail::WaitKind::None;
    e->condition = nullptr; // let go of what the last wait captured
    ++e->running;
    ++mDepth;
    e->handle.resume();
    --mDepth;
    --e->running;
    if (!e->handle.done()) return;
    e->finished = true;
    // A parent waiting on this routine goes on in the same frame, as if never paused.
    auto p = e->parent.lock();
    if (p && !p->ended() && p->running == 0 && p->wait == detail::WaitKind::Child && p->child.lock() == e) resume(p);
}

bool Routines::ownerGone(const detail::RoutineEntry& e) const {
    if (!e.owned) return false;
    auto c = e.owner.lock();
    return !c || c->destroyed() || !c->world() || !c->gameObject().activeInHierarchy();
}

bool Routines::ready(detail::RoutineEntry& e) {
    if (e.running > 0 || e.ended()) return false;
    if (ownerGone(e)) {
        stop(e);
        return false;
    }
    const Time& time = world()->time();
    if (time.frameCount <= e.waitFrame) return false;
    switch (e.wait) {
    case detail::WaitKind::None:
    case detail::WaitKind::Frame: return true;
    case detail::WaitKind::ScaledTime: return time.time + kTimeTolerance >= e.deadline;
    case detail::WaitKind::RealTime: return time.unscaledTime + kTimeTolerance >= e.deadline;
    case detail::WaitKind::Condition: return !e.condition || e.condition();
    case detail::WaitKind::Child: {
        auto c = e.child.lock();
        return !c || c->ended(); // normally resumed by the child's end; this covers a lost child
    }
    }
    return false;
}

void Routines::onRoutines() {
    mIterating = true;
    // Routines started during the pass ran to their first wait already.
    size_t n = mEntries.size();
    for (size_t i = 0; i < n; ++i) {
        auto e = mEntries[i];
        if (ready(*e)) resume(e);
    }
    mIterating = false;
    collect();
}

void Routines::stop(detail::RoutineEntry& entry) {
    if (entry.ended()) return;
    entry.stopped = true;
    if (auto c = entry.child.lock()) stop(*c);
    if (mDepth == 0 && !mIterating) collect();
}

int Routines::stopOwned(const Component& owner, const std::string* name) {
    auto entries = mEntries; // stopping may collect
    int n = 0;
    for (auto& e : entries) {
        if (!e->owned || e->ownerKey != &owner || e->awaited || e->ended()) continue;
        if (name && e->name != *name) continue;
        stop(*e);
        ++n;
    }
    return n;
}

int Routines::runningCount() const {
    int n = 0;
    for (auto& e : mEntries)
        if (!e->awaited && !e->ended()) ++n;
    return n;
}

// Destroys the frames of ended routines; never while any routine runs on the stack.
void Routines::collect() {
    if (mCollecting) return;
    mCollecting = true;
    for (;;) {
        std::vector<std::shared_ptr<detail::RoutineEntry>> keep, dead;
        for (auto& e : mEntries) (e->ended() && e->running == 0 ? dead : keep).push_back(e);
        if (dead.empty()) break;
        mEntries = std::move(keep);
        // Destroying a frame runs its locals' destructors, which may start or stop routines.
        for (auto& e : dead) {
            if (auto h = e->handle) {
                e->handle = {};
                h.destroy();
            }
            e->condition = nullptr;
        }
    }
    mCollecting = false;
}

} // namespace eng
