// Scene shot: runs the game scene on the platform's GL context (SDL_VIDEODRIVER=offscreen
// where there is no display), taps where told, and saves the last frame. For looking at
// what a player sees at a given moment: the title, the tutorial hand mid-trace, a pop-up.
//
//   padride_scene_shot [--frames N] [--tap X,Y@FRAME]... [--width W --height H]
//                      [--data-dir DIR] [--assets DIR] [--out FILE] [--samples N]
//
// The picture is 4x multisampled, as a GPU draws it, unless --samples says otherwise.
//
// Taps are in window pixels from the top left, as laid out for 540x960 (scaled for
// other sizes); each is a press of three frames, then a release.
#include "game/GameComponents.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/prefs/SqlitePreferenceStore.h"
#include "engine/render/RenderSystem.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Tap {
    float x = 0, y = 0;
    long frame = 0;
};

struct Options {
    long frames = 120;
    int width = 540, height = 960;
    std::vector<Tap> taps;
    std::string dataDir;
    std::string assets = PADRIDE_ASSET_DIR;
    std::string out = "shot.png";
    int samples = 4;
};

bool ParseTap(const std::string& text, Tap& tap) {
    return std::sscanf(text.c_str(), "%f,%f@%ld", &tap.x, &tap.y, &tap.frame) == 3;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        Tap tap;
        if (a == "--frames") o.frames = std::atol(value.c_str());
        else if (a == "--width") o.width = std::atoi(value.c_str());
        else if (a == "--height") o.height = std::atoi(value.c_str());
        else if (a == "--data-dir") o.dataDir = value;
        else if (a == "--out") o.out = value;
        else if (a == "--assets") o.assets = value;
        else if (a == "--tap" && ParseTap(value, tap)) o.taps.push_back(tap);
        else if (a == "--samples") o.samples = std::atoi(value.c_str());
        else return false;
    }
    return o.frames > 0 && o.width > 0 && o.height > 0 && o.samples > 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: padride_scene_shot [--frames N] [--tap X,Y@FRAME]... [--width W --height H] "
                   "[--data-dir DIR] [--assets DIR] [--out FILE] [--samples N]\n",
                   stderr);
        return 2;
    }
    eng::Resources::setRoot(options.assets);
    if (options.dataDir.empty()) eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    else eng::Prefs::setCurrent(eng::SqlitePreferenceStore::open(options.dataDir));
    RegisterGameComponents();
    eng::AudioEngine::startHeadless();

    eng::Platform platform;
    eng::PlatformOptions window;
    window.width = options.width;
    window.height = options.height;
    window.hidden = true;
    if (!platform.open(window) || !platform.hasGl()) {
        std::fputs("scene shot: no GL context (try SDL_VIDEODRIVER=offscreen)\n", stderr);
        return 1;
    }
    const float scale = static_cast<float>(options.width) / 540.0f;
    long frame = 0;
    platform.setPointerScript([&](eng::World&) {
        eng::PointerState p;
        for (const Tap& t : options.taps)
            if (frame >= t.frame && frame < t.frame + 4) {
                p.position = eng::Vec2(t.x * scale, static_cast<float>(options.height) - t.y * scale);
                p.held = frame < t.frame + 3;
            }
        ++frame;
        return p;
    });
    eng::World world(1);
    if (!world.loadSceneNow("Scene1")) return 1;
    if (eng::RenderSystem* renderer = eng::RenderSystem::install(world)) renderer->setSamples(options.samples);
    platform.run(world, options.frames, options.out);
    std::printf("scene shot: %s after %ld frames\n", options.out.c_str(), options.frames);
    return 0;
}
