/*
 * Emits, moves and retires particles held in one vector. Each simulate() call first ages and moves
 * the live ones, then drops the expired, and only then emits, so a new particle takes its first
 * step on the next call. Stopping ends emission but leaves the live particles to finish their
 * lives.
 */
#include "engine/render/ParticleSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderScene.h"

#include <algorithm>
#include <cmath>

namespace eng {

float ParticleSystem::random01() {
    // xorshift32: cheap, and private so the game's random sequence is untouched.
    mSeed ^= mSeed << 13;
    mSeed ^= mSeed >> 17;
    mSeed ^= mSeed << 5;
    // The low 24 bits fit a float exactly, so the result runs from 0 to 1 with both ends possible.
    return (mSeed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ParticleSystem::awake() {
    if (playOnAwake) play();
}

// Restarts the cycle clock and fires a burst but keeps the particles already alive. Children are
// started with false so that they do not walk their own children in turn.
void ParticleSystem::play(bool withChildren) {
    mPlaying = true;
    mTime = 0;
    mEmitDebt = 0;
    emit(burstCount);
    if (!withChildren) return;
    for (ParticleSystem* child : gameObject().getComponentsInChildren<ParticleSystem>())
        if (child != this && &child->gameObject() != &gameObject()) child->play(false);
}

void ParticleSystem::stop(bool clearParticles) {
    mPlaying = false;
    if (clearParticles) mParticles.clear();
}

void ParticleSystem::spawn() {
    if (static_cast<int>(mParticles.size()) >= maxParticles) return;
    Particle p;
    const Transform& t = transform();
    // The square root spreads particles evenly over the disc: a draw of 0.25 lands at half the
    // radius, which encloses a quarter of the area.
    float a = random01() * 2 * math::kPi, r = shapeRadius * std::sqrt(random01());
    p.position = t.position() + t.rotation() * Vec3(r * std::cos(a), 0, r * std::sin(a));
    float tilt = coneAngle * math::kDeg2Rad * random01(), spin = random01() * 2 * math::kPi;
    Vec3 local(std::sin(tilt) * std::cos(spin), std::cos(tilt), std::sin(tilt) * std::sin(spin));
    p.velocity = t.rotation() * local * startSpeed;
    p.remainingLifetime = p.startLifetime = startLifetime;
    p.size = startSize;
    p.color = p.baseColor = startColor;
    if (!startColors.empty()) {
        // random01() can return exactly 1, which would index past the end. With three colours, 0.5
        // picks index 1 and 1.0 is held at 2.
        const size_t i = std::min(startColors.size() - 1, static_cast<size_t>(random01() * startColors.size()));
        p.color = p.baseColor = startColors[i];
    }
    if (rotationSpeed != 0) {
        p.rotation = random01() * 360;
        p.angularSpeed = (random01() * 2 - 1) * rotationSpeed;
    }
    mParticles.push_back(p);
}

void ParticleSystem::emit(int count) {
    for (int i = 0; i < count; ++i) spawn();
}

// The caller sizes `out` beforehand; it is never grown, so an empty vector receives nothing and 0
// is returned.
int ParticleSystem::getParticles(std::vector<Particle>& out) const {
    int n = static_cast<int>(std::min(out.size(), mParticles.size()));
    std::copy(mParticles.begin(), mParticles.begin() + n, out.begin());
    return n;
}

void ParticleSystem::setParticles(const std::vector<Particle>& in, int count) {
    count = std::clamp(count, 0, static_cast<int>(std::min(in.size(), mParticles.size())));
    std::copy(in.begin(), in.begin() + count, mParticles.begin());
    std::erase_if(mParticles, [](const Particle& p) { return p.remainingLifetime <= 0; });
}

void ParticleSystem::simulate(float dt) {
    if (dt <= 0) return;
    Vec3 g(0, -9.81f * gravityModifier, 0);
    // Held at zero so a long step stops a particle instead of reversing it: drag 20 with dt 0.1
    // would otherwise give -1.
    const float keep = std::max(0.0f, 1 - drag * dt);
    for (auto& p : mParticles) {
        p.remainingLifetime -= dt;
        p.velocity = (p.velocity + g * dt) * keep;
        p.position += p.velocity * dt;
        p.rotation += p.angularSpeed * dt;
        float life = p.startLifetime > 0 ? math::clamp01(1 - p.remainingLifetime / p.startLifetime) : 1;
        // Colour is recomputed on every step, so a colour written through setParticles() lasts
        // only until here; with `startColors` set, a changed baseColor does carry through.
        if (startColors.empty()) {
            p.color = Color(math::lerp(startColor.r, endColor.r, life), math::lerp(startColor.g, endColor.g, life),
                            math::lerp(startColor.b, endColor.b, life), math::lerp(startColor.a, endColor.a, life));
        } else {
            const float fade = life * life * life * life; // keeps its colour, then fades at the end
            p.color = Color(p.baseColor.r, p.baseColor.g, p.baseColor.b, p.baseColor.a * (1 - fade));
        }
        if (endSize >= 0) p.size = math::lerp(startSize, endSize, life);
    }
    std::erase_if(mParticles, [](const Particle& p) { return p.remainingLifetime <= 0; });
    if (!mPlaying) return;
    mTime += dt;
    mEmitDebt += rateOverTime * dt;
    // Whole particles are emitted and the fraction is carried over: a rate of 30 at 60 steps a
    // second adds 0.5 a step, giving one particle every second step.
    int n = static_cast<int>(mEmitDebt);
    mEmitDebt -= n;
    emit(n);
    if (mTime >= duration) {
        if (looping) {
            // Keeps the overshoot so cycles do not drift, and the floor avoids a remainder by
            // zero. A step that spans several cycles still fires one burst.
            mTime = std::fmod(mTime, std::max(duration, 1e-3f));
            emit(burstCount);
        } else {
            mPlaying = false;
        }
    }
}

void ParticleSystem::update() {
    if (World* w = world()) simulate(w->time().deltaTime());
}

void ParticleSystem::onEnable() { RenderScene::of(*world()).add(*this); }
void ParticleSystem::onDisable() { RenderScene::of(*world()).remove(*this); }

} // namespace eng
