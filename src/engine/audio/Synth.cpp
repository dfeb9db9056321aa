/*
 * Mixes notes into a buffer of samples and then shapes the whole buffer. addPattern() and
 * addDrums() turn text into notes for add(), which sums oscillator times envelope onto what is
 * already there. The shaping methods work on the samples present when they are called, so notes
 * come first. makeLoop() changes the mean and removeDc() can move peaks, so gainAndLimit() bounds
 * the result only when it runs last.
 */
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <sstream>

namespace eng::synth {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A zero state would stay zero for ever, so the seed must not be 0; from any other seed it never
// gets there.
uint32_t nextRandom(uint32_t& state) {
    // xorshift32: cheap, and the same on every platform
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

float envelopeAt(const Envelope& e, float t, float gate) {
    float level;
    if (t < e.attack) level = e.attack > 0 ? t / e.attack : 1.0f;
    else if (t < e.attack + e.decay) level = 1.0f - (1.0f - e.sustain) * (t - e.attack) / e.decay;
    else level = e.sustain;
    // The call below passes t equal to gate and returns here, so the recursion is one level deep.
    // A gate that closes halfway up the attack releases from 0.5, not from 1.
    if (t <= gate) return level;
    // Release from where the envelope stood when the gate closed.
    float atGate = envelopeAt(e, gate, gate);
    if (e.release <= 0) return 0;
    return std::max(0.0f, atGate * (1.0f - (t - gate) / e.release));
}

float oscillator(Wave w, double phase, float duty, float noise) {
    double p = phase - std::floor(phase);
    switch (w) {
    case Wave::Sine: return static_cast<float>(std::sin(kTwoPi * p));
    case Wave::Square: return (p < duty ? 1.0f : -1.0f) - (2.0f * duty - 1.0f); // no DC at narrow duties
    case Wave::Triangle: return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    case Wave::Saw: return static_cast<float>(2 * p - 1);
    case Wave::Noise: return noise;
    }
    return 0;
}

std::vector<std::string> steps(std::string_view pattern) {
    std::istringstream in{std::string(pattern)};
    std::vector<std::string> out;
    for (std::string s; in >> s;) out.push_back(s);
    return out;
}

} // namespace

float noteFrequency(std::string_view name) {
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G from C
    if (name.size() < 2) return 0;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G') return 0;
    int semitone = kSemitone[letter - 'A'];
    size_t i = 1;
    if (name[i] == '#') ++semitone, ++i;
    else if (name[i] == 'b') --semitone, ++i;
    // One octave digit must end the name. The length is tested first, which keeps "C#" from
    // reading past its end.
    if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    int octave = name[i] - '0';
    // C5 is 12 + 0 - 9 = 3 semitones above A4, which gives 523.25 Hz.
    int fromA4 = (octave - 4) * 12 + semitone - 9;
    return 440.0f * std::pow(2.0f, fromA4 / 12.0f);
}

namespace {
size_t lengthOf(double seconds, int rate) { return static_cast<size_t>(std::max(seconds, 0.0) * rate); }
size_t fadeOf(float crossfadeSeconds, int rate) { return static_cast<size_t>(crossfadeSeconds * rate); }
} // namespace

Track::Track(double seconds, int sampleRate) : mSamples(lengthOf(seconds, sampleRate)), mRate(sampleRate) {}

// Follows makeLoop() and shares its rounding helpers, so the count matches the finished track: 2 s
// with a 0.5 s crossfade at 22050 Hz is 44100 - 11025 = 33075.
size_t Track::framesFor(double seconds, float crossfadeSeconds, int sampleRate) {
    const size_t length = lengthOf(seconds, sampleRate);
    const size_t fade = crossfadeSeconds > 0 ? fadeOf(crossfadeSeconds, sampleRate) : 0;
    return fade == 0 || fade >= length ? length : length - fade;
}

void Track::add(const Note& n) {
    const float total = n.duration + n.env.release;
    const auto first = static_cast<long>(n.start * mRate);
    const auto count = static_cast<long>(total * mRate);
    const bool glide = n.freqEnd > 0 && n.freqEnd != n.freq && n.duration > 0;
    double phase = 0;
    double noisePhase = 0;
    float noise = 0;
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        if (at < 0) continue;
        if (at >= static_cast<long>(mSamples.size())) break;
        float t = static_cast<float>(i) / mRate;
        // The pitch moves by equal ratios: 150 to 45 Hz passes about 82 Hz halfway. It then holds
        // at freqEnd through the release.
        float f = glide ? n.freq * std::pow(n.freqEnd / n.freq, std::min(t / n.duration, 1.0f)) : n.freq;
        if (n.vibratoHz > 0)
            f *= std::pow(2.0f, n.vibratoSemitones / 12.0f * std::sin(static_cast<float>(kTwoPi) * n.vibratoHz * t));
        // Phase is summed per sample, in cycles, because freq * t would jump while the pitch
        // changes.
        phase += f / mRate;
        noisePhase += f / mRate;
        // A value is held until a full noise cycle has passed; at 9000 Hz and 22050 samples a
        // second that is 2.45 samples on average. mSeed carries on between notes, so the order of
        // add() calls affects the noise.
        if (n.wave == Wave::Noise && (i == 0 || noisePhase >= 1)) {
            noisePhase -= std::floor(noisePhase);
            noise = static_cast<float>(nextRandom(mSeed) & 0xFFFF) / 32767.5f - 1.0f;
        }
        const float level = n.volume * envelopeAt(n.env, t, n.duration);
        mSamples[static_cast<size_t>(at)] += level * oscillator(n.wave, phase, n.duty, noise);
    }
}

