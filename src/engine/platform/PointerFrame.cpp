/*
 * Gathers pointer events between two report() calls; each report() closes a frame and clears its
 * press mark.
 */
#include "engine/platform/PointerFrame.h"

namespace eng {

void PointerFrame::press(const Vec2& at) {
    if (!mState.held) {
        mPressedThisFrame = true;
        mPressAt = at;
    }
    mState.held = true;
    mState.position = at;
}

void PointerFrame::release(const Vec2& at) {
    mState.held = false;
    mState.position = at;
}

void PointerFrame::move(const Vec2& at) { mState.position = at; }

PointerState PointerFrame::report() {
    PointerState out = mState;
    // If the last frame already reported held, the release goes out now, so the game sees a gap
    // between two quick taps.
    if (mPressedThisFrame && !out.held && !mReportedHeld) {
        out.held = true; // the tap's release waits for the next frame
        out.position = mPressAt;
    }
    mReportedHeld = out.held;
    mPressedThisFrame = false;
    return out;
}

} // namespace eng
