/*
 * Measures a clip's level, offset and discontinuities from mono float samples; 16-bit clips are
 * converted first and take the same path. Loudness is taken over the active windows only, so
 * silence around a sound does not lower it.
 */
#include "engine/audio/ClipFigures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace eng {

// Level 1 gives 0 dB and 0.1 gives -20. The floor avoids the logarithm of 0 and meets the curve at
// 1e-6.
float ClipFigures::toDb(float level) { return level > 1e-6f ? 20.0f * std::log10(level) : -120.0f; }

float ClipFigures::activeRms(std::span<const float> samples, int sampleRate) {
    const size_t window = std::max<size_t>(1, static_cast<size_t>(kWindowSeconds * static_cast<float>(sampleRate)));
    std::vector<double> energy; // sum of squares per window
    std::vector<size_t> counts;
    for (size_t at = 0; at < samples.size(); at += window) {
        const size_t end = std::min(samples.size(), at + window);
        double e = 0;
        for (size_t i = at; i < end; ++i) e += static_cast<double>(samples[i]) * samples[i];
        energy.push_back(e);
        // The last window may be short, so means use its real count.
        counts.push_back(end - at);
    }
    double loudest = 0;
    for (size_t w = 0; w < energy.size(); ++w) loudest = std::max(loudest, energy[w] / static_cast<double>(counts[w]));
    if (loudest <= 0) return 0;
    // Divides by 10 and not 20 because these are energies: a range of 20 dB would put the gate at
    // a hundredth of the loudest window.
    const double gate = loudest * std::pow(10.0, -kActiveRangeDb / 10.0);
    double sum = 0;
    size_t n = 0;
    for (size_t w = 0; w < energy.size(); ++w)
        if (energy[w] / static_cast<double>(counts[w]) >= gate) sum += energy[w], n += counts[w];
    return n ? static_cast<float>(std::sqrt(sum / static_cast<double>(n))) : 0.0f;
}

ClipFigures ClipFigures::of(std::span<const float> s, int sampleRate) {
    ClipFigures f;
    if (s.empty() || sampleRate <= 0) return f;
    f.seconds = static_cast<double>(s.size()) / sampleRate;
    float peak = 0;
    double sum = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        peak = std::max(peak, std::abs(s[i]));
        sum += s[i];
        if (i > 0) f.maxStep = std::max(f.maxStep, std::abs(s[i] - s[i - 1]));
    }
    f.peakDb = toDb(peak);
    f.dcOffset = static_cast<float>(sum / static_cast<double>(s.size()));
    f.activeRmsDb = toDb(activeRms(s, sampleRate));
    f.edgeStart = std::abs(s.front());
    f.edgeEnd = std::abs(s.back());
    // The jump heard when the clip loops from its last sample to its first.
    f.seamStep = std::abs(s.front() - s.back());
    return f;
}

// Reads the first channel only: in stereo, frame 3 comes from pcm[6].
ClipFigures ClipFigures::of(const AudioClip& clip) {
    std::vector<float> mono(clip.frames());
    const auto& pcm = clip.pcm();
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = static_cast<float>(pcm[i * static_cast<size_t>(clip.channels())]) / 32768.0f;
    return of(mono, clip.sampleRate());
}

} // namespace eng
