// Private: one tween or delayed call as the Tweens system advances it.
#pragma once

#include "engine/tween/Tween.h"

#include <functional>
#include <string>

namespace eng::detail {

struct TweenState {
    TweenTarget target;  // setTarget may change it
    TweenTarget subject; // the transform a transform tween writes; fixed
    std::string id;
    bool ignoreTimeScale = false;
    float duration = 0;
    float delay = 0;
    int loops = 1; // -1: forever
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    std::function<void()> startup;    // reads start values when the delay is over
    std::function<void(float)> apply; // eased progress
    std::function<void()> action;     // a delayed call's function
    std::function<void()> completed;  // onComplete

    double elapsed = 0; // seconds advanced, delay included
    bool started = false;
    bool done = false; // finished or killed

    // One frame of the tween's own time; callbacks may kill or create tweens.
    void advance(double dt);
    // Kill; with complete, jump to the end value and call back first.
    void kill(bool complete);
    bool targetsAlive() const;

private:
    void begin();
    void applyAt(double phase);
    double finalPhase() const;
    void finish();
};

} // namespace eng::detail
