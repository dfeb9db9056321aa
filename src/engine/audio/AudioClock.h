// AudioClock: the audio time line, seconds in double precision from the engine's
// start. It runs in real time, or, when manual, only moves when advanced (headless
// runs advance it by the frame time so runs stay reproducible; tests step it).
#pragma once

#include <chrono>

namespace eng {

class AudioClock {
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;

public:
    AudioClock() : mOrigin(Clock::now()) {}

    double now() const {
        if (mManual) return mManualTime;
        return Seconds(Clock::now() - mOrigin).count();
    }
    bool manual() const { return mManual; }
    // Switching keeps the current time, so the line never jumps.
    void setManual(bool manual) {
        if (manual == mManual) return;
        double t = now();
        mManual = manual;
        if (manual) mManualTime = t;
        else mOrigin = Clock::now() - std::chrono::duration_cast<Clock::duration>(Seconds(t));
    }
    // Only a manual clock moves; seconds below 0 are ignored.
    void advance(double seconds) {
        if (mManual && seconds > 0) mManualTime += seconds;
    }

private:
    Clock::time_point mOrigin;
    double mManualTime = 0;
    bool mManual = false;
};

} // namespace eng
