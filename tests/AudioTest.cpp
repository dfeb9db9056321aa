/*
 * Checks sound playback, WAV parsing, the synthesiser, loading by name and the choice of OpenAL
 * drivers. Playback is mostly tested on a headless engine whose clock moves by hand, so positions
 * can be asserted without sleeping; the OpenAL tests run in real time and poll. The AudioEngine is
 * shared by the whole process, so each fixture that starts it shuts it down in TearDown.
 * Environment variables are shared too: they are set before the tests run, and the driver-order
 * fixture restores those it changes.
 */
#include "engine/audio/Audio.h"
#include "engine/audio/OpenAlBackend.h"
#include "engine/audio/Synth.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

using namespace eng;

namespace {

// The test process never touches a real sound card: the automatic choice is silent,
// and OpenAL, when asked for explicitly, uses its null driver.
const bool kQuietAudio = [] {
    // The final 0 keeps a value already in the environment, so a choice made in the shell still
    // wins. The lambda runs during static initialisation, before a fixture can start an engine.
    setenv("PADRIDE_AUDIO", "silent", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// A clip of `seconds` at 1 kHz; the values only matter for the WAV tests.
std::shared_ptr<AudioClip> clipOf(double seconds, const std::string& name = "t") {
    // The sample count is seconds times 1000: clipOf(0.05) has 50 samples and clipOf(0.0) has
    // none, which is how the empty-clip test gets its input.
    std::vector<float> s(static_cast<size_t>(seconds * 1000), 0.25f);
    return AudioClip::fromSamples(name, s, 1000);
}

// Gives each test its own world with one AudioSource, on a headless engine. Playback time stands
// still until advance() or a world frame moves it. gtest calls TearDown before it destroys the
// members, so the engine is already shut down when `world` and its source go, and a source's
// clean-up has to cope with that order.
class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kQuietAudio);
        engine = &AudioEngine::startHeadless();
        source = &world.createObject("Speaker").addComponent<AudioSource>();
    }
    void TearDown() override { AudioEngine::shutdown(); }
    void advance(double s) { engine->advanceClock(s); }

    World world;
    // Neither pointer owns anything: the engine belongs to AudioEngine, the source to `world`.
    AudioEngine* engine = nullptr;
    AudioSource* source = nullptr;
};

// 0.25 + 0.8 = 1.05 s passes the end of the 1 s clip. A finished source reads time 0, not the
// clip's length.
TEST_F(AudioSourceTest, PlayRunsToTheEndOfTheClipThenStops) {
    source->setClip(clipOf(1.0));
    EXPECT_FALSE(source->isPlaying());
    source->play();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_DOUBLE_EQ(source->time(), 0.0);
    advance(0.25);
    EXPECT_NEAR(source->time(), 0.25, 1e-9);
    advance(0.8);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_DOUBLE_EQ(source->time(), 0.0);
}

// A second play() goes back to 0 rather than being ignored. The loop flag is set while the clip
// already runs and must still take effect: 2.3 s on a 1 s clip is two full rounds and 0.3 s.
TEST_F(AudioSourceTest, PlayAgainRestartsAndLoopWraps) {
    source->setClip(clipOf(1.0));
    source->play();
    advance(0.6);
    source->play();
    EXPECT_NEAR(source->time(), 0.0, 1e-9);
    source->setLoop(true);
    advance(2.3);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.3, 1e-9);
}

// A pitch change must not rescale what has already been played. 0.5 s at double speed gives 1.0,
// then 0.5 s at half speed adds 0.25, so 1.25; applying the new pitch to the whole run would give
// 0.5.
TEST_F(AudioSourceTest, PitchScalesHowFastThePositionMoves) {
    source->setClip(clipOf(2.0));
    source->setPitch(2.0f);
    source->play();
    advance(0.5);
    EXPECT_NEAR(source->time(), 1.0, 1e-9);
    source->setPitch(0.5f); // from here on at half speed
    advance(0.5);
    EXPECT_NEAR(source->time(), 1.25, 1e-9);
}

// The own clip and each overlay have separate voices, hence the count of 3: one for the clip, two
// for the overlays.
TEST_F(AudioSourceTest, OneShotsOverlayWithoutCutting) {
    auto longClip = clipOf(3.0);
    source->setClip(longClip);
    source->play();
    advance(0.5);
    source->playOneShot(clipOf(1.0));
    source->playOneShot(clipOf(1.0));
    EXPECT_NEAR(source->time(), 0.5, 1e-9) << "a one-shot must not restart the own clip";
    source->play(); // restarting the own clip leaves the overlays alone
    advance(0.9);
    EXPECT_EQ(engine->voiceCount(), 3u);
    // Main at 0.9, both overlays near their end: only the own clip plays after 0.2 s more.
    advance(0.2);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 1.1, 1e-9);
}

