// ClipFigures: the measured quality of a sound, for the rules every clip of the game
// keeps: peak at most -1 dBFS, no DC offset, loops without a seam, effects matched in
// loudness and music under them. Loudness is the RMS of the clip's active part: the
// 10 ms windows within 20 dB of its loudest window, so a short click and a long cheer
// compare by how loud they sound while they sound, not by their silent tails.
#pragma once

#include "engine/audio/AudioClip.h"

#include <span>

namespace eng {

struct ClipFigures {
    static constexpr float kWindowSeconds = 0.01f;
    static constexpr float kActiveRangeDb = 20.0f;

    double seconds = 0;
    float peakDb = -120;      // dBFS of the largest sample
    float dcOffset = 0;       // mean sample, in full scale
    float activeRmsDb = -120; // dBFS
    float edgeStart = 0;      // |first sample|, full scale
    float edgeEnd = 0;        // |last sample|, full scale
    float seamStep = 0;       // |first - last|: the step a loop takes across its seam
    float maxStep = 0;        // the largest step between neighbouring samples

    // Mono samples in full scale (1.0 = 0 dBFS).
    static ClipFigures of(std::span<const float> samples, int sampleRate);
    // A clip's first channel.
    static ClipFigures of(const AudioClip& clip);
    // RMS of the active part, in full scale (0 for silence).
    static float activeRms(std::span<const float> samples, int sampleRate);

    static float toDb(float level);
};

} // namespace eng
