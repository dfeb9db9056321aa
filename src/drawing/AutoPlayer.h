// AutoPlayer: plays the game in the window as a demo, through the same pointer a
// player uses: presses Play, draws each pad's hint route, holds to drive, then moves
// on to the next level (or retries) from the result screen.
#pragma once

#include "engine/core/Input.h"

#include <deque>

namespace eng {
class World;
}

class AutoPlayer {
public:
    // The pointer for this frame of `world`.
    eng::PointerState Next(eng::World& world);

private:
    enum class Phase { Start, Drive, Result };

    void BeginScene(eng::World& world);
    void QueueStrokes(eng::World& world);
    bool QueueClick(eng::World& world, const char* button);
    double Elapsed(const eng::World& world) const;

    Phase mPhase = Phase::Start;
    int mSceneLoad = -1;
    double mPhaseStart = 0;
    eng::Vec2 mDrivePixel{0};
    std::deque<eng::PointerState> mQueue;
};