void Track::addPattern(std::string_view pattern, float stepSeconds, const Note& voice, float start) {
    Note current;
    bool open = false;
    // A note is added only once its end is known, since a following "-" may lengthen it: at 0.2 s
    // steps "C5 -" lasts 0.18 + 0.2 = 0.38 s.
    auto flush = [&] {
        if (open) add(current);
        open = false;
    };
    float t = start;
    for (const std::string& s : steps(pattern)) {
        if (s == "-") {
            if (open) current.duration += stepSeconds;
        } else {
            flush();
            if (float f = noteFrequency(s); f > 0) {
                current = voice;
                current.freq = f;
                current.freqEnd = 0;
                current.start = t;
                current.duration = stepSeconds * 0.9f; // a hair of air between notes
                open = true;
            }
        }
        t += stepSeconds;
    }
    flush();
}

void Track::addDrums(std::string_view pattern, float stepSeconds, float volume, float start) {
    float t = start;
    for (const std::string& s : steps(pattern)) {
        Note n;
        n.start = t;
        n.env = {0.001f, 0.0f, 1.0f, 0.0f};
        if (s == "k") {
            n.wave = Wave::Sine, n.freq = 150, n.freqEnd = 45, n.duration = 0.12f, n.volume = volume;
            n.env = {0.001f, 0.12f, 0.0f, 0.02f};
            add(n);
        } else if (s == "s") {
            n.wave = Wave::Noise, n.freq = 9000, n.duration = 0.1f, n.volume = volume * 0.6f;
            n.env = {0.001f, 0.1f, 0.0f, 0.02f};
            add(n);
        } else if (s == "h") {
            n.wave = Wave::Noise, n.freq = 20000, n.duration = 0.03f, n.volume = volume * 0.25f;
            n.env = {0.001f, 0.03f, 0.0f, 0.01f};
            add(n);
        }
        t += stepSeconds;
    }
}

void Track::lowpass(float fromHz, float toHz) {
    float y = 0;
    const size_t n = mSamples.size();
    for (size_t i = 0; i < n; ++i) {
        float u = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        float cutoff = fromHz * std::pow(toHz / fromHz, u);
        float a = 1.0f - std::exp(-static_cast<float>(kTwoPi) * cutoff / mRate);
        y += a * (mSamples[i] - y);
        mSamples[i] = y;
    }
}

void Track::makeLoop(float crossfadeSeconds) {
    const size_t fade = fadeOf(crossfadeSeconds, mRate);
    if (fade == 0 || fade >= mSamples.size()) return;
    const size_t length = mSamples.size() - fade;
    // At i = 0 the sample is wholly the one that followed the new last sample, so the wrap
    // continues the old waveform. Reads at length + i stay ahead of the writes.
    for (size_t i = 0; i < fade; ++i) {
        float w = static_cast<float>(i) / static_cast<float>(fade);
        mSamples[i] = mSamples[i] * w + mSamples[length + i] * (1.0f - w);
    }
    mSamples.resize(length);
}

void Track::removeDc(bool loop) {
    const size_t n = mSamples.size();
    if (n < 2) return;
    double sum = 0;
    for (float s : mSamples) sum += s;
    const double mean = sum / static_cast<double>(n);
    if (loop) {
        for (float& s : mSamples) s -= static_cast<float>(mean);
        return;
    }
    // The bump sin^2 averages 1/2, so twice the mean under it takes the mean out exactly.
    for (size_t i = 0; i < n; ++i) {
        const double w = std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1));
        // The factor n / (n - 1) is there because the weights add up to (n - 1) / 2, not n / 2:
        // for n = 5 they are 0, 0.5, 1, 0.5, 0, which makes 2.
        mSamples[i] -= static_cast<float>(2.0 * mean * w * w * static_cast<double>(n) / static_cast<double>(n - 1));
    }
}

void Track::gainAndLimit(float gain, float knee, float ceiling) {
    const float room = ceiling - knee;
    for (float& s : mSamples) {
        const float v = s * gain;
        const float a = std::abs(v);
        // With knee 0.8 and ceiling 0.9, a value of 1.0 becomes 0.8 + 0.1 * tanh(2) = 0.896. The
        // curve leaves the knee at slope 1, so there is no corner. Without room above the knee
        // only the gain applies.
        s = a <= knee || room <= 0 ? v : std::copysign(knee + room * std::tanh((a - knee) / room), v);
    }
}

std::shared_ptr<AudioClip> Track::toClip(std::string name) const {
    return AudioClip::fromSamples(std::move(name), mSamples, mRate);
}

} // namespace eng::synth
