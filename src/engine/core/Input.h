// The player's input for one frame, as a small value: the platform, the headless
// runner's script and the level bot all produce it the same way.
#pragma once

#include "engine/math/Math.h"

#include <string>
#include <vector>

namespace eng {

struct PointerState {
    bool held = false;
    Vec2 position{0}; // pixels, origin bottom-left
};

class Input {
public:
    // Set once per frame before anything runs.
    void beginFrame(const PointerState& pointer, std::vector<std::string> keysPressed = {});

    // The game's pointer: not held while a press that began on a widget lasts.
    bool pointerHeld() const { return mPointer.held && !mCapturedByInterface; }
    Vec2 pointerPosition() const { return mPointer.position; }
    const PointerState& rawPointer() const { return mPointer; }
    bool pointerPressedThisFrame() const { return mPointer.held && !mWasHeld; }
    bool pointerReleasedThisFrame() const { return !mPointer.held && mWasHeld; }

    // The interface marks a press as its own for as long as the press lasts.
    void setCapturedByInterface(bool captured) { mCapturedByInterface = captured; }
    bool capturedByInterface() const { return mCapturedByInterface; }

    // Key names as the platform reports them in lower case ("n", "b", "escape").
    bool keyPressed(const std::string& key) const;

    Vec2 screenSize{540, 960};

private:
    PointerState mPointer;
    bool mWasHeld = false;
    bool mCapturedByInterface = false;
    std::vector<std::string> mKeys;
};

} // namespace eng
