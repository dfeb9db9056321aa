// Bomb: explodes when the vehicle touches it and sets off its neighbours a moment
// later. Once exploded the component is disabled, which marks the bomb as spent.
#pragma once

#include "engine/core/Component.h"

class Bomb : public eng::Component {
public:
    static constexpr float CHAIN_RADIUS = 8.0f;
    static constexpr float CHAIN_DELAY = 0.1f;
    static constexpr float BLAST_VOLUME = 0.15f;
    // The picture shakes with a blast (the camera and the physics stay put).
    static constexpr float SHAKE_AMPLITUDE = 0.22f;
    static constexpr float SHAKE_SECONDS = 0.35f;

    float mCountdown = 0; // seconds left; 0 means no countdown was ever started

    void StartExplodeCountdown(float duration);
    void Explode();

    void update() override;
};
