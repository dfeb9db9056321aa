// Renderer cost of a play-like scene (ground, pads, a bike of a dozen parts, coins,
// the interface) with and without 10,000 road segments, offscreen at 540x960.
//   RoadAppend:   the renderer's CPU time of the frame after one more road point.
//   GameEffects:  the game scene on each level with its hint route drawn and every effect
//                 at once (bombs blown, coins popped, the win's confetti): its draw calls,
//                 and the frame time with 4 samples per pixel against 1 on a few levels.
//   RenderSubmit: CPU time of the render system's frame outside GL draw calls (a
//                 software GL shades vertices inside them, on this thread), GPU work
//                 waited out apart; the counter driverMs is the time inside them.
//   RenderFrame:  the whole frame until the GPU is done (software rasteriser included).
#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "levels/LevelPack.h"
#include "objects/Bomb.h"
#include "objects/Coin.h"
#include "progress/PlayerDataManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Sprite.h"
#include "engine/render/StrokeRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiComponents.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace eng;

namespace {

Platform* platform() {
    static std::unique_ptr<Platform> p = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        registerRenderComponents();
        registerUiComponents();
        auto q = std::make_unique<Platform>();
        PlatformOptions o;
        o.hidden = true;
        o.vsync = false;
        q->open(o);
        return q;
    }();
    return p->hasGl() ? p.get() : nullptr;
}

MeshRenderer& part(World& w, const char* name, Vec3 at, Vec3 size, Color c, const char* mesh = "box") {
    GameObject& g = w.createObject(name);
    g.transform().setPosition(at);
    auto& r = g.addComponent<MeshRenderer>();
    r.mesh = mesh;
    r.size = size;
    r.radius = size.x / 2;
    r.height = size.y;
    r.material()->setColor(c);
    return r;
}

void buildPlayScene(World& w, int segments) {
    GameObject& cam = w.createObject("Main Camera");
    cam.setTag("MainCamera");
    cam.transform().setPosition(Vec3(0, 0, -20));
    cam.addComponent<Camera>();
    w.createObject("Light").addComponent<Light>();
    auto& land = part(w, "Land", Vec3(0, -6, 0), Vec3(1), Color(0.5f, 0.7f, 0.3f), "extruded");
    land.outline = {{-6, -2}, {6, -2}, {6, 1}, {2, 1}, {1, 0}, {-6, 0}};
    land.depth = 2;
    for (int i = 0; i < 2; ++i) part(w, "DrawArea", Vec3(-3 + 6 * i, 0, 0.5f), Vec3(4, 3, 0.1f), Color(1, 1, 1));
    for (int i = 0; i < 14; ++i) part(w, "Bike part", Vec3(-5 + 0.1f * i, -5, 0), Vec3(0.3f), Color(0.2f, 0.3f, 0.9f));
    for (int i = 0; i < 2; ++i) part(w, "Wheel", Vec3(-5 + i, -5.5f, 0), Vec3(0.6f), Color(0.1f, 0.1f, 0.1f), "cylinder");
    for (int i = 0; i < 6; ++i) part(w, "Coin", Vec3(-2 + i, 2, 0), Vec3(0.5f, 0.1f, 0.5f), Color(1, 0.8f, 0.1f), "cylinder");
    // The road as the game draws it: one object per segment, one line over them all.
    auto& road = w.createObject("Drawed").addComponent<StrokeRenderer>();
    road.color = Color(0.2f, 0.22f, 0.28f);
    for (int i = 0; i < segments; ++i) {
        GameObject& g = w.createObject("Line", &road.transform());
        g.transform().setPosition(Vec3(-6 + 12.0f * (i % 1000) / 1000, -4 + 8.0f * (i / 1000) / 10, 0));
        if (i % 1000 == 0) road.beginStroke();
        road.addPoint(g.transform().position());
    }
    GameObject& canvas = w.createObject("Canvas");
    canvas.addComponent<RectTransform>();
    canvas.addComponent<Canvas>();
    for (int i = 0; i < 6; ++i) {
        GameObject& b = w.createObject("Button", &canvas.transform());
        auto& rt = b.addComponent<RectTransform>();
        rt.anchoredPosition = Vec2(-200 + 80 * i, 400);
        rt.sizeDelta = Vec2(70, 70);
        b.addComponent<Image>().sprite = Sprite::named("button");
        b.addComponent<Button>();
    }
    GameObject& label = w.createObject("TextGameCoin", &canvas.transform());
    label.addComponent<RectTransform>().anchoredPosition = Vec2(0, 320);
    label.addComponent<Text>().text = "Level 12";
}

void prepare(benchmark::State& state, World& world, RenderSystem*& rs, int samples = 4) {
    rs = RenderSystem::install(world);
    rs->setSamples(samples);
    Viewport v = platform()->viewport();
    Vec2 d = platform()->drawableSize();
    rs->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
    buildPlayScene(world, static_cast<int>(state.range(0)));
    for (int i = 0; i < 3; ++i) world.frame(1.0f / 60); // uploads happen here, not in the timing
    rs->finish();
}

