// Frame time, time scale and the fixed physics step. Components read time from here,
// never from a clock: headless runs use a fixed frame time so runs are reproducible.
#pragma once

namespace eng {

struct Time {
    static constexpr float kFixedStep = 0.02f;      // seconds of scaled time per physics step
    static constexpr float kMaxStepsPerFrame = 0.333f; // seconds of steps at most per frame

    float timeScale = 1.0f;
    float unscaledDeltaTime = 0;
    float scaledDeltaTime = 0;
    double time = 0;          // scaled seconds since start
    double unscaledTime = 0;  // real seconds since start
    double fixedTime = 0;     // scaled seconds covered by physics steps
    long frameCount = 0;
    int targetFrameRate = -1; // -1: platform default
    bool inFixedStep = false;

    // The frame time times the time scale; the fixed step inside FixedUpdate.
    float deltaTime() const { return inFixedStep ? kFixedStep : scaledDeltaTime; }
    float fixedDeltaTime() const { return kFixedStep; }
};

} // namespace eng
