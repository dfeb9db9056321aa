/*
 * Builds tween states, hands them to the world's Tweens system and returns handles that do not
 * keep them alive. A state carries its work as callbacks: apply takes the progress, startup reads
 * a start value, and action is the function of a delayed call. startOn() finds the world through a
 * target and records that target before start() adds the state. Settings are chained after the
 * tween was added, so they edit the shared state in place and do nothing once it is gone.
 */
#include "engine/tween/Tween.h"

#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/TweenState.h"
#include "engine/tween/Tweens.h"

namespace eng {
namespace {

std::shared_ptr<detail::TweenState> makeState(float duration, std::function<void(float)> apply) {
    auto s = std::make_shared<detail::TweenState>();
    s->duration = duration;
    s->apply = std::move(apply);
    return s;
}

// A delayed call is a state with an action and no apply, its duration being the wait. CallOptions
// says `scaled` where the state says ignoreTimeScale, hence the negation.
std::shared_ptr<detail::TweenState> makeCall(float seconds, std::function<void()> fn, CallOptions options) {
    auto s = std::make_shared<detail::TweenState>();
    s->duration = seconds;
    s->action = std::move(fn);
    s->id = std::move(options.id);
    s->ignoreTimeScale = !options.scaled;
    return s;
}

std::function<void(float)> numberUpdate(float from, float to, std::function<void(float)> onUpdate) {
    return [from, to, onUpdate = std::move(onUpdate)](float p) {
        if (onUpdate) onUpdate(from + (to - from) * p);
    };
}

// A transform tween reads its start value when it starts (after any delay) into `from`.
template <class V, class Read, class Write, class Mix>
std::shared_ptr<detail::TweenState> makeTransformTween(Transform& tr, float duration, Read read, Write write, Mix mix) {
    // Shared because the two lambdas below each copy their captures: startup fills the value that
    // apply reads. Held by value, each would have its own copy and apply would never see the
    // start.
    auto from = std::make_shared<V>();
    Transform* target = &tr; // only used while the subject is alive
    auto s = makeState(duration, [=](float p) { write(*target, mix(*from, p)); });
    s->startup = [=] { *from = read(*target); };
    s->subject = tr;
    return s;
}

} // namespace

Tween::Tween(std::shared_ptr<detail::TweenState> state) : mState(state) {}

Tween Tween::start(World& world, std::shared_ptr<detail::TweenState> state) {
    // Made before the state is moved into the system; afterwards `state` is empty and the handle
    // would point at nothing.
    Tween handle(state);
    Tweens::of(world).add(std::move(state));
    return handle;
}

Tween Tween::startOn(const TweenTarget& target, std::shared_ptr<detail::TweenState> state) {
    World* world = target.world();
    if (!world) {
        Log::warning("tween", "tween target is destroyed or outside any world; tween not started");
        // The empty handle can still be chained: each setter fails to lock it and just returns it.
        // The state is dropped here, so its callbacks never run.
        return {};
    }
    state->target = target;
    return start(*world, std::move(state));
}

// --- creation ---

Tween Tween::delayedCall(World& world, float seconds, std::function<void()> fn, CallOptions options) {
    return start(world, makeCall(seconds, std::move(fn), std::move(options)));
}

Tween Tween::delayedCall(const TweenTarget& owner, float seconds, std::function<void()> fn, CallOptions options) {
    return startOn(owner, makeCall(seconds, std::move(fn), std::move(options)));
}

Tween Tween::number(World& world, float from, float to, float duration, std::function<void(float)> onUpdate) {
    return start(world, makeState(duration, numberUpdate(from, to, std::move(onUpdate))));
}

Tween Tween::number(const TweenTarget& owner, float from, float to, float duration,
                    std::function<void(float)> onUpdate) {
    return startOn(owner, makeState(duration, numberUpdate(from, to, std::move(onUpdate))));
}

Tween Tween::custom(World& world, float duration, std::function<void(float)> onProgress) {
    return start(world, makeState(duration, std::move(onProgress)));
}

Tween Tween::custom(const TweenTarget& owner, float duration, std::function<void(float)> onProgress) {
    return startOn(owner, makeState(duration, std::move(onProgress)));
}

Tween Tween::scale(Transform& transform, const Vec3& to, float duration) {
    auto s = makeTransformTween<Vec3>(
        transform, duration, [](Transform& t) { return t.localScale(); },
        [](Transform& t, const Vec3& v) { t.setLocalScale(v); },
        [to](const Vec3& from, float p) { return from + (to - from) * p; });
    return startOn(transform, std::move(s));
}

Tween Tween::localMove(Transform& transform, const Vec3& to, float duration) {
    auto s = makeTransformTween<Vec3>(
        transform, duration, [](Transform& t) { return t.localPosition(); },
        [](Transform& t, const Vec3& v) { t.setLocalPosition(v); },
        [to](const Vec3& from, float p) { return from + (to - from) * p; });
    return startOn(transform, std::move(s));
}

Tween Tween::localRotateTo(Transform& transform, const Quat& to, float duration) {
    // slerp takes the shorter way round between the two orientations; use rotateLocal() for a turn
    // of more than half a circle.
    auto s = makeTransformTween<Quat>(
        transform, duration, [](Transform& t) { return t.localRotation(); },
        [](Transform& t, const Quat& q) { t.setLocalRotation(q); },
        [to](const Quat& from, float p) { return glm::slerp(from, to, p); });
    return startOn(transform, std::move(s));
}

Tween Tween::rotateLocal(Transform& transform, const Vec3& eulerChange, float duration) {
    // Scales the angles by p rather than blending two orientations, so a full turn about one axis
    // is half done at p = 0.5; a slerp would find start and end alike and not move. Multiplying on
    // the right turns about the transform's own axes.
    auto s = makeTransformTween<Quat>(
        transform, duration, [](Transform& t) { return t.localRotation(); },
        [](Transform& t, const Quat& q) { t.setLocalRotation(q); },
        [eulerChange](const Quat& from, float p) { return from * math::euler(eulerChange * p); });
    return startOn(transform, std::move(s));
}

// --- killing ---

int Tween::kill(World& world, const std::string& id, bool complete) {
    // Only looks the system up: a world without one has no tweens, so the answer is 0.
    auto* tweens = world.system<Tweens>();
    return tweens ? tweens->kill(id, complete) : 0;
}

int Tween::killTweensOf(const TweenTarget& target, bool complete) {
    World* world = target.world();
    auto* tweens = world ? world->system<Tweens>() : nullptr;
    return tweens ? tweens->killTarget(target.key(), complete) : 0;
}

int Tween::activeCount(World& world) {
    auto* tweens = world.system<Tweens>();
    return tweens ? tweens->activeCount() : 0;
}

// --- settings ---

Tween Tween::setEase(Ease ease) const {
    // The setters are const because they change the shared state, not the handle; the returned
    // copy refers to the same tween.
    if (auto s = mState.lock()) s->ease = ease;
    return *this;
}

Tween Tween::setLoops(int loops, LoopType type) const {
    if (auto s = mState.lock()) {
        // Stores every negative count as -1 and 0 as 1: -5 becomes -1, while 3 stays 3.
        s->loops = loops < 0 ? -1 : (loops == 0 ? 1 : loops);
        s->loopType = type;
    }
    return *this;
}

Tween Tween::setId(std::string id) const {
    if (auto s = mState.lock()) s->id = std::move(id);
    return *this;
}

Tween Tween::setDelay(float seconds) const {
    // Ignored once the tween has started, since the delay comes before the start value is read.
    if (auto s = mState.lock(); s && !s->started) s->delay = seconds;
    return *this;
}

Tween Tween::setIgnoreTimeScale(bool ignore) const {
    if (auto s = mState.lock()) s->ignoreTimeScale = ignore;
    return *this;
}

Tween Tween::setTarget(const TweenTarget& target) const {
    if (auto s = mState.lock()) s->target = target;
    return *this;
}

Tween Tween::onComplete(std::function<void()> fn) const {
    if (auto s = mState.lock()) s->completed = std::move(fn);
    return *this;
}

void Tween::kill(bool complete) const {
    if (auto s = mState.lock()) s->kill(complete);
}

bool Tween::active() const {
    auto s = mState.lock();
    return s && !s->done;
}

} // namespace eng
