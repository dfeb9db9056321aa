/*
 * Runs the game's scene in a world of its own, one fixed step at a time, so that benchmarks can
 * drive and time it. Process-wide set-up happens once; after that each scene resets the progress
 * and the game's statics, builds a world, loads the scene and lets it settle. Strokes, rides and
 * reloads all pass through the same frame call, with pads found through the game manager and
 * turned into pointer pixels by the main camera. The game's singletons and the current preference
 * store belong to the process and not to a scene, so creating a scene or changing level resets
 * them for everyone.
 */
#include "GameScene.h"

#include "drawing/DrawPhysycs.h"
#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "levels/LevelPack.h"
#include "progress/PlayerDataManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/StrokeRenderer.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdlib>

namespace {

// Simulated time per frame. It stays the same however long a frame takes to compute, so 60 frames
// are one second of play on a slow machine too.
constexpr float kFrame = 1.0f / 60;
// Frames the constructor runs after the load. They go through Frame like the others, so mFrameCpu
// already has ten entries when a new scene is handed out.
constexpr int kSettleFrames = 10;

double Now() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread alone: time spent blocked and work done on other threads do not
// count. 2 s and 500,000,000 ns give 2000 + 500 = 2500 ms.
double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void PrepareProgress(int level) {
    // The new store goes in before the player data is reset and used, so levels reached in an
    // earlier scene do not carry over. The loop below ends only because each IncrementLevel brings
    // the current level closer to `level`.
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    PlayerDataManager& p = PlayerDataManager::Instance();
    while (p.GetCurrentLevel() < level) p.IncrementLevel();
    p.SaveAll();
    GameManager::ResetStaticsForTests();
    GameManager::sShowTitle = false;
}

} // namespace

void GameScene::Prepare() {
    // The static's initialiser runs on the first call only, so every later scene shares this
    // set-up and a change to the audio variable after that has no effect.
    static const bool ready = [] {
        eng::Log::setQuiet(true);
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        LevelBot::RegisterComponents();
        // PADRIDE_FIGURES_AUDIO=openal plays through OpenAL in real time (ALSOFT_DRIVERS=null
        // where there is no device), to see what the sound itself costs a frame.
        const char* audio = std::getenv("PADRIDE_FIGURES_AUDIO");
        if (audio && std::string(audio) == "openal") eng::AudioEngine::restart(eng::AudioBackendKind::OpenAL);
        else eng::AudioEngine::startHeadless();
        return true;
    }();
    (void)ready;
}

eng::Platform* GameScene::Window() {
    // Opened once and kept for the rest of the process. The 0 passed to setenv leaves a driver
    // already chosen in the environment in place. A platform without GL is kept as well, and each
    // call then returns nullptr.
    static std::unique_ptr<eng::Platform> platform = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        auto p = std::make_unique<eng::Platform>();
        eng::PlatformOptions o;
        o.hidden = true;
        o.vsync = false;
        p->open(o);
        return p;
    }();
    return platform->hasGl() ? platform.get() : nullptr;
}

GameScene::GameScene(int level, bool render) {
    Prepare();
    PrepareProgress(level);
    mWorld = std::make_unique<eng::World>(1);
    if (render && Window()) {
        mRenderer = eng::RenderSystem::install(*mWorld);
        const eng::Viewport v = Window()->viewport();
        const eng::Vec2 d = Window()->drawableSize();
        if (mRenderer) mRenderer->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        if (mRenderer && std::getenv("PADRIDE_FIGURES_SAMPLES"))
            mRenderer->setSamples(std::atoi(std::getenv("PADRIDE_FIGURES_SAMPLES")));
        mWorld->input().screenSize = eng::Vec2(v.width, v.height);
    }
    mWorld->loadSceneNow(GameManager::GAME_SCENE);
    for (int i = 0; i < kSettleFrames; ++i) Frame();
}

// Defined here because the header only forward-declares eng::World, and the unique_ptr needs the
// complete type to delete it.
GameScene::~GameScene() = default;

// Returns wall time but records CPU time. finish() comes before both readings, so the GPU work of
// this frame is charged to it and does not spill into the next one.
double GameScene::Frame(bool held, eng::Vec2 pixel) {
    const double start = Now(), cpu = ThreadCpu();
    mWorld->frame(kFrame, {held, pixel});
    if (mRenderer) mRenderer->finish();
    mFrameCpu.push_back(ThreadCpu() - cpu);
    return Now() - start;
}

std::vector<eng::Transform*> GameScene::Pads() const {
    const GameManager* game = GameManager::Instance;
    if (!game || !game->currentPack) return {};
    return game->currentPack->GetPadArea();
}

eng::Vec2 GameScene::ToPixel(const eng::Vec3& p) const {
    eng::Camera* camera = eng::Camera::main(*mWorld);
    if (!camera) return {0, 0};
    const eng::Vec3 s = camera->worldToScreenPoint(p);
    return {s.x, s.y};
}

