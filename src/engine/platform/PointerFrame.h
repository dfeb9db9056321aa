// PointerFrame: folds one frame's pointer events into the state the frame reports. A
// press and its release inside one frame (a tap of a few milliseconds) would otherwise
// vanish: this frame reports the press, the next one the release, so the tap clicks a
// button and counts as a one-frame press for the game.
// Depends on core (PointerState).
#pragma once

#include "engine/core/Input.h"

namespace eng {

class PointerFrame {
public:
    void press(const Vec2& at);   // the pointer went down (pixels of the game's area)
    void release(const Vec2& at); // it came up
    void move(const Vec2& at);
    // What this frame reports; the next frame's events follow.
    PointerState report();

private:
    PointerState mState;
    bool mReportedHeld = false;
    bool mPressedThisFrame = false;
    Vec2 mPressAt{0};
};

} // namespace eng
