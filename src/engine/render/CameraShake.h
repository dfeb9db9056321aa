// CameraShake: a short shake of the main camera's picture (a blast, a hard landing).
// It moves only what is drawn: the camera's transform, its rays and everything the game
// reads stay still. The shake fades out over its duration in real time; a stronger one
// replaces a weaker one. The pattern is fixed (no random numbers), so runs repeat.
// Depends on core.
#pragma once

#include "engine/core/World.h"
#include "engine/math/Math.h"

namespace eng {

class CameraShake : public World::System {
public:
    // Shakes by up to `amplitude` world units for `seconds`.
    static void start(World& world, float amplitude, float seconds);
    // The picture's offset now, in the camera's right and up directions; zero when still.
    static Vec2 offset(const World& world);

private:
    Vec2 at(double now) const;

    double mStart = 0;
    float mAmplitude = 0;
    float mSeconds = 0;
};

} // namespace eng
