// No frame waits on the network: the services' share of a game frame while every
// outside service hangs (both probes, the country look-up and the collector hold
// their replies on a loopback server), and the cost of queuing one analytics event.
// Counters: the mean, 99th percentile and longest services share of a frame, in
// microseconds (on a shared machine the longest also catches the scheduler's pauses).
//   padride_bench --benchmark_filter=Services
#include "LoopbackServer.h"

#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"
#include "services/AnalyticsClient.h"
#include "services/ExternalManager.h"
#include "services/SdkPump.h"
#include "services/ServiceSettings.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60;
using Clock = std::chrono::steady_clock;

std::filesystem::path ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "padride-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

void Report(benchmark::State& state, std::vector<double> samples) {
    if (samples.empty()) return;
    std::sort(samples.begin(), samples.end());
    double total = 0;
    for (double v : samples) total += v;
    state.counters["mean_us"] = total / static_cast<double>(samples.size());
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
    state.counters["longest_us"] = samples.back();
}

ServiceSettings Hanging(LoopbackServer& server, const std::filesystem::path& dir) {
    server.fallback([](const LoopbackServer::Request&) { return LoopbackServer::Reply::Held(200, "late"); });
    ServiceSettings s;
    s.probeA = server.url("/a/");
    s.probeB = server.url("/b/");
    s.countryService = server.url("");
    s.ads.on = true;
    s.ads.sdkKey = std::string(86, 'b');
    s.ads.bannerId = "00000000000000b0";
    s.ads.interstitialId = "00000000000000i0";
    s.ads.rewardedId = "00000000000000r0";
    s.ads.latency = 0.1f;
    s.analytics.on = true;
    s.analytics.collector = server.url("/batch/");
    s.dataDir = dir;
    return s;
}

// Times the services' own per-frame work: the SDK pump at the frame's start and the
// façade's update from its scene component, while a level of the game runs.
void BM_ServicesShareOfAFrameWhileEveryServiceHangs(benchmark::State& state) {
    eng::Log::setQuiet(true);
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    LevelBot::RegisterComponents();
    eng::AudioEngine::startHeadless();
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    GameManager::ResetStaticsForTests();
    const std::filesystem::path dir = ScratchDir();
    LoopbackServer server;
    ServiceSettings::SetCurrent(Hanging(server, dir));
    ExternalManager::SetInstanceForTests(nullptr);
    {
        eng::World world(1);
        world.loadSceneNow("Scene1");
        for (int i = 0; i < 120; ++i) world.frame(kFrame); // requests out, ads loaded, events queued
        ExternalManager& services = ExternalManager::Instance();
        SdkPump& pump = SdkPump::Of(world);
        std::vector<double> samples;
        for (auto _ : state) {
            world.frame(kFrame);
            // The same work again, timed alone: what the frame just spent in services.
            const auto t0 = Clock::now();
            pump.onInput();
            services.Update();
            services.OnRewardedReady("game_hint"); // an event queued to disk, as at a hint press
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        Report(state, samples);
        state.counters["probes_in_flight"] =
            (services.mProbeAConnection ? 1 : 0) + (services.mProbeBConnection ? 1 : 0);
    }
    ExternalManager::SetInstanceForTests(nullptr);
    ServiceSettings::SetCurrent({});
    server.release();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ServicesShareOfAFrameWhileEveryServiceHangs)->Iterations(600)->Unit(benchmark::kMicrosecond);

// One event written to the queue on disk by the main thread, the collector hanging.
void BM_ServicesQueueOneAnalyticsEvent(benchmark::State& state) {
    eng::Log::setQuiet(true);
    const std::filesystem::path dir = ScratchDir();
    LoopbackServer server;
    server.fallback([](const LoopbackServer::Request&) { return LoopbackServer::Reply::Held(200, "late"); });
    {
        AnalyticsClient::Options o;
        o.collector = server.url("/batch/");
        o.file = dir / AnalyticsClient::FILE_NAME;
        auto client = AnalyticsClient::Create(o);
        const std::string params =
            R"({"level_number":9,"level_name":"Level Canyon","level_count":12,"level_loop":1,"level_type":"normal","level_diff":"hard"})";
        std::vector<double> samples;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            client->ReportEvent("level_start", params);
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        Report(state, samples);
    }
    server.release();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ServicesQueueOneAnalyticsEvent)->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