void GameScene::DrawHint() {
    for (const auto& stroke : LevelBot::Strokes(Pads(), LevelBot::Plan::HintRoute)) {
        for (const eng::Vec3& p : LevelBot::Paced(stroke)) Frame(true, ToPixel(p));
        Frame(false);
    }
}

void GameScene::ScribbleToCap() {
    const auto strokes = LevelBot::Strokes(Pads(), LevelBot::Plan::HintRoute);
    if (strokes.empty() || strokes.front().size() < 2) return;
    std::vector<eng::Vec3> route = strokes.front();
    // Back and forth along the route, each pass a little off the last, as a child scribbles:
    // no two passes share their points.
    for (int pass = 0; Segments() < DrawPhysycs::MAX_SEGMENTS && pass < 400; ++pass) {
        // The sines give each pass its own small offset. Pass 0 has lift 0 and shift about 0.059;
        // pass 1 has lift about 0.119 and shift about -0.011. The limit of 400 passes ends the
        // loop even if the segment count stops growing.
        const float lift = 0.12f * std::sin(1.7f * static_cast<float>(pass));
        const float shift = 0.07f * std::sin(2.3f * static_cast<float>(pass) + 1.0f);
        std::vector<eng::Vec3> stroke;
        for (const eng::Vec3& p : route) stroke.push_back(p + eng::Vec3(shift, lift, 0));
        // Odd passes run backwards, so each stroke starts near the end of the one before.
        if (pass % 2) std::reverse(stroke.begin(), stroke.end());
        for (const eng::Vec3& p : LevelBot::Paced(stroke)) Frame(true, ToPixel(p));
        Frame(false);
    }
}

void GameScene::PlaceInPadPlane(int count, float below) {
    const auto pads = Pads();
    DrawPhysycs* draw = DrawPhysycs::Instance;
    auto prefab = eng::Resources::loadPrefab("Prefabs/LineSegment");
    if (pads.empty() || !draw || !draw->parDrawed || !prefab) return;
    const eng::Transform& pad = *pads.front();
    const float width = pad.localScale().x;
    const int perRow = std::max(1, static_cast<int>(width / DrawPhysycs::LINE_GAP));
    const eng::Vec3 facing = pad.rotation() * eng::Vec3(0, 0, -1);
    eng::StrokeRenderer* road = draw->mRoad.get();
    for (int i = 0; i < count; ++i) {
        // Fills rows from left to right: with perRow 30, segment 65 is in row 2, column 5. Rows
        // begin `below` under the pad's lower edge and go down 0.35 each, so a negative `below`
        // lifts them.
        const float x = -0.5f * width + DrawPhysycs::LINE_GAP * static_cast<float>(i % perRow);
        const float y = -0.5f * pad.localScale().y - below - 0.35f * static_cast<float>(i / perRow);
        eng::GameObject& segment = mWorld->instantiate(*prefab, &draw->parDrawed->transform(), true);
        const eng::Vec3 at = pad.position() + pad.rotation() * eng::Vec3(x, y, 0);
        segment.transform().setPosition(at);
        // Drawn the way the drawing controller draws its strokes: one line per row.
        if (!road) continue;
        if (i % perRow == 0) road->beginStroke();
        road->addPoint(at, facing);
    }
    // Ends the last row, so that a point added later does not join on to it.
    if (road) road->beginStroke();
}

double GameScene::DrawOneSegment() {
    const auto pads = Pads();
    if (pads.empty()) return 0;
    const eng::Transform& pad = *pads.front();
    // A dab near the pad's top edge, moved along each time so dabs do not pile up.
    const eng::Vec3 local(-0.45f * pad.localScale().x + mDabOffset, 0.45f * pad.localScale().y, 0);
    // The offset wraps at 0.9 of the width, which keeps x between -0.45 and about +0.45 of it. A
    // pad 1.3 wide wraps at 1.17, after about 90 dabs.
    mDabOffset += 0.013f;
    if (mDabOffset > 0.9f * pad.localScale().x) mDabOffset = 0;
    const eng::Vec2 pixel = ToPixel(pad.position() + pad.rotation() * local);
    return Frame(true, pixel) + Frame(false);
}

size_t GameScene::Segments() const {
    DrawPhysycs* draw = DrawPhysycs::Instance;
    return draw && draw->parDrawed ? draw->parDrawed->transform().childCount() : 0;
}

eng::Vec2 GameScene::DrivePixel() {
    eng::Camera* camera = eng::Camera::main(*mWorld);
    return camera ? LevelBot::DrivePixel(*mWorld, *camera) : eng::Vec2(0, 0);
}

void GameScene::Ride(int frames) {
    const eng::Vec2 pixel = DrivePixel();
    for (int i = 0; i < frames && !RunOver(); ++i) Frame(true, pixel);
}

bool GameScene::RunOver() const {
    const GameManager* g = GameManager::Instance;
    return g && (g->state == GameState::WIN || g->state == GameState::LOSE);
}

double GameScene::LoadLevel(int level) {
    PrepareProgress(level);
    return Retry();
}

double GameScene::Retry() {
    mWorld->loadScene(GameManager::GAME_SCENE);
    return Frame();
}