// Fills the one-shot voices with clips of 1, 2, 3 and 4 s, started 0.1 s apart, then asks for one
// more. The fourth clip starts at 0.3 and ends at 4.3, so it is heard at 3.9 and gone at 4.4. Had
// the newest been replaced instead of the oldest, the rest would have ended by 3.2 and the check
// at 3.9 would fail.
TEST_F(AudioSourceTest, OneShotAloneCountsAsPlayingAndTheOldestGivesWay) {
    for (int i = 0; i < AudioSource::kOneShotVoices; ++i) {
        source->playOneShot(clipOf(1.0 + i));
        advance(0.1);
    }
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(engine->voiceCount(), static_cast<size_t>(AudioSource::kOneShotVoices));
    source->playOneShot(clipOf(0.05)); // all busy: replaces the first
    EXPECT_EQ(engine->voiceCount(), static_cast<size_t>(AudioSource::kOneShotVoices));
    advance(3.5);
    EXPECT_TRUE(source->isPlaying()) << "the longest overlay (4 s) is still on";
    advance(0.5);
    EXPECT_FALSE(source->isPlaying());
}

// The start is due at 3.0. At 2.5 the source is busy but its position is 0; at 3.25 it is 0.25,
// counted from the due time and not from the call that noticed it. At 4.25 the clip has ended.
TEST_F(AudioSourceTest, ScheduledStartCountsAsPlayingAndStartsOnTheClock) {
    source->setClip(clipOf(1.0));
    source->playScheduled(engine->clock() + 3.0);
    EXPECT_TRUE(source->isPlaying());
    advance(2.5);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_DOUBLE_EQ(source->time(), 0.0);
    // Nobody looked at the due moment: the clip still stands where it would have.
    advance(0.75);
    EXPECT_NEAR(source->time(), 0.25, 1e-9);
    advance(1.0);
    EXPECT_FALSE(source->isPlaying());
}

// The music player's repeat: each frame, a source that is not playing is scheduled
// three seconds ahead. Scheduling must count as playing, or it is pushed back forever.
TEST_F(AudioSourceTest, RepeatWithAGapSchedulesOnceAndStartsAgain) {
    source->setClip(clipOf(1.0));
    source->play();
    int schedules = 0;
    int starts = 0;
    double last = 0;
    // Ten seconds of frames at 60 per second. isPlaying() is asked before time(), in the order a
    // frame of the player would do it.
    for (int frame = 0; frame < 60 * 10; ++frame) {
        if (!source->isPlaying()) {
            source->playScheduled(engine->clock() + 3.0);
            ++schedules;
        }
        double t = source->time();
        // A start is the step from position 0 to a positive one, so the first play() counts along
        // with the two scheduled ones that come due, near 4 and 8 s. The third schedule, made near
        // 9 s, is due only after the loop ends.
        if (t > 0 && last == 0) ++starts;
        last = t;
        advance(1.0 / 60);
    }
    // 1 s clip + 3 s gap: ends near 1, 5 and 9 s.
    EXPECT_EQ(schedules, 3);
    EXPECT_EQ(starts, 3);
}

// The ten seconds spent paused must not count: the position stays at 0.5 and goes on to 1.5. A
// further 0.6 s makes 2.1, past the end of both 2 s clips, so a leftover overlay would show up in
// the last check.
TEST_F(AudioSourceTest, PauseFreezesEverythingAndResumeGoesOn) {
    source->setClip(clipOf(2.0));
    source->play();
    source->playOneShot(clipOf(2.0));
    advance(0.5);
    source->pause();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_TRUE(source->isPaused());
    advance(10);
    EXPECT_NEAR(source->time(), 0.5, 1e-9);
    source->resume();
    EXPECT_TRUE(source->isPlaying());
    advance(1.0);
    EXPECT_NEAR(source->time(), 1.5, 1e-9);
    advance(0.6);
    EXPECT_FALSE(source->isPlaying()) << "the overlay resumed too and ended with the clip";
}

// What is kept is the wait, not the due time. After 0.5 of 2.0 s, 1.5 s remain; 1.4 s after
// resuming the clip is still at 0, and 0.2 s later it stands at 0.1. Keeping the old due time
// would start it as soon as it resumed.
TEST_F(AudioSourceTest, PauseDuringAScheduledWaitKeepsTheRemainingWait) {
    source->setClip(clipOf(1.0));
    source->playScheduled(engine->clock() + 2.0);
    advance(0.5);
    source->pause();
    advance(5.0);
    source->resume();
    advance(1.4);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_DOUBLE_EQ(source->time(), 0.0);
    advance(0.2);
    EXPECT_NEAR(source->time(), 0.1, 1e-9);
}

// The clock then passes the cancelled start, due at 1.0, to show that a stopped schedule doesn't
// fire late.
TEST_F(AudioSourceTest, StopEndsTheClipTheOverlaysAndAScheduledStart) {
    source->setClip(clipOf(2.0));
    source->playScheduled(engine->clock() + 1.0);
    source->playOneShot(clipOf(2.0));
    source->stop();
    EXPECT_FALSE(source->isPlaying());
    advance(1.5);
    EXPECT_FALSE(source->isPlaying());
    source->resume(); // nothing is paused: nothing comes back
    EXPECT_FALSE(source->isPlaying());
}

// setClip() on a playing source stops it and does not start the new clip; that takes a play() of
// its own.
TEST_F(AudioSourceTest, ANewClipStopsTheOldOneAndResumeDoesNotRevive) {
    source->setClip(clipOf(2.0, "a"));
    source->play();
    source->setClip(clipOf(2.0, "b"));
    EXPECT_FALSE(source->isPlaying());
    source->play();
    EXPECT_TRUE(source->isPlaying());
}