void RenderSubmit(benchmark::State& state) {
    if (!platform()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    World world;
    RenderSystem* rs = nullptr;
    prepare(state, world, rs);
    double driver = 0;
    long n = 0;
    for (auto _ : state) {
        rs->onRender();
        state.SetIterationTime((rs->stats().submitMs - rs->stats().driverMs) / 1000.0);
        driver += rs->stats().driverMs;
        ++n;
        rs->finish(); // keep the rasteriser's backlog out of the next measurement
    }
    state.counters["drawCalls"] = rs->stats().drawCalls;
    state.counters["instances"] = rs->stats().instances;
    state.counters["driverMs"] = n ? driver / n : 0;
}
BENCHMARK(RenderSubmit)->Arg(0)->Arg(10000)->Iterations(100)->UseManualTime()->Unit(benchmark::kMicrosecond);

void RenderFrame(benchmark::State& state) {
    if (!platform()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    World world;
    RenderSystem* rs = nullptr;
    prepare(state, world, rs, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        world.frame(1.0f / 60);
        rs->finish();
    }
    state.counters["drawCalls"] = rs->stats().drawCalls;
    state.counters["samples"] = rs->samples();
}
// Second argument: samples per pixel (4: multisampled as the game draws, 0: single).
BENCHMARK(RenderFrame)
    ->Args({0, 4})
    ->Args({0, 0})
    ->Args({10000, 4})
    ->Args({10000, 0})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One more point on a road of N: the renderer's CPU time of the frame that shows it.
void RoadAppend(benchmark::State& state) {
    if (!platform()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    World world;
    RenderSystem* rs = nullptr;
    prepare(state, world, rs);
    StrokeRenderer* road = world.find("Drawed")->getComponent<StrokeRenderer>();
    int i = 0;
    for (auto _ : state) {
        road->addPoint(Vec3(-6 + 0.01f * (i++ % 1000), 3, 0));
        rs->onRender();
        state.SetIterationTime(rs->stats().submitMs / 1000.0);
        rs->finish();
    }
    state.counters["uploaded"] = rs->stats().strokePiecesUploaded;
}
BENCHMARK(RoadAppend)->Arg(10)->Arg(1500)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void GameEffects(benchmark::State& state) {
    if (!platform()) {
        state.SkipWithError("no offscreen GL");
        return;
    }
    static const bool ready = [] {
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        LevelBot::RegisterComponents();
        eng::AudioEngine::startHeadless();
        return true;
    }();
    (void)ready;
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    while (PlayerDataManager::Instance().GetCurrentLevel() < state.range(0)) PlayerDataManager::Instance().IncrementLevel();
    GameManager::ResetStaticsForTests();
    GameManager::sShowTitle = false;
    World world(1);
    RenderSystem* rs = RenderSystem::install(world);
    rs->setSamples(static_cast<int>(state.range(1)));
    Viewport v = platform()->viewport();
    Vec2 d = platform()->drawableSize();
    rs->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
    world.input().screenSize = Vec2(v.width, v.height);
    const bool loaded = world.loadSceneNow(GameManager::GAME_SCENE);
    for (int i = 0; i < 10; ++i) world.frame(1.0f / 60);
    if (!loaded || !GameManager::Instance || !GameManager::Instance->currentPack) {
        state.SkipWithError("the game scene did not load");
        return;
    }
    GameManager& game = *GameManager::Instance;
    Camera& camera = *Camera::main(world);
    for (const auto& stroke : LevelBot::Strokes(game.currentPack->GetPadArea(), LevelBot::Plan::HintRoute)) {
        for (const Vec3& p : LevelBot::Paced(stroke)) {
            Vec3 s = camera.worldToScreenPoint(p);
            world.frame(1.0f / 60, {true, Vec2(s.x, s.y)});
        }
        world.frame(1.0f / 60);
    }
    GameObject& level = game.currentPack->gameObject();
    for (Bomb* b : level.getComponentsInChildren<Bomb>()) b->Explode();
    for (Coin* c : level.getComponentsInChildren<Coin>()) c->Collect();
    if (game.winEffect) {
        game.winEffect->gameObject().setActive(true);
        game.winEffect->play();
    }
    for (int i = 0; i < 3; ++i) world.frame(1.0f / 60);
    int peak = 0;
    for (auto _ : state) {
        world.frame(1.0f / 60);
        rs->finish();
        peak = std::max(peak, rs->stats().drawCalls);
    }
    state.counters["drawCalls"] = peak;
    state.counters["triangles"] = rs->stats().triangles;
}
// Arguments: level number, samples per pixel; the frame time with and without
// multisampling on a few levels.
BENCHMARK(GameEffects)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 49, 1), {4}})
    ->Args({0, 0})
    ->Args({11, 0})
    ->Args({48, 0})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
