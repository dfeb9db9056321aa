/*
 * Supplies the game's sounds from WAV files or, failing that, from recipes. A recipe holds a
 * length and a function that writes notes into a track; master() then brings the track to a common
 * loudness, and the result becomes 16-bit samples. load() puts off that work until the clip needs
 * its samples, while synthesise() does it at once. Names pass through keyOf() before the recipe
 * table is searched, so different spellings of a path meet in one key.
 */
#include "engine/audio/SoundLibrary.h"

#include "engine/audio/ClipFigures.h"
#include "engine/audio/Synth.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>

namespace eng {
namespace {

using namespace synth;

// Times are in seconds. Fields not set here keep the Note defaults; callers change duty or vibrato
// on the returned note before adding it.
Note tone(Wave w, float freq, float start, float duration, float volume, Envelope env = {}) {
    Note n;
    n.wave = w, n.freq = freq, n.start = start, n.duration = duration, n.volume = volume, n.env = env;
    return n;
}

Note glide(Wave w, float from, float to, float start, float duration, float volume, Envelope env = {}) {
    Note n = tone(w, from, start, duration, volume, env);
    n.freqEnd = to;
    return n;
}

float hz(const char* note) { return noteFrequency(note); }

// --- effects ---

void click(Track& t) {
    t.add(tone(Wave::Square, 1400, 0, 0.012f, 0.5f, {0.001f, 0.012f, 0, 0.01f}));
    t.add(tone(Wave::Noise, 8000, 0, 0.008f, 0.2f, {0.0005f, 0.008f, 0, 0.004f}));
}

void coin(Track& t) {
    t.add(tone(Wave::Square, hz("B5"), 0, 0.07f, 0.35f, {0.002f, 0.05f, 0.6f, 0.01f}));
    // Starts at 0.07 s, just where the first note's duration ends, so the two are heard as one
    // rising step.
    t.add(tone(Wave::Square, hz("E6"), 0.07f, 0.05f, 0.35f, {0.002f, 0.3f, 0.0f, 0.3f}));
}

void earnCoin(Track& t) {
    t.add(tone(Wave::Triangle, hz("E6"), 0, 0.05f, 0.5f, {0.002f, 0.05f, 0.5f, 0.02f}));
    t.add(tone(Wave::Triangle, hz("B6"), 0.05f, 0.05f, 0.5f, {0.002f, 0.25f, 0.0f, 0.2f}));
}

void explosion(Track& t) {
    t.add(glide(Wave::Noise, 6000, 300, 0, 1.0f, 0.9f, {0.002f, 1.0f, 0.0f, 0.3f}));
    t.add(glide(Wave::Sine, 110, 35, 0, 0.6f, 0.8f, {0.002f, 0.6f, 0.0f, 0.1f}));
    // Called after both layers are added, so the filter works on the noise and the low sine
    // together.
    t.lowpass(5000, 400);
}

void spring(Track& t) {
    Note n = glide(Wave::Triangle, 180, 520, 0, 0.45f, 0.7f, {0.003f, 0.45f, 0.0f, 0.1f});
    n.vibratoHz = 14, n.vibratoSemitones = 2.5f;
    t.add(n);
}

// Whole cycles of every partial in one second; the crossfade hides the filter's seam.
void engineLoop(Track& t) {
    // The tones fill the recipe's 1.05 s at a flat level. The crossfade folds 0.05 s away, and in
    // the 1 s left 55, 110 and 27 Hz make whole cycles. A frequency such as 27.5 would meet the
    // seam half a cycle off.
    t.add(tone(Wave::Saw, 55, 0, 1.05f, 0.35f, {0, 0, 1, 0}));
    t.add(tone(Wave::Square, 110, 0, 1.05f, 0.15f, {0, 0, 1, 0}));
    t.add(tone(Wave::Sine, 27, 0, 1.05f, 0.2f, {0, 0, 1, 0}));
    t.lowpass(900, 900);
}

void windLoop(Track& t) {
    // Noise has no cycles to line up, so the recipe relies on a longer crossfade: 0.2 s of the 2.2
    // s, leaving a 2 s loop.
    t.add(tone(Wave::Noise, 3000, 0, 2.2f, 0.6f, {0, 0, 1, 0}));
    t.lowpass(700, 700);
}

void win(Track& t) {
    // The zeros for pitch, start and duration are placeholders, as the pattern and its step supply
    // them; the voice gives timbre, volume and envelope.
    Note lead = tone(Wave::Square, 0, 0, 0, 0.3f, {0.004f, 0.08f, 0.6f, 0.08f});
    lead.duty = 0.25f;
    t.addPattern("C5 E5 G5 C6 - - - -", 0.11f, lead);
    // Both patterns have eight steps, so they end together at 0.88 s, and the rest of the recipe's
    // 1.3 s is room for the last notes to fade.
    t.addPattern("C4 . G4 . C5 - - -", 0.11f, tone(Wave::Triangle, 0, 0, 0, 0.35f, {0.004f, 0.1f, 0.7f, 0.1f}));
}

void lose(Track& t) {
    Note lead = tone(Wave::Square, 0, 0, 0, 0.3f, {0.004f, 0.1f, 0.6f, 0.1f});
    t.addPattern("G4 . F#4 . F4 . E4 - - -", 0.1f, lead);
    // E4 is the seventh step of the lead and so begins at 6 * 0.1 = 0.6 s; this glide starts with
    // it. Changing the step means moving this start as well.
    Note last = glide(Wave::Triangle, hz("E3"), hz("C3"), 0.6f, 0.45f, 0.4f, {0.004f, 0.2f, 0.5f, 0.15f});
    t.add(last);
}

void matchEnd(Track& t) {
    Note lead = tone(Wave::Square, 0, 0, 0, 0.28f, {0.003f, 0.06f, 0.5f, 0.06f});
    lead.duty = 0.125f;
    t.addPattern("G5 C6 E6 G6 - E6 G6 - - -", 0.08f, lead);
}

void cheers(Track& t) {
    for (int i = 0; i < 9; ++i) {
        // Scatters the nine bursts unevenly but the same way each time: i = 2 starts at 0.05 * 4 +
        // 0.08 = 0.28 s, i = 3 at 0.05 * 2 + 0.12 = 0.22 s. The latest, i = 5, starts at 0.4 s and
        // its 0.9 s fit in the recipe's 1.8 s.
        float start = 0.05f * static_cast<float>(i * i % 7) + 0.04f * static_cast<float>(i);
        t.add(tone(Wave::Noise, 2500 + 400.0f * static_cast<float>(i % 4), start, 0.9f, 0.25f, {0.15f, 0.4f, 0.5f, 0.4f}));
    }
    Note whoo = glide(Wave::Sine, 600, 900, 0.2f, 0.6f, 0.12f, {0.1f, 0.3f, 0.4f, 0.3f});
    whoo.vibratoHz = 6, whoo.vibratoSemitones = 0.8f;
    t.add(whoo);
    t.lowpass(4000, 2500);
}

void whistle(Track& t) {
    Note n = tone(Wave::Sine, 2600, 0, 0.5f, 0.5f, {0.01f, 0.05f, 0.9f, 0.1f});
    n.vibratoHz = 30, n.vibratoSemitones = 0.7f;
    t.add(n);
    t.add(tone(Wave::Noise, 9000, 0, 0.5f, 0.05f, {0.01f, 0.05f, 0.9f, 0.1f}));
}

void kickOff(Track& t) {
    Note n = tone(Wave::Sine, 2800, 0, 0.12f, 0.5f, {0.005f, 0.02f, 0.9f, 0.03f});
    n.vibratoHz = 35, n.vibratoSemitones = 0.8f;
    t.add(n);
    // The copy keeps the tone and vibrato of the first blast. It sounds from 0.2 to 0.38 s, after
    // a gap of 0.08 s.
    Note m = n;
    m.start = 0.2f, m.duration = 0.18f;
    t.add(m);
}

void kick(Track& t) {
    t.add(glide(Wave::Sine, 180, 50, 0, 0.16f, 0.9f, {0.001f, 0.16f, 0, 0.04f}));
    t.add(tone(Wave::Noise, 5000, 0, 0.02f, 0.3f, {0.001f, 0.02f, 0, 0.01f}));
}

void step(Track& t) {
    t.add(tone(Wave::Noise, 3500, 0, 0.04f, 0.5f, {0.001f, 0.04f, 0, 0.02f}));
    t.lowpass(2500, 1200);
}

void purchase(Track& t) {
    // The three notes start 0.07 s apart, and the last is given the long fade.
    t.add(tone(Wave::Square, hz("E6"), 0, 0.06f, 0.3f, {0.002f, 0.05f, 0.5f, 0.02f}));
    t.add(tone(Wave::Square, hz("G6"), 0.07f, 0.06f, 0.3f, {0.002f, 0.05f, 0.5f, 0.02f}));
    t.add(tone(Wave::Triangle, hz("C7"), 0.14f, 0.1f, 0.4f, {0.002f, 0.3f, 0.0f, 0.3f}));
}

void powerGet(Track& t) {
    Note n = glide(Wave::Square, 300, 1500, 0, 0.55f, 0.3f, {0.005f, 0.1f, 0.8f, 0.2f});
    n.vibratoHz = 16, n.vibratoSemitones = 1.0f;
    n.duty = 0.3f;
    t.add(n);
}

void skill(Track& t) {
    t.addPattern("C6 G6 E6 C7 G6 C7", 0.05f, tone(Wave::Triangle, 0, 0, 0, 0.4f, {0.002f, 0.08f, 0.3f, 0.25f}));
}

void disappoint(Track& t) {
    Note n = glide(Wave::Triangle, hz("A4"), hz("D4"), 0, 0.7f, 0.5f, {0.01f, 0.2f, 0.6f, 0.2f});
    n.vibratoHz = 5, n.vibratoSemitones = 0.4f;
    t.add(n);
}

// A tick every half second of a one-second loop; the warning loops it.
void timer(Track& t) {
    // The ticks sit at 0 and 0.5 s, so the gap across the loop's end is also half a second. That
    // holds only while the recipe stays exactly 1 s with no crossfade, which would shorten it.
    t.add(tone(Wave::Square, 1800, 0, 0.02f, 0.4f, {0.001f, 0.02f, 0, 0.01f}));
    t.add(tone(Wave::Square, 1200, 0.5f, 0.02f, 0.35f, {0.001f, 0.02f, 0, 0.01f}));
}

// Shared by the pin, wall and ball impacts. The tone falls to 70% of freq, 1400 to 980 Hz for two
// pins, and body is the frequency of the short noise on top.
void hit(Track& t, float freq, float body) {
    t.add(glide(Wave::Triangle, freq, freq * 0.7f, 0, 0.08f, 0.6f, {0.001f, 0.08f, 0, 0.1f}));
    t.add(tone(Wave::Noise, body, 0, 0.03f, 0.3f, {0.001f, 0.03f, 0, 0.02f}));
}

void portal(Track& t) {
    Note n = glide(Wave::Sine, 300, 1200, 0, 0.5f, 0.5f, {0.05f, 0.2f, 0.6f, 0.25f});
    n.vibratoHz = 9, n.vibratoSemitones = 1.5f;
    t.add(n);
    t.add(glide(Wave::Noise, 1500, 6000, 0, 0.5f, 0.15f, {0.1f, 0.3f, 0.3f, 0.2f}));
}

// --- music: 8th-note steps, lead + bass + drums, the pattern played twice ---

struct Song {
    float bpm;
    const char* lead;
    const char* bass;
    const char* drums;
    Wave leadWave;
    float duty;