// Three ways to have nothing to play: no clip set, a null one-shot, and a clip with zero samples.
// None may leave the source looking busy, or code that waits for the sound to end would hang.
TEST_F(AudioSourceTest, MissingOrEmptyClipPlaysNothing) {
    source->play();
    source->playOneShot(nullptr);
    EXPECT_FALSE(source->isPlaying());
    source->setClip(clipOf(0.0));
    source->play();
    EXPECT_FALSE(source->isPlaying());
}

// Voices belong to the engine, so a source that goes away without giving them back would leak
// them. The count is read after a frame, which gives the world the chance to carry out the
// destroy.
TEST_F(AudioSourceTest, DestroyingTheObjectReleasesItsVoices) {
    source->setClip(clipOf(1.0));
    source->play();
    source->playOneShot(clipOf(1.0));
    EXPECT_EQ(engine->voiceCount(), 2u);
    world.destroy(source->gameObject());
    world.frame(1.0f / 60);
    EXPECT_EQ(engine->voiceCount(), 0u);
}

// 30 frames of 1/60 s make 0.5 s although timeScale is 0.25; scaled time would give 0.125. The
// tolerance is wider than elsewhere because float frame times add up.
TEST_F(AudioSourceTest, FramesMoveAManualClockByTheUnscaledFrameTime) {
    source->setClip(clipOf(5.0));
    source->play();
    world.time().timeScale = 0.25f;
    for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
    EXPECT_NEAR(engine->clock(), 0.5, 1e-4);
    EXPECT_NEAR(source->time(), 0.5, 1e-4);
}

TEST_F(AudioSourceTest, DisablingTheComponentStopsIt) {
    source->setClip(clipOf(1.0));
    source->play();
    source->setEnabled(false);
    EXPECT_FALSE(source->isPlaying());
}

// Covers the rules of the clock itself: a negative advance is ignored, so +5 then -3 leaves t0 +
// 5, and the change to real time must not lose what was advanced by hand.
TEST(AudioClock, ManualClockMovesOnlyWhenAdvancedAndSwitchingNeverJumpsBack) {
    AudioClock clock;
    clock.setManual(true);
    const double t0 = clock.now();
    clock.advance(5.0);
    clock.advance(-3.0);
    EXPECT_DOUBLE_EQ(clock.now(), t0 + 5.0);
    clock.setManual(false);
    EXPECT_GE(clock.now(), t0 + 5.0) << "back in real time, the clock carries on from where it stood";
    clock.advance(100.0);
    EXPECT_LT(clock.now(), t0 + 100.0) << "a real-time clock is not advanced by hand";
}

// --- clips from WAV bytes ---

struct WavLayout {
    // The defaults describe a valid mono 16-bit file with no samples. The tests fill this struct
    // by position, so a new field belongs at the end; one put in the middle would silently shift
    // the values of the cases.
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    std::vector<uint8_t> data;
    bool extensible = false;
    bool dataFirst = false;
    // Zero means the real size of `data`; another value is written as the chunk's size while the
    // bytes stay the same.
    uint32_t dataSizeOverride = 0;
};

// Writes the low `bytes` bytes of `v`, lowest first, as RIFF needs on whatever machine runs the
// test: 0x1234 in two bytes becomes 34 12.
void put(std::vector<uint8_t>& o, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) o.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Exactly four characters go out, without a terminator, so a shorter tag must carry its spaces, as
// "fmt " does.
void tag(std::vector<uint8_t>& o, const char* t) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<uint8_t>(t[i]));
}

