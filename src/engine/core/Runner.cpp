/*
 * Steps the world with a fixed frame time, feeding it the pointer state scripted for the runner's
 * lifetime frame number, or a default one.
 */
#include "engine/core/Runner.h"

namespace eng {

long Runner::run(long frames) {
    return runUntil([] { return false; }, frames);
}

// A limit of zero or less runs no frame and does not call `done`.
long Runner::runUntil(const std::function<bool()>& done, long maxFrames) {
    long n = 0;
    while (n < maxFrames) {
        PointerState p = mScript ? mScript(mFrame) : PointerState{};
        mWorld.frame(mFrameTime, p);
        ++mFrame;
        ++n;
        if (done()) break;
    }
    return n;
}

} // namespace eng