    // A beat lasts 60 / bpm seconds and an eighth note half of that: 0.3 s at 100 bpm.
    float step() const { return 30.0f / bpm; }
    float loop() const {
        // Counts steps as spaces plus one, so the lead needs exactly one space between steps and
        // none at the ends. Only the lead is measured: bass or drums with more steps would run
        // into the next pass.
        const auto steps = std::count(lead, lead + std::char_traits<char>::length(lead), ' ') + 1;
        return step() * static_cast<float>(steps);
    }
    // Two passes plus 0.3 s for the last notes to fade. The shop song has 32 steps of 0.3 s, so
    // 9.6 * 2 + 0.3 = 19.5 s.
    double seconds() const { return loop() * 2 + 0.3f; }
    void play(Track& t) const {
        Note leadVoice = tone(leadWave, 0, 0, 0, 0.22f, {0.004f, 0.08f, 0.55f, 0.06f});
        leadVoice.duty = duty;
        Note bassVoice = tone(Wave::Triangle, 0, 0, 0, 0.35f, {0.004f, 0.1f, 0.7f, 0.05f});
        for (int pass = 0; pass < 2; ++pass) {
            // The second pass is shifted by one whole pattern, for all three parts alike.
            float at = loop() * static_cast<float>(pass);
            t.addPattern(lead, step(), leadVoice, at);
            t.addPattern(bass, step(), bassVoice, at);
            t.addDrums(drums, step(), 0.5f, at);
        }
    }
};

const Song kMenu{116,
                 "C5 - E5 G5 . E5 G5 - A5 - G5 E5 . C5 D5 - E5 - D5 C5 . D5 E5 - G5 - . E5 D5 - C5 -",
                 "C3 . C3 . G2 . G2 . A2 . A2 . F2 . F2 . C3 . C3 . G2 . G2 . F2 . G2 . C3 . . .",
                 "k . h . s . h . k . h . s . h h k . h . s . h . k k h . s . h .", Wave::Square, 0.5f};

const Song kShop{100,
                 "E5 . G5 . A5 - G5 . E5 . D5 . C5 - - . D5 . E5 . G5 - E5 . D5 . C5 . D5 - - .",
                 "A2 . . A2 E3 . . . F2 . . F2 C3 . . . G2 . . G2 D3 . . . E2 . . E2 B2 . . .",
                 "k . . h s . . h k . . h s . h h k . . h s . . h k . . h s . h .", Wave::Triangle, 0.5f};

const Song kGame1{132,
                  "A4 C5 E5 A5 - G5 E5 . D5 E5 G5 - E5 D5 C5 . A4 C5 E5 A5 - B5 C6 . B5 A5 G5 - E5 - - .",
                  "A2 . A2 . A2 . A2 . G2 . G2 . G2 . G2 . F2 . F2 . F2 . F2 . E2 . E2 . G2 . G2 .",
                  "k . h k s . h . k . h k s . h h k . h k s . h . k k h k s s h h", Wave::Square, 0.25f};

const Song kGame2{124,
                  "D5 - F5 - A5 . G5 F5 E5 - C5 - D5 - - . F5 - A5 - C6 . A5 G5 F5 - E5 - D5 - - .",
                  "D3 . D3 A2 D3 . D3 A2 C3 . C3 G2 C3 . C3 G2 Bb2 . Bb2 F2 Bb2 . Bb2 F2 A2 . A2 E2 A2 . C3 .",
                  "k . h . s . h . k . h . s . h . k . h . s . h . k . h k s . h h", Wave::Square, 0.5f};

const Song kGame3{140,
                  "G5 . G5 A5 B5 . D6 . C6 B5 A5 . G5 . E5 . G5 . G5 A5 B5 . D6 . E6 D6 C6 B5 A5 - - .",
                  "G2 . D3 . G2 . D3 . C3 . G3 . C3 . G3 . E2 . B2 . E2 . B2 . D3 . A2 . D3 . D3 .",
                  "k h s h k h s h k h s h k h s h k h s h k h s h k k s h k s s s", Wave::Square, 0.125f};

// The length is part of the recipe, so a clip knows it before its samples are made.
struct Recipe {
    double seconds;
    std::function<void(Track&)> fill;
    bool loop = false;      // made to be played with loop on
    float crossfade = 0;    // seconds folded over the start to hide the seam

