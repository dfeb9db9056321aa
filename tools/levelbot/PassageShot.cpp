// Passage shot: plays a portal level's hint route with the level bot on the platform's
// GL context (SDL_VIDEODRIVER=offscreen where there is no display) and saves the frame a
// few steps after the bike's pivot has crossed: the skin is cut at the portal it went
// into, and the clone at the partner shows only what has come out.
//
//   padride_passage_shot --level N [--out FILE] [--after FRAMES] [--assets DIR]
#include "drawing/LevelBot.h"
#include "vehicle/Motor.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Options {
    int level = -1;
    int after = 2; // frames past the crossing
    std::string out = "passage.png";
    std::string assets = PADRIDE_ASSET_DIR;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--level" && hasValue) o.level = std::atoi(argv[++i]) - 1; // 1 is the first level
        else if (a == "--after" && hasValue) o.after = std::atoi(argv[++i]);
        else if (a == "--out" && hasValue) o.out = argv[++i];
        else if (a == "--assets" && hasValue) o.assets = argv[++i];
        else return false;
    }
    return o.level >= 0;
}

// Past the crossing: the body sits at the partner, which is now the current portal.
bool Crossed(const Motor& m) {
    return m.mCurrentPortal && m.mDestinationPortal && m.mCurrentPortal.get() == m.mDestinationPortal.get();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: padride_passage_shot --level N [--out FILE] [--after FRAMES] [--assets DIR]\n", stderr);
        return 2;
    }
    eng::Resources::setRoot(options.assets);
    LevelBot::RegisterComponents();
    eng::AudioEngine::startHeadless();

    eng::Platform platform;
    eng::PlatformOptions window;
    window.hidden = true;
    if (!platform.open(window) || !platform.hasGl()) {
        std::fputs("passage shot: no GL context (try SDL_VIDEODRIVER=offscreen)\n", stderr);
        return 1;
    }
    eng::RenderSystem* renderer = nullptr;
    int sinceCrossing = -1;
    bool saved = false;
    LevelBot bot;
    bot.SetFrameHook([&](eng::World& world) {
        if (!renderer) {
            renderer = eng::RenderSystem::install(world);
            if (!renderer) return;
            const eng::Viewport v = platform.viewport();
            const eng::Vec2 d = platform.drawableSize();
            renderer->setViewport(static_cast<int>(d.x), static_cast<int>(d.y), v.x, v.y, v.width, v.height);
        }
        const Motor* m = Motor::Instance;
        if (saved || !m) return;
        if (sinceCrossing < 0 && Crossed(*m)) sinceCrossing = 0;
        if (sinceCrossing < 0 || sinceCrossing++ < options.after) return;
        renderer->finish();
        saved = renderer->writeScreenshot(options.out);
        const eng::Vec3 p = m->transform().position();
        std::printf("passage shot: %s at t %.2f, bike at (%.2f, %.2f)\n", saved ? options.out.c_str() : "not saved",
                    world.time().time, p.x, p.y);
    });
    const LevelBot::Result run = bot.Play(options.level, LevelBot::Plan::HintRoute);
    std::printf("passage shot: level %s ended %s\n", run.level.c_str(), LevelBot::StateName(run.state));
    if (!saved) std::fputs("passage shot: the bike never went through a portal\n", stderr);
    return saved ? 0 : 1;
}
