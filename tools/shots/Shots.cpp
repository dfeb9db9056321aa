// Shots: saves pictures of the game's main moments on the platform's GL context
// (SDL_VIDEODRIVER=offscreen where there is no display), for looking at changes of the
// look side by side: title, level 1 with the hand, a drawn road, a ride, a win (also with
// its award doubled), a loss,
// the garage (also after a purchase, and back on the level), the prize offer, a fan
// level, a bomb blast and a portal passage. Each moment is its own run from a fresh progress, played through the real input path.
//
//   padride_shots [--out DIR] [--width W] [--height H] [--only NAME] [--level N] [--assets DIR]
//                 [--samples N]
// --level plays every chosen moment on level N (one-based) instead of its own. The
// pictures are 4x multisampled, as a GPU draws them, unless --samples says otherwise
// (1: as a software rasteriser draws them).
#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "levels/LevelPack.h"
#include "objects/Bomb.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "ui/UserInterfaceManager.h"
#include "vehicle/Motor.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Button.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string out = ".";
    std::string only;
    std::string assets = PADRIDE_ASSET_DIR;
    int width = 540, height = 960;
    int level = -1; // overrides each moment's level
    int samples = 4;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--out" && hasValue) o.out = argv[++i];
        else if (a == "--only" && hasValue) o.only = argv[++i];
        else if (a == "--assets" && hasValue) o.assets = argv[++i];
        else if (a == "--width" && hasValue) o.width = std::atoi(argv[++i]);
        else if (a == "--level" && hasValue) o.level = std::atoi(argv[++i]) - 1;
        else if (a == "--height" && hasValue) o.height = std::atoi(argv[++i]);
        else if (a == "--samples" && hasValue) o.samples = std::atoi(argv[++i]);
        else return false;
    }
    return o.width > 0 && o.height > 0 && o.samples > 0;
}

void FreshProgress(int level, float prize, bool title) {
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    PlayerDataManager& p = PlayerDataManager::Instance();
    while (p.GetCurrentLevel() < level) p.IncrementLevel();
    p.ResetPrizeProgress();
    p.ChangePrizeProgress(prize);
    p.SaveAll();
    GameManager::ResetStaticsForTests();
    GameManager::sShowTitle = title;
}

GameState State() { return GameManager::Instance ? GameManager::Instance->state : GameState::WAITING; }

// One run of the game scene with a renderer, driven frame by frame.
class Run {
public:
    Run(eng::Platform& platform, int samples, int level, float prize = 0.5f, bool title = false) {
        FreshProgress(level, prize, title);
        mWorld = std::make_unique<eng::World>(1);
        mRenderer = eng::RenderSystem::install(*mWorld);
        if (mRenderer) mRenderer->setSamples(samples);
        const eng::Viewport v = platform.viewport();
        const eng::Vec2 d = platform.drawableSize();
        if (mRenderer)
            mRenderer->setViewport(static_cast<int>(d.x), static_cast<int>(d.y), v.x, v.y, v.width, v.height);
        mWorld->input().screenSize = eng::Vec2(v.width, v.height);
        mLoaded = mWorld->loadSceneNow(GameManager::GAME_SCENE);
    }
    bool Ok() const { return mLoaded && mRenderer; }
    eng::World& World() { return *mWorld; }

    void Frame(bool held = false, eng::Vec2 pixel = {0, 0}) { mWorld->frame(LevelBot::FRAME_TIME, {held, pixel}); }
    void Idle(int frames) {
        for (int i = 0; i < frames; ++i) Frame();
    }
    // Every pad's stroke of the plan, at a finger's pace.
    void Draw(LevelBot::Plan plan) {
        GameManager* g = GameManager::Instance;
        eng::Camera* camera = eng::Camera::main(*mWorld);
        if (!g || !g->currentPack || !camera) return;
        for (const auto& stroke : LevelBot::Strokes(g->currentPack->GetPadArea(), plan)) {
            for (const eng::Vec3& p : LevelBot::Paced(stroke)) {
                const eng::Vec3 s = camera->worldToScreenPoint(p);
                Frame(true, {s.x, s.y});
            }
            Frame();
        }
    }
    // Holds the drive press until `done` or the time limit.
    void Drive(const std::function<bool()>& done, int limit = 1800) {
        eng::Camera* camera = eng::Camera::main(*mWorld);
        if (!camera) return;
        const eng::Vec2 pixel = LevelBot::DrivePixel(*mWorld, *camera);
        for (int i = 0; i < limit && !done(); ++i) Frame(true, pixel);
    }
    void Click(const std::string& name) {
        eng::GameObject* g = mWorld->find(name);
        if (auto* b = g ? g->getComponent<eng::Button>() : nullptr) b->onClick();
        else std::fprintf(stderr, "shots: no active button \"%s\"\n", name.c_str());
    }
    bool Save(const std::string& path) {
        mRenderer->finish();
        const bool ok = mRenderer->writeScreenshot(path);
        std::printf("shots: %s %s\n", ok ? "wrote" : "FAILED", path.c_str());
        return ok;
    }

private:
    std::unique_ptr<eng::World> mWorld;
    eng::RenderSystem* mRenderer = nullptr;
    bool mLoaded = false;
};

