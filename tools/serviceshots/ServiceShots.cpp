// Service shots: pictures of what the outside services put on screen, on the
// platform's GL context (SDL_VIDEODRIVER=offscreen where there is no display): an
// interstitial, a rewarded ad counting down, the consent window for a player in
// Germany (the developer services answer the look-up on loopback) and the banner.
//
//   padride_service_shots [--out DIR]
#include "DevServices.h"

#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"
#include "ui/UserInterfaceManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/RenderSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr float FRAME = 1.0f / 60;

// Builds one shot's service settings: ads are always on with the same ids and a latency of 0.2, so
// the country look-up address is all that differs between shots.
ServiceSettings Settings(const std::string& country) {
    ServiceSettings s;
    s.countryService = country;
    s.ads.on = true;
    s.ads.sdkKey = std::string(86, 'h');
    s.ads.bannerId = "00000000000000b0";
    s.ads.interstitialId = "00000000000000i0";
    s.ads.rewardedId = "00000000000000r0";
    s.ads.latency = 0.2f;
    return s;
}

// One picture's run of the game scene in its own world. The constructor replaces process-wide
// state (preferences, player data, GameManager's statics, service settings and the ExternalManager
// instance) before it loads the scene, so two Shots must not be alive at once. Callers check Ok(),
// drive the scene through Idle() and the game's own singletons, then call Save().
class Shot {
public:
    Shot(eng::Platform& platform, int level, bool title, const ServiceSettings& settings) {
        // The fresh store goes in before the player data is reset, so the progress built and saved
        // below belongs to this shot alone.
        eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        while (PlayerDataManager::Instance().GetCurrentLevel() < level) PlayerDataManager::Instance().IncrementLevel();
        PlayerDataManager::Instance().SaveAll();
        GameManager::ResetStaticsForTests();
        // Set after the statics are reset, so the reset cannot undo it, and before the scene
        // loads.
        GameManager::sShowTitle = title;
        // The settings are in place before the old services instance is dropped, so services that
        // start later find this shot's settings.
        ServiceSettings::SetCurrent(settings);
        ExternalManager::SetInstanceForTests(nullptr);
        mWorld = std::make_unique<eng::World>(1);
        mRenderer = eng::RenderSystem::install(*mWorld);
        const eng::Viewport v = platform.viewport();
        const eng::Vec2 d = platform.drawableSize();
        if (mRenderer)
            mRenderer->setViewport(static_cast<int>(d.x), static_cast<int>(d.y), v.x, v.y, v.width, v.height);
        // Input is measured in the viewport's size, not the drawable's, which can differ. Both
        // sizes are set before the scene loads.
        mWorld->input().screenSize = eng::Vec2(v.width, v.height);
        mLoaded = mWorld->loadSceneNow(GameManager::GAME_SCENE);
    }
    ~Shot() {
        // The world goes first, while the services its objects may use still stand. Left to the
        // member's own destructor, it would go after the reset below.
        mWorld.reset();
        ExternalManager::SetInstanceForTests(nullptr);
    }
    bool Ok() const { return mLoaded && mRenderer; }
    // Advances game time in fixed steps: 1.0 second is about 60 frames, however fast they run. A
    // non-zero sleepMs also lets real time pass, for work that does not follow the game's clock.
    void Idle(float seconds, int sleepMs = 0) {
        for (float t = 0; t < seconds; t += FRAME) {
            mWorld->frame(FRAME);
            if (sleepMs) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
        }
    }
    // Call only after Ok() returned true: the renderer is used without a null check.
    bool Save(const std::string& path) {
        mRenderer->finish();
        const bool ok = mRenderer->writeScreenshot(path);
        std::printf("service shots: %s %s\n", ok ? "wrote" : "FAILED", path.c_str());
        return ok;
    }

private:
    std::unique_ptr<eng::World> mWorld;
    // Null when install fails, which Ok() reports. This class never deletes it.
    eng::RenderSystem* mRenderer = nullptr;
    bool mLoaded = false;
};

} // namespace

