// Audio costs: synthesising the game's sounds at load time (the music tracks dominate),
// and the per-frame engine update with many voices under the silent backend.
#include "engine/audio/Audio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_SynthesiseSound(benchmark::State& state, const char* name) {
    // DoNotOptimize keeps the otherwise unused result alive, so the compiler can't drop the work
    // being timed.
    for (auto _ : state) benchmark::DoNotOptimize(eng::SoundLibrary::synthesise(name));
}
BENCHMARK_CAPTURE(BM_SynthesiseSound, click, "click")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SynthesiseSound, explosion, "explosion")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SynthesiseSound, music_game1, "music/game1")->Unit(benchmark::kMillisecond);

void BM_SynthesiseEverything(benchmark::State& state) {
    // Fetched before the timed loop, so the reported time is one pass over the whole list, not the
    // cost per sound.
    const auto names = eng::SoundLibrary::names();
    for (auto _ : state)
        for (const auto& n : names) benchmark::DoNotOptimize(eng::SoundLibrary::synthesise(n));
    state.counters["sounds"] = static_cast<double>(names.size());
}
BENCHMARK(BM_SynthesiseEverything)->Unit(benchmark::kMillisecond);

void BM_AudioUpdate(benchmark::State& state) {
    auto& engine = eng::AudioEngine::restart(eng::AudioBackendKind::Silent);
    // The loop below moves audio time on itself, 1/60 s per iteration, so 60 iterations cover one
    // second however fast they run.
    engine.setManualClock(true);
    auto clip = eng::SoundLibrary::synthesise("engine");
    std::vector<eng::VoiceId> voices;
    for (int i = 0; i < state.range(0); ++i) {
        voices.push_back(engine.createVoice());
        // Looping keeps the voices busy for any number of iterations; otherwise clips would run
        // out and later updates would time finished voices.
        engine.setLoop(voices.back(), true);
        engine.play(voices.back(), clip);
    }
    for (auto _ : state) {
        engine.advanceClock(1.0 / 60);
        engine.update();
    }
    state.counters["voices"] = static_cast<double>(state.range(0));
    // Pairs with the restart above, which each run makes before creating its voices.
    eng::AudioEngine::shutdown();
}
BENCHMARK(BM_AudioUpdate)->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
