// Per-frame cost of the level objects: the game scene on its first level (bike, camera,
// ground, pads and the interface), once as it is and once with 30 coins, 10 bombs,
// 4 fans and 2 portal pairs added. Headless frames, physics included.
//   padride_bench --benchmark_filter=Objects
#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kSettleFrames = 30;

void Place(eng::World& w, const std::string& prefab, const eng::Vec3& at) {
    if (auto original = eng::Resources::loadPrefab(prefab)) w.instantiate(*original, at, eng::Quat(1, 0, 0, 0));
}

// Above the level's play area, so the waiting bike touches none of them.
void AddObjects(eng::World& w) {
    for (int i = 0; i < 30; ++i) Place(w, "Prefabs/Coin", {-6.0f + (i % 10) * 1.3f, 5.0f + (i / 10) * 1.5f, 0});
    for (int i = 0; i < 10; ++i) Place(w, "Prefabs/Bomb", {-6.0f + i * 1.3f, 10.0f, 0});
    for (int i = 0; i < 4; ++i)
        Place(w, i % 2 ? "Prefabs/Fan" : "Prefabs/FanObstructable", {-5.0f + i * 3.3f, 12.0f, 0});
    for (int i = 0; i < 2; ++i) Place(w, "Prefabs/PortalPair", {0, 20.0f + i * 3.0f, 0});
}

std::unique_ptr<eng::World> Level(bool withObjects) {
    static const bool ready = [] {
        eng::Log::setQuiet(true);
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        LevelBot::RegisterComponents();
        eng::AudioEngine::startHeadless();
        return true;
    }();
    (void)ready;
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    GameManager::ResetStaticsForTests();
    GameManager::sShowTitle = false;
    auto w = std::make_unique<eng::World>();
    w->loadSceneNow(GameManager::GAME_SCENE);
    if (withObjects) AddObjects(*w);
    for (int i = 0; i < kSettleFrames; ++i) w->frame(kFrame);
    return w;
}

void Frames(benchmark::State& state, bool withObjects) {
    auto w = Level(withObjects);
    for (auto _ : state) w->frame(kFrame);
    state.counters["objects"] = static_cast<double>(w->objectCount());
}

void BM_ObjectsEmptyLevelFrame(benchmark::State& state) { Frames(state, false); }
void BM_ObjectsFullLevelFrame(benchmark::State& state) { Frames(state, true); }

} // namespace

BENCHMARK(BM_ObjectsEmptyLevelFrame);
BENCHMARK(BM_ObjectsFullLevelFrame);