int main(int argc, char** argv) {
    std::string out = ".";
    eng::PlatformOptions window;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A trailing --out with no value fails this test and ends in the usage message.
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--width" && i + 1 < argc) window.width = std::max(1, std::atoi(argv[++i]));
        else if (a == "--height" && i + 1 < argc) window.height = std::max(1, std::atoi(argv[++i]));
        else {
            std::fputs("usage: padride_service_shots [--out DIR] [--width W --height H]\n", stderr);
            return 2;
        }
    }
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    RegisterGameComponents();
    eng::AudioEngine::startHeadless();
    eng::Platform platform;
    window.hidden = true;
    // Frames are stepped by FRAME, so waiting for a display would only slow the run.
    window.vsync = false;
    if (!platform.open(window) || !platform.hasGl()) {
        std::fputs("service shots: no GL context (try SDL_VIDEODRIVER=offscreen)\n", stderr);
        return 1;
    }
    DevServices::Options devOptions;
    devOptions.country = "DE";
    // Lives until main returns, so it is still there to answer when the consent shot runs.
    DevServices dev(devOptions);
    int failed = 0;
    // Each call builds and destroys its own Shot, so no two overlap. A failure is counted and the
    // remaining pictures are still taken.
    auto take = [&](const char* name, int level, bool title, const ServiceSettings& settings,
                    const std::function<void(Shot&)>& play) {
        Shot shot(platform, level, title, settings);
        if (!shot.Ok()) {
            ++failed;
            return;
        }
        play(shot);
        if (!shot.Save(out + "/" + name + ".png")) ++failed;
    };
    take("ad_interstitial", 5, false, Settings(""), [](Shot& s) {
        s.Idle(1.0f);
        // One past the cooldown, because the single second played so far may not be enough for the
        // next-level click to bring up an ad.
        GameManager::interstitialWait = GameManager::INTERSTITIAL_COOLDOWN + 1;
        GameManager::Instance->OnClickNextLevel();
        s.Idle(1.5f);
    });
    take("ad_rewarded", 5, false, Settings(""), [](Shot& s) {
        s.Idle(1.0f);
        ExternalManager::Instance().ShowRewardedAd(GameManager::AD_PLACEMENT_REWARDED_HINT);
        s.Idle(6.0f);
    });
    // The look-up is answered in real time: about 60 frames with 5 ms sleeps give it at least 0.3
    // seconds, where unslept frames could finish first.
    take("consent", 0, true, Settings(dev.url("")), [](Shot& s) { s.Idle(1.0f, 5); });
    take("banner", 5, false, Settings(""), [](Shot& s) {
        s.Idle(1.0f);
        ExternalManager::Instance().ShowBannerAd();
        s.Idle(1.0f);
    });
    // The banner's neighbours: the title's toggles, the garage's coin button, the prize bar.
    take("banner_title", 5, true, Settings(""), [](Shot& s) { s.Idle(1.5f); });
    take("banner_garage", 5, false, Settings(""), [](Shot& s) {
        ExternalManager::Instance().ShowBannerAd();
        s.Idle(1.0f);
        // The request is posted as an input ID, and the half second after it gives the interface
        // frames to act on it.
        GameManager::Instance->mUIManager->PostUserInputID(UserInterfaceManager::INPUT_ID_WARDROBE);
        s.Idle(0.5f);
    });
    take("banner_win", 5, false, Settings(""), [](Shot& s) {
        ExternalManager::Instance().ShowBannerAd();
        s.Idle(1.0f);
        GameManager::Instance->state = GameState::PLAY; // as if the ride had reached the flag
        GameManager::Instance->SetWin();
        s.Idle(4.5f);
    });
    take("hint_popup", 5, false, Settings(""), [](Shot& s) {
        s.Idle(0.5f);
        GameManager::Instance->OnClickGameHelp();
        s.Idle(0.5f);
    });
    return failed == 0 ? 0 : 1;
}