    // The fold comes last, since it needs the finished samples of both ends.
    Track make() const {
        Track t(seconds);
        fill(t);
        if (crossfade > 0) t.makeLoop(crossfade);
        return t;
    }
    // Uses the same seconds and crossfade as make(), so the length announced for a clip agrees
    // with the samples made later. Change the two together.
    size_t frames() const { return Track::framesFor(seconds, crossfade, kSampleRate); }
};

Recipe song(const Song& s) {
    // The lambda keeps a reference, so the song must outlive the recipe; the songs used are
    // constants of this namespace.
    return {s.seconds(), [&s](Track& t) { s.play(t); }};
}

const std::map<std::string, Recipe>& recipes() {
    // Keys must be in the form keyOf() returns, lower case without "sounds/" or ".wav", or no
    // lookup finds them. The table is built on first use and not changed afterwards, so references
    // into it stay valid.
    static const std::map<std::string, Recipe> r = {
        {"click", {0.06, click}},
        {"coin", {0.45, coin}},
        {"earncoin", {0.35, earnCoin}},
        {"explosion", {1.3, explosion}},
        {"spring", {0.6, spring}},
        {"engine", {1.05, engineLoop, true, 0.05f}},
        {"wind", {2.2, windLoop, true, 0.2f}},
        {"win", {1.3, win}},
        {"lose", {1.2, lose}},
        {"matchend", {1.1, matchEnd}},
        {"cheers", {1.8, cheers}},
        {"whistle", {0.7, whistle}},
        {"kickoff", {0.45, kickOff}},
        {"kick", {0.25, kick}},
        {"step", {0.1, step}},
        {"purchase", {0.6, purchase}},
        {"powerget", {0.8, powerGet}},
        {"skill", {0.7, skill}},
        {"disappoint", {1.0, disappoint}},
        {"timer", {1.0, timer, true}},
        {"pinpin", {0.3, [](Track& t) { hit(t, 1400, 9000); }}},
        {"pinwall", {0.3, [](Track& t) { hit(t, 700, 5000); }}},
        {"ballimpact", {0.3, [](Track& t) { hit(t, 260, 2500); }}},
        {"portal", {0.8, portal}},
        {"music/menu", song(kMenu)},
        {"music/shop", song(kShop)},
        {"music/game1", song(kGame1)},
        {"music/game2", song(kGame2)},
        {"music/game3", song(kGame3)},
    };
    return r;
}

// Every effect sounds about as loud as every other while it sounds, and the music sits
// 6 dB under them; peaks are bent below -1.4 dBFS instead of clipping.
constexpr float EFFECT_LOUDNESS_DB = -14.0f;
constexpr float MUSIC_LOUDNESS_DB = -20.0f;
constexpr float LIMIT_KNEE = 0.6f;     // -4.4 dBFS
constexpr float LIMIT_CEILING = 0.85f; // -1.4 dBFS

// Finds by repeated trial the gain that gives the wanted loudness after limiting. A target of -20
// dB is an RMS of 0.1.
Track master(const Track& raw, float loudnessDb, bool loop) {
    const float target = std::pow(10.0f, loudnessDb / 20.0f);
    const float rms = ClipFigures::activeRms(raw.samples(), kSampleRate);
    // Silence has no loudness to scale, and the division below would fail on it.
    if (rms <= 0) return raw;
    // The limiter takes a little loudness off the peaky sounds: find the gain that
    // meets the target after it.
    float gain = target / rms;
    Track t = raw;
    for (int i = 0; i < 8; ++i) {
        // Each trial starts from the raw track, or the limiter would act again on samples it has
        // already bent.
        t = raw;
        t.gainAndLimit(gain, LIMIT_KNEE, LIMIT_CEILING);
        // If the target is 0.2 and the limited track measures 0.19, error is 1.053 and the next
        // gain is 5.3% higher. The search ends within 0.2% of the target, or keeps the eighth
        // trial.
        const float error = target / ClipFigures::activeRms(t.samples(), kSampleRate);
        if (std::abs(error - 1) < 0.002f) break;
        gain *= error;
    }
    t.removeDc(loop);
    return t;
}

std::string lower(std::string s) {
    // The unsigned char matters: tolower is undefined for negative values, which bytes above 127
    // can be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// "Sounds/Coin" -> "coin"; "Music/Game1" -> "music/game1".
std::string keyOf(const std::string& path) {
    // Lower-casing comes first so that "Sounds/" and ".WAV" are recognised: "Sounds/Coin.WAV"
    // becomes "coin".
    std::string k = lower(path);
    if (k.ends_with(".wav")) k.resize(k.size() - 4);
    if (k.starts_with("sounds/")) k.erase(0, 7);
    return k;
}

// A file that can't be read returns null quietly, because load() tries places where there may be
// none. One that was read but isn't a usable WAV is logged, and the caller moves on.
std::shared_ptr<AudioClip> readWav(const std::string& file, const std::string& name) {
    std::string bytes;
    if (!Resources::readText(file, bytes)) return nullptr;
    std::string error;
    auto clip = AudioClip::fromWav(name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error);
    if (!clip) Log::warning("audio", "\"" + file + "\": " + error + "; trying the synthesiser");
    return clip;
}

} // namespace

// The names come out sorted, as the map keeps them.
std::vector<std::string> SoundLibrary::names() {
    std::vector<std::string> out;
    for (auto& [name, r] : recipes()) out.push_back(name);
    return out;
}

// Answers from the recipe alone; an unknown name gives false.
bool SoundLibrary::isLoop(const std::string& name) {
    auto it = recipes().find(keyOf(name));
    return it != recipes().end() && it->second.loop;
}

// Goes by the prefix, so it also holds for music that has no recipe.
bool SoundLibrary::isMusic(const std::string& name) { return keyOf(name).starts_with("music/"); }

namespace {
// Both synthesise() and the clips from load() get their samples here, so they sound the same.
std::vector<int16_t> samplesOf(const std::string& key, const Recipe& r) {
    const float loudness = SoundLibrary::isMusic(key) ? MUSIC_LOUDNESS_DB : EFFECT_LOUDNESS_DB;
    return AudioClip::toPcm16(master(r.make(), loudness, r.loop).samples());
}
} // namespace

std::shared_ptr<AudioClip> SoundLibrary::synthesise(const std::string& name) {
    auto it = recipes().find(keyOf(name));
    if (it == recipes().end()) return nullptr;
    return std::make_shared<AudioClip>(it->first, samplesOf(it->first, it->second), 1, kSampleRate);
}

// For "Sounds/Coin" this tries "Sounds/Coin.wav", then "sounds/coin.wav", then the recipe "coin".
// A WAV therefore replaces a recipe of the same name.
std::shared_ptr<AudioClip> SoundLibrary::load(const std::string& path) {
    const std::string key = keyOf(path);
    std::string asGiven = path.ends_with(".wav") ? path : path + ".wav";
    if (auto clip = readWav(asGiven, key)) return clip;
    if (auto clip = readWav("sounds/" + key + ".wav", key)) return clip;
    if (auto it = recipes().find(key); it != recipes().end()) {
        const Recipe& r = it->second; // the table lives for the process
        // Only the frame count is worked out now; the function passed along makes the samples on
        // demand. It owns a copy of the key and refers to the recipe in the table.
        return std::make_shared<AudioClip>(it->first, r.frames(), 1, kSampleRate,
                                           [key = it->first, &r] { return samplesOf(key, r); });
    }
    Log::warning("audio", "no sound file or synthesised sound named \"" + path + "\"");
    return nullptr;
}

// Connects load() to Resources, which then uses it for AudioClip requests by path.
void registerSoundLoader() {
    Resources::registerLoader<AudioClip>([](const std::string& path) { return SoundLibrary::load(path); });
}

} // namespace eng