bool Over() { return State() == GameState::WIN || State() == GameState::LOSE; }

Bomb* NearestBomb() {
    GameManager* g = GameManager::Instance;
    const Motor* m = Motor::Instance;
    if (!g || !g->currentPack || !m) return nullptr;
    Bomb* best = nullptr;
    float nearest = 1e9f;
    for (Bomb* b : g->currentPack->gameObject().getComponentsInChildren<Bomb>()) {
        const float d = glm::length(b->transform().position() - m->transform().position());
        if (b->enabled() && d < nearest) nearest = d, best = b;
    }
    return best;
}

bool ChainBurning() {
    GameManager* g = GameManager::Instance;
    if (!g || !g->currentPack) return false;
    for (Bomb* b : g->currentPack->gameObject().getComponentsInChildren<Bomb>())
        if (b->enabled() && b->mCountdown > 0) return true;
    return false;
}

bool Crossed() {
    const Motor* m = Motor::Instance;
    return m && m->mCurrentPortal && m->mDestinationPortal && m->mCurrentPortal.get() == m->mDestinationPortal.get();
}

// Coins earned before the moment, shown as the play screen would after a win.
void Earn(Run& r, int coins) {
    r.Idle(10);
    PlayerDataManager::Instance().ChangeCoin(coins);
    PlayerDataManager::Instance().SaveAll();
    if (GameManager::Instance && GameManager::Instance->mUIManager)
        GameManager::Instance->mUIManager->ShowGameCoin(PlayerDataManager::Instance().GetCoin());
}

// Presses the garage's cell i as a tap on it would.
void PressCell(Run& r, size_t i) {
    UserInterfaceManager* ui = GameManager::Instance ? GameManager::Instance->mUIManager.get() : nullptr;
    if (!ui || i >= ui->GetSkinButtons().size() || !ui->GetSkinButtons()[i]) return;
    if (auto* b = ui->GetSkinButtons()[i]->gameObject().getComponent<eng::Button>()) b->onClick();
    r.Idle(1);
}

// With 3000 coins, the 2500 bike previewed in the garage, then bought.
void BuyTheFirstPricedBike(Run& r) {
    Earn(r, 3000);
    r.Click("ButtonWardrobe");
    r.Idle(10);
    PressCell(r, 4);
    r.Idle(10);
    r.Click("ButtonBuy");
    r.Idle(10);
}

// A rewarded ad that is always ready and pays the moment it is asked for.
class PayingAds : public ExternalManager {
public:
    bool IsRewardedAdReady() const override { return true; }
    void ShowRewardedAd(const std::string&) override { ++mRewards; }
    bool HasAdReward() const override { return mRewards > 0; }
    void ConsumeAdReward() override { --mRewards; }

private:
    int mRewards = 0;
};

using Shot = std::function<void(Run&)>;

struct Moment {
    const char* name;
    int level;
    float prize;
    bool title;
    Shot play;
};

