/*
 * Keeps one shake per world as a system created on first use, and computes the offset from
 * unscaled time alone, so reading it changes no state.
 */
#include "engine/render/CameraShake.h"

#include <cmath>

namespace eng {

void CameraShake::start(World& world, float amplitude, float seconds) {
    CameraShake* s = world.system<CameraShake>();
    if (!s) s = &world.addSystem<CameraShake>();
    const double now = world.time().unscaledTime;
    // The running shake is measured as it is at this moment, so a weak new one can take over once
    // a strong one has faded.
    if (glm::length(s->at(now)) > amplitude || seconds <= 0) return;
    s->mStart = now;
    s->mAmplitude = amplitude;
    s->mSeconds = seconds;
}

Vec2 CameraShake::offset(const World& world) {
    const CameraShake* s = world.system<CameraShake>();
    return s ? s->at(world.time().unscaledTime) : Vec2(0);
}

Vec2 CameraShake::at(double now) const {
    if (mSeconds <= 0) return Vec2(0);
    const float t = static_cast<float>(now - mStart);
    if (t < 0 || t >= mSeconds) return Vec2(0);
    const float fade = 1 - t / mSeconds;
    // The squared fade falls quickly at first: halfway through, a quarter of the amplitude is
    // left.
    const float a = mAmplitude * fade * fade;
    return Vec2(std::sin(t * 71.0f), std::cos(t * 53.0f + 0.7f)) * a;
}

} // namespace eng
