// The one seeded random source of the game. Same seed, same sequence, on every
// platform (no std distributions, whose results differ between libraries).
#pragma once

#include <cstdint>

namespace eng {

class Random {
public:
    explicit Random(uint64_t seed = 1) { setSeed(seed); }
    void setSeed(uint64_t seed);
    uint64_t seed() const { return mSeed; }

    uint32_t next();
    // Integer in [a, b); a when b <= a.
    int range(int a, int b);
    // Float in [a, b], both ends included.
    float range(float a, float b);
    // Float in [0, 1].
    float value();

private:
    uint64_t mSeed = 1;
    uint64_t mState = 0;
};

} // namespace eng