const std::vector<Moment>& Moments() {
    using P = LevelBot::Plan;
    static const std::vector<Moment> list = {
        {"title", 0, 0.5f, true, [](Run& r) { r.Idle(90); }},
        {"level1", 0, 0.5f, false, [](Run& r) { r.Idle(100); }},
        {"road", 0, 0.5f, false, [](Run& r) { r.Idle(10); r.Draw(P::HintRoute); r.Idle(20); }},
        {"hint", 4, 0.5f, false,
         [](Run& r) {
             // What a paid hint switches on: every pad's route.
             r.Idle(10);
             GameManager::sHelpActivated = true;
             if (GameManager::Instance) GameManager::Instance->ActivateHelp();
             r.Idle(20);
         }},
        {"ride", 0, 0.5f, false,
         [](Run& r) {
             r.Idle(10);
             r.Draw(P::HintRoute);
             int n = 0;
             r.Drive([&] { return ++n > 75 || Over(); });
         }},
        {"win", 0, 0.5f, false,
         [](Run& r) {
             r.Idle(10);
             r.Draw(P::HintRoute);
             r.Drive(Over);
             r.Idle(320); // past the award's count-up
         }},
        {"doubled", 0, 0.5f, false,
         [](Run& r) {
             ExternalManager::SetInstanceForTests(std::make_unique<PayingAds>());
             r.Idle(10);
             r.Draw(P::HintRoute);
             r.Drive(Over);
             r.Idle(200); // the award panel is up
             r.Click("ButtonDouble");
             r.Idle(160); // past the count-up to the doubled balance
             ExternalManager::SetInstanceForTests(nullptr);
         }},
        {"loss", 4, 0.5f, false,
         [](Run& r) {
             r.Idle(10);
             r.Draw(P::MinimalDab);
             r.Drive(Over);
             r.Idle(60);
         }},
        {"garage", 4, 0.5f, false, [](Run& r) { r.Idle(10); r.Click("ButtonWardrobe"); r.Idle(60); }},
        {"bought", 4, 0.5f, false,
         [](Run& r) {
             BuyTheFirstPricedBike(r);
             r.Idle(30);
         }},
        {"back", 4, 0.5f, false,
         [](Run& r) {
             BuyTheFirstPricedBike(r);
             r.Click("ButtonExit");
             r.Idle(30);
         }},
        {"prize", 0, 0.9f, false,
         [](Run& r) {
             r.Idle(10);
             r.Draw(P::HintRoute);
             r.Drive(Over);
             r.Idle(260);
         }},
        {"fan", 8, 0.5f, false,
         [](Run& r) {
             r.Idle(10);
             r.Draw(P::HintRoute);
             int n = 0;
             r.Drive([&] { return ++n > 100 || Over(); });
         }},
        {"bomb", 10, 0.5f, false,
         [](Run& r) {
             // The routes steer clear of the bombs: set the nearest one off under the ride.
             r.Idle(10);
             r.Draw(P::HintRoute);
             int n = 0;
             r.Drive([&] { return ++n > 30 || Over(); });
             if (Bomb* b = NearestBomb()) b->Explode();
             // The flash lasts a few frames: shoot just after the last bomb of the chain goes off.
             for (int i = 0; i < 120 && ChainBurning(); ++i) r.Idle(1);
             r.Idle(1);
         }},
        {"portal", 9, 0.5f, false,
         [](Run& r) {
             r.Idle(10);
             r.Draw(P::HintRoute);
             int after = -1;
             r.Drive([&] {
                 if (after < 0 && Crossed()) after = 0;
                 return after >= 0 && ++after > 3;
             });
         }},
    };
    return list;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: padride_shots [--out DIR] [--width W] [--height H] [--only NAME] [--level N] [--assets DIR] "
                   "[--samples N]\n",
                   stderr);
        return 2;
    }
    eng::Resources::setRoot(options.assets);
    LevelBot::RegisterComponents();
    eng::AudioEngine::startHeadless();

    eng::Platform platform;
    eng::PlatformOptions window;
    window.hidden = true;
    window.vsync = false;
    window.width = options.width;
    window.height = options.height;
    if (!platform.open(window) || !platform.hasGl()) {
        std::fputs("shots: no GL context (try SDL_VIDEODRIVER=offscreen)\n", stderr);
        return 1;
    }
    int failed = 0;
    for (const Moment& m : Moments()) {
        if (!options.only.empty() && options.only != m.name) continue;
        Run run(platform, options.samples, options.level >= 0 ? options.level : m.level, m.prize, m.title);
        if (!run.Ok()) {
            std::fprintf(stderr, "shots: %s: the game scene did not load\n", m.name);
            ++failed;
            continue;
        }
        m.play(run);
        if (!run.Save(options.out + "/" + m.name + ".png")) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