// Builds a whole file in memory. The fmt chunk is made first, then the body in the order the
// layout asks for, and the RIFF header last, because it holds the body's size. Nothing checks the
// layout, so the same builder makes the malformed files.
std::vector<uint8_t> wav(const WavLayout& w) {
    std::vector<uint8_t> fmt;
    // 0xFFFE marks the extensible form; the real format then moves into the extension below.
    put(fmt, w.extensible ? 0xFFFE : w.format, 2);
    put(fmt, w.channels, 2);
    put(fmt, w.rate, 4);
    put(fmt, w.rate * w.channels * w.bits / 8, 4);
    put(fmt, w.channels * w.bits / 8, 2);
    put(fmt, w.bits, 2);
    if (w.extensible) {
        // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask and 16 for
        // the sub-format, whose first two bytes carry the format. The remaining 14 are left zero
        // here.
        put(fmt, 22, 2);
        put(fmt, w.bits, 2);
        put(fmt, 0, 4);
        put(fmt, w.format, 2);
        for (int i = 0; i < 14; ++i) fmt.push_back(0);
    }
    std::vector<uint8_t> body;
    tag(body, "WAVE");
    auto addFmt = [&] {
        tag(body, "fmt ");
        put(body, static_cast<uint32_t>(fmt.size()), 4);
        body.insert(body.end(), fmt.begin(), fmt.end());
    };
    auto addData = [&] {
        tag(body, "data");
        put(body, w.dataSizeOverride ? w.dataSizeOverride : static_cast<uint32_t>(w.data.size()), 4);
        body.insert(body.end(), w.data.begin(), w.data.end());
    };
    tag(body, "LIST"); // an unknown chunk of odd size: skipped with its pad byte
    put(body, 3, 4);
    body.insert(body.end(), {'a', 'b', 'c', 0});
    if (w.dataFirst) addData(), addFmt();
    else addFmt(), addData();
    std::vector<uint8_t> out;
    tag(out, "RIFF");
    // The size counts the "WAVE" tag, already at the front of `body`, but not the 8 bytes of
    // "RIFF" and the size itself.
    put(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Copies the bits of each float with memcpy, the well-defined way to read them as an integer, and
// stores them in the file's byte order.
std::vector<uint8_t> floats(std::initializer_list<float> v) {
    std::vector<uint8_t> o;
    for (float f : v) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        put(o, u, 4);
    }
    return o;
}

TEST(AudioClip, ReadsEverySupportedSampleFormat) {
    struct Case {
        const char* name;
        WavLayout layout;
        std::vector<int16_t> expect;
        int channels;
    };
    // Samples of every width come out as signed 16-bit. Eight-bit ones are centred on 128, so 255
    // becomes 127 << 8 and 0 becomes -32768. For 24 bits, FF 34 12 reads as 0x1234FF and the low
    // byte is dropped. Floats scale by 32767: 0.5 gives 16384 after rounding, -2.0 is held at
    // -32767, and NaN becomes silence.
    const std::vector<Case> cases = {
        {"pcm16 mono", {1, 1, 8000, 16, {0x34, 0x12, 0x00, 0x80}}, {0x1234, -32768}, 1},
        {"pcm8 is unsigned", {1, 1, 8000, 8, {128, 255, 0}}, {0, 127 << 8, -32768}, 1},
        {"pcm24 keeps the top bits", {1, 1, 8000, 24, {0xFF, 0x34, 0x12}}, {0x1234}, 1},
        {"pcm32 keeps the top bits", {1, 1, 8000, 32, {0, 0, 0x34, 0x12}}, {0x1234}, 1},
        {"float clips at full scale", {3, 1, 8000, 32, floats({0.5f, -2.0f, NAN})}, {16384, -32767, 0}, 1},
        {"stereo", {1, 2, 8000, 16, {1, 0, 2, 0, 3, 0, 4, 0}}, {1, 2, 3, 4}, 2},
        {"extensible pcm", {1, 1, 8000, 16, {5, 0}, true}, {5}, 1},
        {"data size past the end is clamped", {1, 1, 8000, 16, {7, 0, 8, 0}, false, false, 0xFFFFFFFF}, {7, 8}, 1},
        {"odd trailing byte is dropped", {1, 1, 8000, 16, {9, 0, 1}}, {9}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto bytes = wav(c.layout);
        auto clip = AudioClip::fromWav(c.name, bytes, &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->pcm(), c.expect);
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->sampleRate(), 8000);
    }
}

TEST(AudioClip, RejectsMalformedFilesWithAReason) {
    auto truncatedFmt = wav({});
    // 12 bytes of RIFF header and 12 of LIST chunk put the fmt chunk at offset 24, so a cut at 30
    // falls in the middle of its size field.
    truncatedFmt.resize(30); // inside the fmt chunk
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // Each file breaks one rule, so a failure points at the check that is missing. The last one
    // has valid chunks in the wrong order: a reader going front to back cannot interpret samples
    // before it knows their format.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"no chunks", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"fmt cut short", truncatedFmt},
        {"compressed", wav({2, 1, 8000, 4, {0, 0}})},
        {"three channels", wav({1, 3, 8000, 16, {0, 0, 0, 0, 0, 0}})},
        {"12-bit", wav({1, 1, 8000, 12, {0, 0}})},
        {"64-bit float", wav({3, 1, 8000, 64, {0, 0, 0, 0, 0, 0, 0, 0}})},
        {"zero rate", wav({1, 1, 0, 16, {0, 0}})},
        {"data before fmt", wav({1, 1, 8000, 16, {0, 0}, false, true})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A null clip alone is not enough; the reason must be filled in as well, since a caller
        // has nothing else to log.
        EXPECT_FALSE(AudioClip::fromWav(c.name, c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(AudioClip, WavRoundTripKeepsSamplesAndLength) {
    // Holds both ends of the 16-bit range, which a conversion through float could change. Eight
    // samples on two channels are 4 frames, and the length counts frames, so it is 4 / 44100 s.
    std::vector<int16_t> pcm = {0, 1000, -1000, 32767, -32768, 5, 6, 7};
    AudioClip stereo("s", pcm, 2, 44100);
    auto back = AudioClip::fromWav("s", stereo.toWav());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pcm(), pcm);
    EXPECT_EQ(back->channels(), 2);
    EXPECT_EQ(back->frames(), 4u);
    EXPECT_DOUBLE_EQ(back->length(), 4.0 / 44100);
}

// --- synthesiser ---

TEST(AudioSynth, NoteNames) {
    struct Case {
        const char* name;
        float hz;
    };
    // A frequency of 0 means the name is refused: an unknown letter, no octave, an octave of two
    // digits, or the "-" and "." that patterns use for hold and rest. Lower case is accepted, and
    // both sharps and flats are.
    const Case cases[] = {{"A4", 440.0f}, {"C4", 261.626f}, {"C#5", 554.365f}, {"Bb3", 233.082f},
                          {"a5", 880.0f}, {"H4", 0},         {"C", 0},          {"C10", 0},
                          {"-", 0},     {".", 0},          {"E#", 0}};
    for (const Case& c : cases) EXPECT_NEAR(synth::noteFrequency(c.name), c.hz, 0.01f) << c.name;
}

// Energy of each step of a pattern: notes sound, rests are silent, "-" holds.
TEST(AudioSynth, PatternStepsSoundRestAndHold) {
    const float step = 0.1f;
    // 0.5 s at 10000 samples per second is 5000 samples, so each of the five 0.1 s steps covers
    // 1000.
    synth::Track t(0.5, 10000);
    synth::Note voice;
    voice.wave = synth::Wave::Square;
    voice.env = {0.001f, 0.0f, 1.0f, 0.0f};
    t.addPattern("C5 - . E5 .", step, voice);
    auto energy = [&](int i) {
        double e = 0;
        // Sums samples 50 to 849 of the step and so keeps away from its edges, where a note fades
        // in or out. With 800 samples, a sum above 100 means an average level above 0.125.
        for (int s = i * 1000 + 50; s < i * 1000 + 850; ++s) e += std::abs(t.samples()[static_cast<size_t>(s)]);
        return e;
    };
    EXPECT_GT(energy(0), 100);
    EXPECT_GT(energy(1), 100) << "held";
    EXPECT_EQ(energy(2), 0) << "rest";
    EXPECT_GT(energy(3), 100);
    EXPECT_EQ(energy(4), 0);
}

TEST(AudioSynth, EveryNamedSoundIsAudibleBoundedAndTheSameEachTime) {
    // A floor, so that a library which lost its names cannot pass by looping over nothing.
    ASSERT_GE(SoundLibrary::names().size(), 20u);
    for (const std::string& name : SoundLibrary::names()) {
        SCOPED_TRACE(name);
        auto a = SoundLibrary::synthesise(name);
        ASSERT_TRUE(a);
        EXPECT_GT(a->length(), 0.03);
        EXPECT_LT(a->length(), 40.0);
        const auto& pcm = a->pcm();
        int peak = 0;
        int maxStep = 0;
        double sum = 0;
        // One pass gathers the loudest sample, the largest jump between neighbours and the sum.
        // Their limits are a peak from 8192 to 32766, and an average within 2% of full scale,
        // about 655, since an offset wastes range and can click at start and end.
        for (size_t i = 0; i < pcm.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
            if (i > 0) maxStep = std::max(maxStep, std::abs(pcm[i] - pcm[i - 1]));
            sum += pcm[i];
        }
        EXPECT_GT(peak, 32767 / 4) << "too quiet";
        EXPECT_LT(peak, 32767) << "clipped";
        EXPECT_LT(std::abs(sum / static_cast<double>(pcm.size())), 0.02 * 32767) << "off centre";
        // In a loop the last sample is followed by the first, so that jump may be no larger than
        // the largest one inside the sound.
        if (SoundLibrary::isLoop(name)) {
            EXPECT_LE(std::abs(pcm.back() - pcm.front()), maxStep) << "the loop's seam clicks";
        }
        // Made a second time and compared sample for sample, so unseeded randomness in a sound
        // would fail here.
        EXPECT_EQ(SoundLibrary::synthesise(name)->pcm(), a->pcm());
    }
    EXPECT_FALSE(SoundLibrary::synthesise("no such sound"));
}

// --- loading by name ---

class AudioLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs side by side from sharing, and deleting, the same folder.
        dir = std::filesystem::temp_directory_path() / ("padride-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "sounds");
        std::filesystem::create_directories(dir / "scenes");
        Resources::setRoot(dir);
        registerAudioComponents();
        // Started after the root is set, with the clock under manual control so that playback
        // doesn't depend on how fast the test runs.
        AudioEngine::restart(AudioBackendKind::Silent).setManualClock(true);
    }
    void TearDown() override {
        AudioEngine::shutdown();
        // The resource root is global; without this, later tests would look for their assets in a
        // deleted folder.
        Resources::setRoot("assets");
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& rel, const std::string& bytes) {
        // Binary mode keeps line ends from being translated inside WAV data. The temporary stream
        // closes at the end of the statement, so the file is complete when a loader opens it. The
        // folder must already exist; SetUp makes "sounds" and "scenes".
        std::ofstream(dir / rel, std::ios::binary) << bytes;
    }
    std::filesystem::path dir;
};

TEST_F(AudioLoaderTest, FileFirstThenSynthesiserThenNothing) {
    // 80 frames is a length no synthesised sound has, each being longer than 0.03 s, so the count
    // tells which source a clip came from.
    auto fileBytes = AudioClip("x", std::vector<int16_t>(80, 100), 1, 8000).toWav();
    write("sounds/coin.wav", std::string(fileBytes.begin(), fileBytes.end()));
    write("sounds/spring.wav", "RIFF garbage");
    LogCapture log;
    // The request says "Sounds" while the file is in "sounds": names are matched to lower-case
    // paths.
    auto coin = Resources::load<AudioClip>("Sounds/coin");
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->frames(), 80u) << "the file wins over the synthesiser";
    auto spring = Resources::load<AudioClip>("Sounds/spring");
    ASSERT_TRUE(spring) << "a broken file falls back to the synthesised sound";
    EXPECT_GT(spring->frames(), 80u);
    EXPECT_TRUE(log.contains("spring.wav"));
    EXPECT_TRUE(Resources::load<AudioClip>("Music/game2"));
    EXPECT_FALSE(Resources::load<AudioClip>("Sounds/nothing"));
    EXPECT_TRUE(log.contains("nothing"));
}

// A loaded sound knows its length at once and makes its samples only when they are
// asked for: the same as synthesised, made again after they were dropped.
TEST_F(AudioLoaderTest, LoadedSoundsMakeTheirSamplesWhenAskedTheSameEachTime) {
    for (const std::string& name : SoundLibrary::names()) {
        SCOPED_TRACE(name);
        auto clip = SoundLibrary::load(name);
        auto made = SoundLibrary::synthesise(name);
        ASSERT_TRUE(clip && made);
        // frames() must answer from the known length; the samples are first made by the pcm() call
        // below.
        EXPECT_FALSE(clip->ready());
        EXPECT_EQ(clip->frames(), made->frames());
        EXPECT_EQ(clip->pcm(), made->pcm());
        EXPECT_TRUE(clip->ready());
        clip->releaseSamples();
        EXPECT_FALSE(clip->ready());
        EXPECT_EQ(clip->pcm(), made->pcm());
    }
}

TEST_F(AudioLoaderTest, AFileStillWinsAndKeepsItsOnlyCopy) {
    auto fileBytes = AudioClip("x", std::vector<int16_t>(80, 100), 1, 8000).toWav();
    write("sounds/bomb.wav", std::string(fileBytes.begin(), fileBytes.end()));
    auto bomb = Resources::load<AudioClip>("Sounds/bomb");
    ASSERT_TRUE(bomb);
    EXPECT_EQ(bomb->frames(), 80u);
    // For a clip read from a file this call keeps the samples, unlike for a synthesised one, which
    // can be made again.
    bomb->releaseSamples();
    EXPECT_TRUE(bomb->ready()) << "nothing could make them again";
    EXPECT_EQ(bomb->pcm(), std::vector<int16_t>(80, 100));
}

// Prepared clips are made on the worker, the one a voice waits for first; asking on the
// main thread meanwhile waits for the same samples.
TEST_F(AudioLoaderTest, PreparedSoundsAreMadeOffTheMainThread) {
    std::vector<std::shared_ptr<AudioClip>> clips;
    for (const char* name : {"Music/game1", "Music/shop", "Sounds/coin", "Sounds/cheers"}) clips.push_back(SoundLibrary::load(name));
    for (auto& c : clips) c->prepare();
    auto waited = SoundLibrary::load("Music/game2");
    waited->prepare(true);
    // Asks for the last clip queued without waiting for those before it. The names differ in form:
    // load() takes "Sounds/cheers", synthesise() the bare "cheers", while music keeps its folder.
    EXPECT_EQ(clips[3]->pcm(), SoundLibrary::synthesise("cheers")->pcm());
    EXPECT_EQ(waited->pcm(), SoundLibrary::synthesise("music/game2")->pcm());
    // Waits at most 1000 * 5 ms = 5 s for the worker; the checks after the loop then name a clip
    // that didn't get done.
    for (int i = 0; i < 1000 && !std::all_of(clips.begin(), clips.end(), [](auto& c) { return c->ready(); }); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (auto& c : clips) EXPECT_TRUE(c->ready()) << c->name();
    EXPECT_EQ(clips[0]->pcm(), SoundLibrary::synthesise("music/game1")->pcm());
}

// A silent run plays every sound by its length alone: headless play makes no samples.
TEST_F(AudioLoaderTest, TheSilentEnginePlaysWithoutMakingSamples) {
    AudioEngine& engine = AudioEngine::instance();
    ASSERT_TRUE(engine.silent());
    auto music = SoundLibrary::load("Music/menu");
    VoiceId v = engine.createVoice();
    engine.play(v, music);
    EXPECT_EQ(engine.state(v), VoiceState::Playing);
    engine.advanceClock(music->length() / 2);
    EXPECT_NEAR(engine.position(v), music->length() / 2, 1e-6);
    // Half the length plus a full one goes past the end, so the voice falls idle on its own.
    engine.advanceClock(music->length());
    EXPECT_EQ(engine.state(v), VoiceState::Idle);
    // Even an explicit prepare must not make samples when nothing will be heard.
    engine.prepare(*music);
    EXPECT_FALSE(music->ready());
    // This voice was created directly on the engine, so no AudioSource gives it back.
    engine.destroyVoice(v);
}

TEST_F(AudioLoaderTest, SceneFieldsBuildASourceThatPlaysOnAwake) {
    // The clip is given in two forms, an object with "asset" and a plain string, and both must
    // load. Timer leaves out playOnAwake and still starts, so the default is on; Quiet turns it
    // off but has its clip ready.
    write("scenes/A.json", R"J({"version":1,"objects":[
        {"name":"Timer","components":[{"type":"AudioSource","fields":
            {"clip":{"asset":"Sounds/timer"},"loop":true,"volume":0.5,"pitch":1.5,"spatialBlend":0,"mute":false}}]},
        {"name":"Quiet","components":[{"type":"AudioSource","fields":{"clip":"Sounds/click","playOnAwake":false}}]}]})J");
    World world;
    ASSERT_TRUE(world.loadSceneNow("A"));
    auto* timer = world.find("Timer")->getComponent<AudioSource>();
    auto* quiet = world.find("Quiet")->getComponent<AudioSource>();
    ASSERT_TRUE(timer && quiet);
    EXPECT_TRUE(timer->isPlaying());
    EXPECT_TRUE(timer->loop());
    EXPECT_FLOAT_EQ(timer->volume(), 0.5f);
    EXPECT_FLOAT_EQ(timer->pitch(), 1.5f);
    EXPECT_FALSE(quiet->isPlaying());
    ASSERT_TRUE(quiet->clip());
    for (int i = 0; i < 120; ++i) world.frame(1.0f / 60);
    EXPECT_TRUE(timer->isPlaying()) << "a looping clip never ends";
    // The copy must refer to the same clip as the original, not load or synthesise another.
    auto& copy = world.instantiate(*world.find("Timer"));
    EXPECT_EQ(copy.getComponent<AudioSource>()->clip(), timer->clip());
}

// --- OpenAL, with its null driver (real time) ---

class AudioOpenAlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kQuietAudio);
        engine = &AudioEngine::restart(AudioBackendKind::OpenAL);
        // A machine without a usable OpenAL falls back to the silent engine, so the tests are
        // skipped rather than failed. TearDown still runs after a skip.
        if (engine->silent()) GTEST_SKIP() << "OpenAL's null driver did not open here";
        source = &world.createObject("Speaker").addComponent<AudioSource>();
    }
    void TearDown() override { AudioEngine::shutdown(); }
    // Polls until `done` holds; the bound only keeps a broken build from hanging.
    static bool waitFor(const std::function<bool()>& done) {
        // 500 tries of 10 ms allow about 5 s. On timeout the result is false, which the callers
        // turn into a failure with ASSERT_TRUE.
        for (int i = 0; i < 500; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    World world;
    AudioEngine* engine = nullptr;
    AudioSource* source = nullptr;
};

TEST_F(AudioOpenAlTest, PlaysToTheEndWithOverlaysAndPauses) {
    auto clip = SoundLibrary::synthesise("win");
    source->setClip(clip);
    source->play();
    EXPECT_TRUE(source->isPlaying());
    // Real time is uneven, so the test waits for progress and then compares against bounds, not
    // exact positions.
    ASSERT_TRUE(waitFor([&] { return source->time() > 0.05; }));
    source->playOneShot(SoundLibrary::synthesise("click"));
    double before = source->time();
    EXPECT_GE(before, 0.05) << "the one-shot did not cut the clip";
    source->pause();
    EXPECT_FALSE(source->isPlaying());
    // Read after pause(), so the position is already frozen; it must then be exactly the same 60
    // ms later.
    double paused = source->time();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_DOUBLE_EQ(source->time(), paused);
    source->resume();
    EXPECT_TRUE(source->isPlaying());
    ASSERT_TRUE(waitFor([&] { return !source->isPlaying(); }));
    EXPECT_DOUBLE_EQ(source->time(), 0.0);
}

TEST_F(AudioOpenAlTest, ScheduledStartWaitsForTheClock) {
    source->setClip(SoundLibrary::synthesise("coin"));
    // The due time is kept to compare with the clock once the position moves: a start before `at`
    // would be early.
    const double at = engine->clock() + 0.15;
    source->playScheduled(at);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_DOUBLE_EQ(source->time(), 0.0);
    ASSERT_TRUE(waitFor([&] { return source->time() > 0; }));
    EXPECT_GE(engine->clock(), at);
    ASSERT_TRUE(waitFor([&] { return !source->isPlaying(); }));
}

// The first play of a sound not yet made waits, scheduled, for the worker; once the
// device holds the samples ours are dropped, and later plays start at once.
TEST_F(AudioOpenAlTest, ASoundNotYetMadePlaysWhenReadyAndIsHeldOnceByTheDevice) {
    auto clip = SoundLibrary::load("Sounds/win");
    ASSERT_FALSE(clip->ready());
    const VoiceId v = engine->createVoice();
    engine->play(v, clip);
    EXPECT_TRUE(engine->busy(v)) << "waiting counts as playing, as a scheduled start does";
    ASSERT_TRUE(waitFor([&] { return engine->position(v) > 0.02; }));
    // The time spent waiting for the worker must not be skipped over in the sound, as it would be
    // if the position were counted from the play() call.
    EXPECT_LT(engine->position(v), 0.5) << "it starts from its beginning once made";
    EXPECT_FALSE(clip->ready()) << "the device's buffer is the one copy";
    engine->stop(v);
    engine->play(v, clip);
    EXPECT_EQ(engine->state(v), VoiceState::Playing) << "the device's copy starts at once";
    EXPECT_FALSE(clip->ready()) << "and nothing was made again";
    engine->destroyVoice(v);
}

// --- which sound backends OpenAL tries first ---

TEST(AudioBackendOrder, AConfigFileChoosesOnlyWithADriversValueInItsGeneralPart) {
    // An empty value, or one that is just a comment, chooses nothing. Lines before the first
    // section header count as general, and a general section may come after others. Indentation,
    // spaces in the header and CRLF line ends are tolerated, while longer keys that contain
    // "drivers" do not match.
    const struct {
        const char* text;
        bool chooses;
    } cases[] = {
        {"", false},
        {"#drivers = pulse\n", false},
        {"drivers =\n", false},
        {"drivers = # none\n", false},
        {"drivers = jack,\n", true},
        {"  drivers=pulse\r\n", true},
        {"[general]\ndrivers = -jack,\n", true},
        {"[ general ]\n\tdrivers = alsa\n", true},
        {"[pulse]\ndrivers = alsa\n", false},
        {"[alsa]\nmmap = false\n[general]\ndrivers = oss\n", true},
        {"[general]\nchannels = stereo\n[jack]\ndrivers = x\n", false},
        {"drivers-extra = x\nmydrivers = x\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenAlBackend::configChoosesBackends(c.text), c.chooses) << '"' << c.text << '"';
}

#if defined(__linux__) && !defined(__ANDROID__)
// The order is only ours to pick when the player chose none, in the environment or a file.
class AudioBackendOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything is changed. Variables that were unset are not recorded, so
        // TearDown leaves them unset.
        for (const char* name : kNames)
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
        dir = std::filesystem::temp_directory_path() / ("padride-alsoft-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "home" / ".config");
        std::filesystem::create_directories(dir / "xdg");
        // Points the home and system config folders at empty ones, so the files of whoever runs
        // the test have no say.
        setenv("HOME", (dir / "home").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (dir / "xdg").c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("ALSOFT_CONF");
        unsetenv("ALSOFT_DRIVERS");
        // This path is fixed and no variable redirects it, so a choice made there can't be hidden
        // and the test is skipped. If the file doesn't exist the text is empty, which chooses
        // nothing.
        std::ifstream system("/etc/openal/alsoft.conf");
        std::string text((std::istreambuf_iterator<char>(system)), std::istreambuf_iterator<char>());
        if (OpenAlBackend::configChoosesBackends(text)) GTEST_SKIP() << "this machine's own config chooses";
    }
    void TearDown() override {
        // Clears all of them first, then puts back the saved ones. That includes the "null" driver
        // set at start-up, which keeps later OpenAL tests off the sound card.
        for (const char* name : kNames) unsetenv(name);
        for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
    static std::string drivers() {
        const char* v = std::getenv("ALSOFT_DRIVERS");
        // The marker tells an unset variable from an empty one, which getenv also reports
        // differently.
        return v ? v : "(unset)";
    }
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_DIRS", "XDG_CONFIG_HOME", "ALSOFT_CONF",
                                             "ALSOFT_DRIVERS"};
    std::vector<std::pair<std::string, std::string>> saved;
    std::filesystem::path dir;
};

TEST_F(AudioBackendOrderTest, DesktopBackendsFirstUnlessThePlayerChose) {
    // Three states of the variable in turn: unset, chosen and empty. The return value says whether
    // our order was put in place.
    EXPECT_TRUE(OpenAlBackend::preferDesktopBackends());
    EXPECT_EQ(drivers(), OpenAlBackend::kBackendOrder);
    EXPECT_EQ(drivers().back(), ',') << "the library's other backends stay after ours";

    setenv("ALSOFT_DRIVERS", "jack", 1);
    EXPECT_FALSE(OpenAlBackend::preferDesktopBackends());
    EXPECT_EQ(drivers(), "jack");

    setenv("ALSOFT_DRIVERS", "", 1); // empty means "all, in the library's order", as unset
    EXPECT_TRUE(OpenAlBackend::preferDesktopBackends());
    EXPECT_EQ(drivers(), OpenAlBackend::kBackendOrder);
}

TEST_F(AudioBackendOrderTest, AnyConfigFileTheLibraryReadsKeepsItsChoice) {
    const std::string own = (dir / "own.conf").string();
    const std::filesystem::path files[] = {dir / "home" / ".alsoftrc", dir / "home" / ".config" / "alsoft.conf",
                                           dir / "xdg" / "alsoft.conf", own};
    // Stays set for the whole test, naming a file that exists only in the last round of the loop;
    // until then the other places must still be searched.
    setenv("ALSOFT_CONF", own.c_str(), 1);
    for (const auto& file : files) {
        std::ofstream(file) << "[general]\ndrivers = jack,\n";
        // Cleared each round, so that a false result can come from the file alone and not from the
        // variable.
        unsetenv("ALSOFT_DRIVERS");
        EXPECT_FALSE(OpenAlBackend::preferDesktopBackends()) << file;
        EXPECT_EQ(drivers(), "(unset)") << file;
        // Removed so that the next round tests its own file and is not answered by this one.
        std::filesystem::remove(file);
    }
    std::ofstream(files[0]) << "[general]\nchannels = stereo\n";
    EXPECT_TRUE(OpenAlBackend::preferDesktopBackends()) << "a file that chooses nothing leaves it to us";
}
#endif

} // namespace
