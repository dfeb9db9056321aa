// Padride: draw a road, ride it to the goal.
#include "drawing/AutoPlayer.h"
#include "game/CommandLine.h"
#include "game/GameComponents.h"
#include "services/ServiceSettings.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/SoundLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/prefs/SqlitePreferenceStore.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CommandLine options = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "padride: %s\n\n%s", options.error.c_str(), CommandLine::usage());
        return 2;
    }

    eng::Resources::setRoot(options.assetDir.empty() ? PADRIDE_ASSET_DIR : options.assetDir);
    eng::Prefs::setCurrent(eng::SqlitePreferenceStore::open(options.dataDir));
    ServiceSettings settings =
        ServiceSettings::Load(options.settings.empty() ? eng::Resources::file("settings.json")
                                                  : std::filesystem::path(options.settings));
    settings.dataDir = options.dataDir;
    ServiceSettings::SetCurrent(std::move(settings));
    RegisterGameComponents();
    eng::SoundLibrary::synthesiseAhead(); // on other threads while the window opens and the scene loads

    eng::Platform platform;
    eng::PlatformOptions window;
    window.width = options.width;
    window.height = options.height;
    window.headless = options.headless;
    platform.open(window); // falls back to headless, logged, when no window can open
    // Headless runs step the audio clock with the frames, so they repeat exactly.
    if (platform.headless()) eng::AudioEngine::startHeadless();
    AutoPlayer autoPlayer;
    if (options.autoplay) platform.setPointerScript([&](eng::World& w) { return autoPlayer.Next(w); });

    eng::World world(options.seed);
    if (!world.loadSceneNow(options.scene)) return 1;
    if (platform.headless()) std::printf("padride: running headless on scene %s\n", options.scene.c_str());

    long frames = options.frames >= 0 ? options.frames : (platform.headless() ? 600 : -1);
    long ran = platform.run(world, frames, options.screenshot);
    if (platform.headless()) std::printf("padride: %ld frames, %zu objects\n", ran, world.objectCount());
    return 0;
}
