// Per-frame cost of the level objects: a level full of coins, bombs, fans and portal
// pairs against the same level empty. Headless frames, physics included.
//   padride_bench --benchmark_filter=Objects
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "game/GameComponents.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60;

void Place(eng::World& w, const std::string& prefab, const eng::Vec3& at) {
    if (auto original = eng::Resources::loadPrefab(prefab)) w.instantiate(*original, at, eng::Quat(1, 0, 0, 0));
}

std::unique_ptr<eng::World> Level(bool withObjects) {
    RegisterGameComponents();
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    auto w = std::make_unique<eng::World>();
    eng::GameObject& ground = w->createObject("Ground");
    ground.transform().setPosition({0, -4, 0});
    ground.addComponent<eng::BoxCollider>().size = {16, 8, 2};
    if (withObjects) {
        for (int i = 0; i < 30; ++i) Place(*w, "Prefabs/Coin", {-6.0f + (i % 10) * 1.3f, 1.0f + (i / 10) * 1.5f, 0});
        for (int i = 0; i < 10; ++i) Place(*w, "Prefabs/Bomb", {-6.0f + i * 1.3f, 6.0f, 0});
        for (int i = 0; i < 4; ++i)
            Place(*w, i % 2 ? "Prefabs/Fan" : "Prefabs/FanObstructable", {-5.0f + i * 3.3f, 0.2f, 0});
        for (int i = 0; i < 2; ++i) Place(*w, "Prefabs/PortalPair", {0, 9.0f + i * 3.0f, 0});
    }
    w->frame(kFrame);
    return w;
}

void Frames(benchmark::State& state, bool withObjects) {
    auto w = Level(withObjects);
    for (auto _ : state) w->frame(kFrame);
}

void BM_ObjectsEmptyLevelFrame(benchmark::State& state) { Frames(state, false); }
void BM_ObjectsFullLevelFrame(benchmark::State& state) { Frames(state, true); }

} // namespace

BENCHMARK(BM_ObjectsEmptyLevelFrame);
BENCHMARK(BM_ObjectsFullLevelFrame);
