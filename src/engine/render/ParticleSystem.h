// ParticleSystem: simulated on the CPU in world space each frame (scaled time), so it
// works headless; the render system draws the live particles as camera-facing quads.
// Emission: `rateOverTime` per second while playing and a burst of `burstCount` when
// play starts; emit(n) adds n at once. Particles start at the emitter within
// `shapeRadius`, moving along the emitter's local +y within `coneAngle` degrees at
// `startSpeed`, live `startLifetime` seconds (a constant), fall with
// `gravityModifier` * 9.81, slow by `drag` per second, grow from `startSize` to
// `endSize` (negative: keep the start size) and fade from `startColor` to `endColor` over
// their life. With `startColors` each particle takes one of those colours at random,
// keeps it and fades out toward the end of its life (alpha 1 - life^4). Particles turn at up to `rotationSpeed` degrees per
// second either way (confetti); the renderer turns their quads in the view.
// Playing a system plays the systems on its child objects too, as the common engines do.
// Its random numbers come from its own generator, never from the game's source.
// Depends on core, math and Sprite.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Sprite.h"

#include <memory>
#include <vector>

namespace eng {

struct Particle {
    Vec3 position{0};
    Vec3 velocity{0};
    float remainingLifetime = 0;
    float startLifetime = 1;
    float size = 0.2f;
    Color color{1, 1, 1, 1};
    float rotation = 0;      // degrees, in the view plane
    float angularSpeed = 0;  // degrees per second
    Color baseColor{1, 1, 1, 1}; // the colour it was born with
};

class ParticleSystem : public Component {
public:
    float duration = 1;       // seconds of one emission cycle
    bool looping = false;
    bool playOnAwake = false;
    float startLifetime = 1;
    float startSpeed = 3;
    float startSize = 0.2f;
    float endSize = -1;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    std::vector<Color> startColors;
    float gravityModifier = 0;
    float drag = 0;
    float rotationSpeed = 0;
    float rateOverTime = 0;
    int burstCount = 10;
    float shapeRadius = 0;
    float coneAngle = 25;
    int maxParticles = 1000;
    std::shared_ptr<Sprite> sprite; // default: a soft dot
    bool additive = false;
    int layerOverride = -1;
    bool drawnByInterface = false; // inside a canvas: the interface draws it among its widgets

    void play(bool withChildren = true);
    // Stops emitting; clear also removes the live particles.
    void stop(bool clear = false);
    void clear() { mParticles.clear(); }
    void emit(int count);
    bool isPlaying() const { return mPlaying; }
    bool isAlive() const { return mPlaying || !mParticles.empty(); }
    size_t particleCount() const { return mParticles.size(); }

    // Copies up to out.size() live particles into `out`; returns how many.
    int getParticles(std::vector<Particle>& out) const;
    // Replaces the first `count` live particles (count <= particleCount()); a particle
    // given a remaining lifetime of 0 or less dies.
    void setParticles(const std::vector<Particle>& in, int count);
    const std::vector<Particle>& particles() const { return mParticles; }

    // Advances by dt seconds (the world calls it through update()).
    void simulate(float dt);

    void awake() override;
    void update() override;
    void onEnable() override;
    void onDisable() override;

private:
    float random01();
    void spawn();

    std::vector<Particle> mParticles;
    bool mPlaying = false;
    float mTime = 0;
    float mEmitDebt = 0;
    uint32_t mSeed = 0x9E3779B9u;
};

} // namespace eng
