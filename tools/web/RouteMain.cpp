// Route: plays the first level headless the way the demo player does (presses Play,
// draws the hint route, holds until the win) and prints every frame's pointer as
// JSON, in fractions of the game's area (x from the left, y from the bottom), for the
// browser test to replay as touches on the page. Exits 1 when the run is not won.
//
// The press on Play and its release are moved to the button's centre: the button
// pulses, so the demo's first point inside it may lie outside it a moment later on a
// slower machine. The services read the page's settings, and the run waits for the
// banner before it presses anything.
//
//   padride_route [--width W --height H]   the game's area in pixels (default 540x960)
#include "drawing/AutoPlayer.h"
#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The middle of the points where the named button takes presses; 0 when none does.
eng::Vec2 ButtonCentre(eng::World& world, const char* name) {
    eng::UiSystem& ui = eng::UiSystem::of(world);
    ui.layout();
    const eng::Vec2 size = world.input().screenSize;
    eng::Vec2 sum{0};
    int hits = 0;
    for (float y = 2; y < size.y; y += 4)
        for (float x = 2; x < size.x; x += 4)
            if (eng::Selectable* s = ui.hit({x, y}); s && std::strcmp(s->gameObject().name().c_str(), name) == 0) {
                sum += eng::Vec2(x, y);
                ++hits;
            }
    return hits ? sum / static_cast<float>(hits) : eng::Vec2(0);
}

} // namespace

int main(int argc, char** argv) {
    float width = 540, height = 960;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--width") width = static_cast<float>(std::atof(argv[i + 1]));
        else if (a == "--height") height = static_cast<float>(std::atof(argv[i + 1]));
    }
    if (width < 1 || height < 1) {
        std::fputs("usage: padride_route [--width W --height H]\n", stderr);
        return 2;
    }
    eng::Log::setQuiet(true);
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    LevelBot::RegisterComponents();
    eng::AudioEngine::startHeadless();
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>()); // a new player on level 1
    // The page's services, so that the interface stands where it does there.
    ServiceSettings::SetCurrent(ServiceSettings::Load(eng::Resources::file("settings.json")));

    eng::World world(1);
    if (!world.loadSceneNow(GameManager::GAME_SCENE)) return 1;
    AutoPlayer player;
    std::string frames;
    bool won = false;
    bool onTitle = true;
    eng::Vec2 play{0};
    // The banner comes when the ad network has started, in real time on the page: wait
    // for it untouched, so the title stands above it before anything is pressed.
    const bool ads = ServiceSettings::Current().ads.on;
    for (int n = 0; ads && n < 60 * 10 && ExternalManager::Instance().BannerHeight() <= 0; ++n) {
        world.input().screenSize = eng::Vec2(width, height);
        frames += std::string(frames.empty() ? "" : ",") + "[0,0.5,0.5]";
        world.frame(1.0f / 60.0f, {}, {});
    }
    for (int n = 0; n < 60 * 120 && !won; ++n) {
        world.input().screenSize = eng::Vec2(width, height);
        eng::PointerState p = player.Next(world);
        if (onTitle && p.held && play == eng::Vec2(0)) play = ButtonCentre(world, "ButtonPlay");
        // The release too: the page's touch ends where it was, as a finger does.
        if (onTitle && play != eng::Vec2(0)) p.position = play;
        onTitle = onTitle && (p.held || play == eng::Vec2(0));
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s[%d,%.5f,%.5f]", frames.empty() ? "" : ",", p.held ? 1 : 0,
                      p.position.x / width, p.position.y / height);
        frames += entry;
        world.frame(1.0f / 60.0f, p, {});
        won = GameManager::Instance && GameManager::Instance->state == GameState::WIN;
    }
    std::printf("{\"won\":%s,\"frames\":[%s]}\n", won ? "true" : "false", frames.c_str());
    return won ? 0 : 1;
}
