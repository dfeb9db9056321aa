/*
 * Turns a seed into a repeatable stream of numbers. Integer and float draws share one state, so an
 * extra draw anywhere shifts the results after it.
 */
#include "engine/core/Random.h"

namespace eng {

void Random::setSeed(uint64_t seed) {
    mSeed = seed;
    mState = seed ^ 0x9E3779B97F4A7C15ull;
}

// splitmix64: small, fast and well distributed.
uint32_t Random::next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

int Random::range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    // Largest multiple of span within 2^32; higher draws are redrawn to keep the remainder even.
    // For span 10 the limit is 4294967290, so six values are refused.
    uint64_t limit = (uint64_t(1) << 32) - ((uint64_t(1) << 32) % span);
    uint64_t r;
    do r = next();
    while (r >= limit);
    return static_cast<int>(a + static_cast<int64_t>(r % span));
}

// A float holds 24 bits exactly, so the top draw gives exactly 1.
float Random::value() { return static_cast<float>(next() >> 8) / static_cast<float>((1u << 24) - 1); }

float Random::range(float a, float b) { return a + (b - a) * value(); }

} // namespace eng
