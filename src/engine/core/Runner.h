// Headless runner: drives a world with a fixed frame time and a scripted pointer, so
// tests, tools and the level bot reproduce a run exactly.
#pragma once

#include "engine/core/World.h"

#include <functional>

namespace eng {

class Runner {
public:
    using Script = std::function<PointerState(long frame)>;

    explicit Runner(World& world, float frameTime = 1.0f / 60.0f) : mWorld(world), mFrameTime(frameTime) {}

    void setScript(Script script) { mScript = std::move(script); }
    // Runs `frames` frames; returns the number run.
    long run(long frames);
    // Runs until `done` holds (checked after each frame) or `maxFrames` pass.
    long runUntil(const std::function<bool()>& done, long maxFrames);
    long frame() const { return mFrame; }

private:
    World& mWorld;
    float mFrameTime;
    Script mScript;
    long mFrame = 0;
};

} // namespace eng
