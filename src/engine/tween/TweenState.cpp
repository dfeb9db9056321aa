#include "engine/tween/TweenState.h"

#include <algorithm>
#include <cmath>

namespace eng::detail {
namespace {
// Frame times are floats summed in doubles: 100 frames of 0.02f fall a hair short of
// 2 s. Without the tolerance such a wait would end one frame late.
constexpr double kTimeTolerance = 1e-5;
} // namespace

bool TweenState::targetsAlive() const {
    return (target.empty() || target.alive()) && (subject.empty() || subject.alive());
}

void TweenState::begin() {
    started = true;
    if (startup) startup();
}

void TweenState::applyAt(double phase) {
    if (apply) apply(evaluate(ease, static_cast<float>(phase)));
}

double TweenState::finalPhase() const {
    bool backwards = loopType == LoopType::Yoyo && loops > 0 && loops % 2 == 0;
    return backwards ? 0 : 1;
}

void TweenState::finish() {
    done = true;
    // Move out first: the callbacks may drop the last reference to this tween.
    auto act = std::move(action);
    auto then = std::move(completed);
    if (act) act();
    if (then) then();
}

void TweenState::advance(double dt) {
    if (done) return;
    if (!targetsAlive()) {
        done = true;
        return;
    }
    elapsed += dt;
    double t = elapsed - delay;
    if (t + kTimeTolerance < 0) return;
    if (!started) begin();
    if (done) return;
    if (duration <= 0 || (loops > 0 && t + kTimeTolerance >= double(duration) * loops)) {
        applyAt(finalPhase());
        if (!done) finish();
        return;
    }
    double loop = std::floor(std::max(t, 0.0) / duration);
    double phase = std::clamp((t - loop * duration) / duration, 0.0, 1.0);
    if (loopType == LoopType::Yoyo && std::fmod(loop, 2.0) == 1.0) phase = 1 - phase;
    applyAt(phase);
}

void TweenState::kill(bool complete) {
    if (done) return;
    if (!complete || !targetsAlive()) {
        done = true;
        return;
    }
    if (!started) begin();
    if (done) return;
    applyAt(finalPhase());
    if (!done) finish();
}

} // namespace eng::detail
