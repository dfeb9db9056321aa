// Frame-loop overhead of the engine core: an idle frame with many components, and
// building and tearing down a scene (what a retry costs before physics and rendering).
#include "engine/core/ComponentRegistry.h"
#include "engine/core/World.h"

#include <benchmark/benchmark.h>

namespace {

// Road segments carry data-only components (body, collider, renderer).
struct Idle : eng::Component {
    int n = 0;
};

void populate(eng::World& world, int count) {
    auto& root = world.createObject("Road");
    for (int i = 0; i < count; ++i) {
        auto& seg = world.createObject("Segment", &root.transform());
        seg.addComponent<Idle>();
        world.createObject("Collider", &seg.transform()).addComponent<Idle>();
    }
}

void BM_IdleFrame(benchmark::State& state) {
    eng::World world;
    populate(world, static_cast<int>(state.range(0)));
    for (auto _ : state) world.frame(1.0f / 60);
    state.counters["segments"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_IdleFrame)->Arg(0)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BuildAndDestroy(benchmark::State& state) {
    eng::World world;
    for (auto _ : state) {
        populate(world, static_cast<int>(state.range(0)));
        for (auto& r : std::vector(world.roots())) world.destroy(*r);
        world.frame(1.0f / 60);
    }
}
BENCHMARK(BM_BuildAndDestroy)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
