// Synth: the small synthesiser that makes the game's sounds at load time. Notes are
// oscillators (sine, square, triangle, saw, noise) with a pitch glide, vibrato and an
// attack-decay-sustain-release envelope, mixed into a mono track; patterns written as
// text ("C5 - E5 . G5") turn into chiptune lines. Noise is seeded, so every run makes
// the same samples.
#pragma once

#include "engine/audio/AudioClip.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng::synth {

constexpr int kSampleRate = 22050;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// Seconds, except sustain, a level 0..1 held until the note's duration ends.
struct Envelope {
    float attack = 0.005f;
    float decay = 0.1f;
    float sustain = 0.0f;
    float release = 0.05f;
};

struct Note {
    Wave wave = Wave::Sine;
    float freq = 440;     // Hz; for noise, how often the noise value changes
    float freqEnd = 0;    // glides to this over the duration; 0 keeps freq
    float start = 0;      // seconds into the track
    float duration = 0.2f; // gate time; the release follows it
    float volume = 0.5f;
    float duty = 0.5f;    // square only
    float vibratoHz = 0;
    float vibratoSemitones = 0;
    Envelope env;
};

// Frequency of a note name ("A4" = 440, "C#5", "Bb3"); 0 when it is no note.
float noteFrequency(std::string_view name);

class Track {
public:
    explicit Track(double seconds, int sampleRate = kSampleRate);
    // How many samples a track of `seconds` has after makeLoop(crossfade) (0: none),
    // known without making it.
    static size_t framesFor(double seconds, float crossfadeSeconds, int sampleRate = kSampleRate);

    void add(const Note& note);
    // Steps of `stepSeconds` separated by spaces: a note name, "." rest, "-" holds the
    // previous note one more step. `voice` gives wave, volume and envelope.
    void addPattern(std::string_view pattern, float stepSeconds, const Note& voice, float start = 0);
    // Drum steps: "k" kick, "s" snare, "h" hat, "." rest.
    void addDrums(std::string_view pattern, float stepSeconds, float volume, float start = 0);
    // One-pole low-pass from `fromHz` to `toHz` over the track.
    void lowpass(float fromHz, float toHz);
    // Folds the last `crossfadeSeconds` over the start and drops them, so the track
    // loops without a seam; it ends that much shorter.
    void makeLoop(float crossfadeSeconds);
    // Takes out the mean. A loop drops it evenly, so its seam stays; a one-off sound
    // drops it under a raised-cosine bump, so it still starts and ends on silence.
    void removeDc(bool loop);
    // Scales, then bends samples above `knee` smoothly so none reaches `ceiling`.
    void gainAndLimit(float gain, float knee, float ceiling);

    double seconds() const { return static_cast<double>(mSamples.size()) / mRate; }
    const std::vector<float>& samples() const { return mSamples; }
    std::shared_ptr<AudioClip> toClip(std::string name) const;

private:
    std::vector<float> mSamples;
    int mRate;
    uint32_t mSeed = 0x9E3779B9u;
};

} // namespace eng::synth
