/*
 * Takes in one frame's pointer and keys, keeping the last held state so that presses and releases
 * show as changes.
 */
#include "engine/core/Input.h"

#include <algorithm>

namespace eng {

void Input::beginFrame(const PointerState& pointer, std::vector<std::string> keysPressed) {
    // Must run before mPointer is overwritten.
    mWasHeld = mPointer.held;
    mPointer = pointer;
    if (!pointer.held) mCapturedByInterface = false;
    mKeys = std::move(keysPressed);
}

bool Input::keyPressed(const std::string& key) const { return std::find(mKeys.begin(), mKeys.end(), key) != mKeys.end(); }

} // namespace eng
