// Tween module: delayed calls, number tweens and transform tweens, advanced once per
// frame after Update (frame step 5) by the Tweens system of the world.
//
// Contract:
// - Delayed calls count unscaled (real) seconds unless made scaled; every other tween
//   counts scaled seconds unless setIgnoreTimeScale(). Time comes from world.time().
// - Anything created while the tweens advance first moves in the next frame.
// - A tween tied to a target (a transform tween's transform, or setTarget / an owner
//   given at creation) is dropped, unrun, from the first advance after the target is
//   destroyed. Tie callbacks that capture a component to that component.
// - Default ease is OutQuad, as in the common tweening libraries; say Ease::Linear when
//   a straight ramp is meant. Loops: 1 by default, -1 forever; Yoyo plays every other
//   loop backwards, so a Yoyo loop of an even count ends where it started.
// - Killed tweens never call back, unless killed with complete = true: they jump to
//   their end value (a forever loop to the end of its first loop) and run onComplete.
// - Delayed calls survive scene loads unless tied to an object of the scene.
// Depends on engine_core only.
#pragma once

#include "engine/math/Math.h"
#include "engine/tween/Ease.h"
#include "engine/tween/TweenTarget.h"

#include <functional>
#include <memory>
#include <string>

namespace eng {

class Transform;
class World;

enum class LoopType { Restart, Yoyo };

namespace detail {
struct TweenState;
}

struct CallOptions {
    std::string id = {}; // for Tween::kill(world, id)
    bool scaled = false; // count scaled seconds (the time scale stretches the wait)
};

// A handle to one tween or delayed call. Copies share the tween; a handle whose tween
// has finished or been killed is inert (setters do nothing, active() is false).
class Tween {
public:
    Tween() = default;

    // --- creation ---
    // Calls fn once after `seconds` (real seconds unless options.scaled).
    static Tween delayedCall(World& world, float seconds, std::function<void()> fn, CallOptions options = {});
    static Tween delayedCall(const TweenTarget& owner, float seconds, std::function<void()> fn,
                             CallOptions options = {});
    // Moves a value from `from` to `to` over `duration` scaled seconds; onUpdate gets
    // every new value, the last one exactly `to` (or `from` after an even Yoyo count).
    static Tween number(World& world, float from, float to, float duration, std::function<void(float)> onUpdate);
    static Tween number(const TweenTarget& owner, float from, float to, float duration,
                        std::function<void(float)> onUpdate);
    // onProgress gets the eased progress, 0 to 1 (above 1 for Back overshoots).
    static Tween custom(World& world, float duration, std::function<void(float)> onProgress);
    static Tween custom(const TweenTarget& owner, float duration, std::function<void(float)> onProgress);
    // Local scale from its value when the tween starts to `to`.
    static Tween scale(Transform& transform, const Vec3& to, float duration);
    // Local position from its value when the tween starts to `to`.
    static Tween localMove(Transform& transform, const Vec3& to, float duration);
    // Local rotation from its value when the tween starts to `to`, the short way.
    static Tween localRotateTo(Transform& transform, const Quat& to, float duration);
    // Adds a turn about the object's own axes: rotation = start * euler(change * progress),
    // start being the local rotation when the tween starts. Degrees.
    static Tween rotateLocal(Transform& transform, const Vec3& eulerChange, float duration);

    // --- killing ---
    // Kills every tween and delayed call with this identifier; returns how many.
    static int kill(World& world, const std::string& id, bool complete = false);
    // Kills every tween tied to this target; a transform and its object are one target.
    static int killTweensOf(const TweenTarget& target, bool complete = false);
    // Tweens and calls pending or running in the world.
    static int activeCount(World& world);

    // --- settings; each returns the handle for chaining ---
    Tween setEase(Ease ease) const;
    // loops: how many times to play, -1 forever.
    Tween setLoops(int loops, LoopType type = LoopType::Restart) const;
    Tween setId(std::string id) const;
    // Seconds (in the tween's own time) before it starts; start values are read then.
    Tween setDelay(float seconds) const;
    // True: real seconds, unaffected by the time scale. False: scaled seconds.
    Tween setIgnoreTimeScale(bool ignore = true) const;
    Tween setTarget(const TweenTarget& target) const;
    // Runs after the last loop ends (never for a forever loop unless killed completing).
    Tween onComplete(std::function<void()> fn) const;

    void kill(bool complete = false) const;
    // Pending or running: not yet finished and not killed.
    bool active() const;

private:
    explicit Tween(std::shared_ptr<detail::TweenState> state);
    static Tween start(World& world, std::shared_ptr<detail::TweenState> state);
    static Tween startOn(const TweenTarget& target, std::shared_ptr<detail::TweenState> state);

    std::weak_ptr<detail::TweenState> mState;
};

} // namespace eng
