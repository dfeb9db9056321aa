// SoundReport: the figures of every sound the library synthesises, checked against the
// rules the game's sounds keep:
//   - peak at most -1 dBFS (no clipping), no DC offset (|mean| under -60 dBFS);
//   - a loop's step across its seam no larger than its largest step inside; a one-off
//     sound starts and ends near silence (no click);
//   - effects within 3 dB of each other in active loudness;
//   - music 6 dB (give or take 1.5) under the effects' mean.
#pragma once

#include "engine/audio/ClipFigures.h"

#include <string>
#include <vector>

namespace eng {

class SoundReport {
public:
    static constexpr float kMaxPeakDb = -1.0f;
    static constexpr float kMaxDcOffset = 0.001f;
    static constexpr float kMaxEdge = 0.01f;
    static constexpr float kEffectSpreadDb = 3.0f;
    static constexpr float kMusicUnderDb = 6.0f;
    static constexpr float kMusicToleranceDb = 1.5f;

    enum class Kind { Effect, Loop, Music };
    struct Entry {
        std::string name;
        Kind kind;
        ClipFigures figures;
    };

    // Synthesises every library sound once.
    static SoundReport build();

    const std::vector<Entry>& entries() const { return mEntries; }
    // Active loudness of the effects (loops included): lowest, highest and mean, dBFS.
    float effectLowDb() const;
    float effectHighDb() const;
    float effectMeanDb() const;
    float musicMeanDb() const;
    // One line per broken rule, naming the sound; empty when every rule holds.
    std::vector<std::string> failures() const;

    static const char* kindName(Kind kind);

private:
    std::vector<Entry> mEntries;
};

} // namespace eng
