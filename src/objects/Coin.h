// Coin: spins in place until the vehicle drives through it, then vanishes with an
// effect and a sound. The vehicle counts it; the reward is paid at the win. Only the
// child "Model" turns: a collider that turned with it would be re-placed in the physics
// world every frame.
#pragma once

#include "engine/core/Component.h"

class Coin : public eng::Component {
public:
    static constexpr float SPIN_SPEED = 80.0f; // degrees per second
    static constexpr float COLLECT_VOLUME = 0.6f;

    float mTimer = 0;  // seconds spun; -1 once collected
    float mOffset = 0; // starting angle, degrees

    void Collect();
    bool IsCollected() const { return mTimer < 0; }

    // The transform that turns: the model child, or the coin itself without one.
    eng::Transform& Spinner();

    void start() override;
    void update() override;
};
