// The figures a sound is judged by, the mastering that every synthesised sound goes
// through, and the game's whole sound set held to its rules: peak, DC offset, seams and
// edges, effects matched in loudness, music 6 dB under them.
#include "engine/audio/ClipFigures.h"
#include "engine/audio/SoundLibrary.h"
#include "engine/audio/SoundReport.h"
#include "engine/audio/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

using eng::ClipFigures;

constexpr int kRate = 10000;

std::vector<float> Tone(float seconds, float amplitude, float hz = 500, float offset = 0) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = offset + amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
    return s;
}

TEST(SoundFigures, MeasureKnownSignals) {
    std::vector<float> toneThenSilence = Tone(0.5f, 0.5f);
    toneThenSilence.resize(static_cast<size_t>(2.5f * kRate), 0.0f);
    std::vector<float> faintTail = Tone(0.5f, 0.5f);
    for (float v : Tone(0.5f, 0.02f)) faintTail.push_back(v); // 28 dB down: not the active part
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = -0.5f + static_cast<float>(i) / 1000.0f; // a saw's one cycle
    struct Case {
        const char* name;
        std::vector<float> samples;
        float peakDb, rmsDb, dc;
    } cases[] = {
        {"sine at half scale", Tone(1, 0.5f), -6.02f, -9.03f, 0},
        {"tone, then two seconds of silence", toneThenSilence, -6.02f, -9.03f, 0},
        {"tone with a faint tail", faintTail, -6.02f, -9.03f, 0},
        {"offset sine", Tone(1, 0.25f, 500, 0.1f), ClipFigures::toDb(0.35f), ClipFigures::toDb(std::sqrt(0.03125f + 0.01f)), 0.1f},
        {"silence", std::vector<float>(500, 0.0f), -120, -120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ClipFigures f = ClipFigures::of(c.samples, kRate);
        EXPECT_NEAR(f.peakDb, c.peakDb, 0.02f);
        EXPECT_NEAR(f.activeRmsDb, c.rmsDb, 0.05f);
        EXPECT_NEAR(f.dcOffset, c.dc, 1e-4f);
    }
    // The saw's seam is its one big step; a sine's whole cycles join smoothly.
    const ClipFigures saw = ClipFigures::of(ramp, kRate);
    EXPECT_GT(saw.seamStep, 100 * saw.maxStep);
    const ClipFigures sine = ClipFigures::of(Tone(1, 0.5f), kRate);
    EXPECT_LE(sine.seamStep, sine.maxStep);
}

TEST(SoundFigures, MasteringTakesOutDcAndBendsPeaksUnderTheCeiling) {
    // A one-off sound with an offset: the mean goes, the silent ends stay silent.
    eng::synth::Track oneOff(1.0, eng::synth::kSampleRate);
    eng::synth::Note n;
    n.wave = eng::synth::Wave::Square;
    n.duty = 0.5f;
    n.freq = 50; // few cycles, so the envelope leaves a mean
    n.duration = 0.5f;
    n.env = {0.001f, 0.5f, 0.0f, 0.05f};
    oneOff.add(n);
    ClipFigures before = ClipFigures::of(oneOff.samples(), eng::synth::kSampleRate);
    ASSERT_GT(std::abs(before.dcOffset), 0.001f);
    oneOff.removeDc(false);
    ClipFigures after = ClipFigures::of(oneOff.samples(), eng::synth::kSampleRate);
    EXPECT_LT(std::abs(after.dcOffset), 1e-6f);
    EXPECT_EQ(after.edgeStart, before.edgeStart);
    EXPECT_NEAR(after.edgeEnd, before.edgeEnd, 1e-6f);

    // A loop drops its mean evenly: its seam steps exactly as before.
    eng::synth::Track loop(1.0, eng::synth::kSampleRate);
    eng::synth::Note hum;
    hum.freq = 100;
    hum.duration = 1.0f;
    hum.env = {0, 0, 1, 0};
    loop.add(hum);
    loop.add(n); // the lopsided burst gives it a mean
    before = ClipFigures::of(loop.samples(), eng::synth::kSampleRate);
    ASSERT_GT(std::abs(before.dcOffset), 0.001f);
    loop.removeDc(true);
    after = ClipFigures::of(loop.samples(), eng::synth::kSampleRate);
    EXPECT_LT(std::abs(after.dcOffset), 1e-6f);
    EXPECT_NEAR(after.seamStep, before.seamStep, 1e-6f);

    // Below the knee the gain is plain; above it nothing passes the ceiling and the
    // order of values is kept, so the wave keeps its shape.
    eng::synth::Track sine(0.1, 10000);
    hum.volume = 1;
    sine.add(hum);
    const std::vector<float> raw = sine.samples();
    sine.gainAndLimit(3, 0.6f, 0.85f);
    std::vector<std::pair<float, float>> curve;
    for (size_t i = 0; i < raw.size(); ++i) {
        const float x = raw[i] * 3, y = sine.samples()[i];
        if (std::abs(x) <= 0.6f) {
            EXPECT_FLOAT_EQ(y, x);
        }
        EXPECT_LE(std::abs(y), 0.85f);
        curve.emplace_back(x, y);
    }
    std::sort(curve.begin(), curve.end());
    for (size_t i = 1; i < curve.size(); ++i) EXPECT_GE(curve[i].second, curve[i - 1].second);
    EXPECT_GT(curve.back().second, 0.8f) << "full-scale peaks come close to the ceiling";
}

TEST(SoundFigures, TheGameSoundsKeepTheirRules) {
    const eng::SoundReport report = eng::SoundReport::build();
    ASSERT_EQ(report.entries().size(), eng::SoundLibrary::names().size());
    for (const std::string& failure : report.failures()) ADD_FAILURE() << failure;
    int effects = 0, music = 0, loops = 0;
    for (const auto& e : report.entries()) {
        SCOPED_TRACE(e.name);
        EXPECT_GT(e.figures.activeRmsDb, -24) << "mastering must not leave a sound faint";
        effects += e.kind == eng::SoundReport::Kind::Effect;
        music += e.kind == eng::SoundReport::Kind::Music;
        loops += e.kind == eng::SoundReport::Kind::Loop;
    }
    EXPECT_GE(music, 3);
    EXPECT_GE(loops, 3);
    EXPECT_GE(effects, 15);
}

} // namespace
