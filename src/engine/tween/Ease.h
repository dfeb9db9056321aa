// Easing curves: map a tween's linear progress in [0, 1] to the eased progress.
// Every curve gives 0 at 0 and 1 at 1; the Back curves overshoot in between.
#pragma once

namespace eng {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InBack,
    OutBack,
    InOutBack,
    OutBounce,
};

// Eased progress for the linear progress t (clamped to [0, 1]).
float evaluate(Ease ease, float t);

} // namespace eng
