// Routine module: C++20 coroutines that wait and resume, owned by a component and run
// by the world's Routines system after Update (frame step 4).
//
// A routine is a function returning eng::Routine that co_awaits:
//   waitSeconds(s)      s seconds of scaled (game) time
//   waitRealSeconds(s)  s real seconds, unaffected by the time scale
//   nextFrame()         the next frame
//   waitUntil(cond)     the first frame in which cond() holds (an HTTP reply, a flag)
//   anotherRoutine()    that routine, run to its end as part of this one
// Contract:
// - startRoutine runs the body at once up to its first wait, like the common engines.
// - A wait ends no earlier than the next frame's step 4; waitSeconds(0) is one frame.
//   waitUntil does not suspend at all when cond() already holds.
// - A routine stops for good when its owner is destroyed, when the owner's object is
//   inactive at a resume (as the common engines stop them on deactivation; disabling
//   only the component does not stop them), or when it is stopped. Its frame is then
//   destroyed without running further; locals are destroyed as usual.
// - Stopping a routine from inside itself takes effect at its next wait.
// - Parameters are copied into the coroutine frame; references and lambda captures are
//   not, so pass by value and prefer member functions (the owner outlives its routines).
// - An exception escaping a routine is logged and ends that routine.
// Depends on engine_core only.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
#else
// libc++ before 14 (emscripten's) has coroutines only under std::experimental.
#include <experimental/coroutine>
#endif
#include <functional>

namespace eng {

#if __has_include(<coroutine>)
namespace coro = std;
#else
namespace coro = std::experimental;
#endif

namespace detail {
struct RoutineEntry;
}

class [[nodiscard]] Routine {
public:
    struct promise_type {
        Routine get_return_object() noexcept;
        coro::suspend_always initial_suspend() const noexcept { return {}; }
        coro::suspend_always final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() const noexcept;

        detail::RoutineEntry* entry = nullptr; // set when started
    };
    using Handle = coro::coroutine_handle<promise_type>;

    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };

    Routine(Routine&& other) noexcept : mHandle(other.release()) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine(); // a routine never started is destroyed unrun

    // co_await a routine: it starts at once and the caller resumes when it ends.
    ChildAwaiter operator co_await() && noexcept { return {release()}; }

    // Gives up the coroutine frame to whoever runs it (the Routines system).
    Handle release() noexcept {
        Handle h = mHandle;
        mHandle = {};
        return h;
    }

private:
    explicit Routine(Handle h) : mHandle(h) {}
    Handle mHandle;
};

struct WaitSeconds {
    float seconds;
    bool realTime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return !condition || condition(); }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

// Scaled seconds: the time scale stretches the wait (at scale 0 it never ends).
inline WaitSeconds waitSeconds(float seconds) { return {seconds, false}; }
// Real seconds.
inline WaitSeconds waitRealSeconds(float seconds) { return {seconds, true}; }
inline NextFrame nextFrame() { return {}; }
// Checked once per frame at step 4; an empty condition holds at once.
inline WaitUntil waitUntil(std::function<bool()> condition) { return {std::move(condition)}; }

} // namespace eng
