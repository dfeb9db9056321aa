// Padride: draw a road, ride it to the goal.
#include "game/CommandLine.h"
#include "game/GameComponents.h"

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Runner.h"
#include "engine/core/World.h"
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
    RegisterGameComponents();

    eng::World world(options.seed);
    if (!world.loadSceneNow(options.scene)) return 1;

    // No window yet: the game runs headless on the start scene.
    std::printf("padride: running headless on scene %s (no window in this build yet)\n", options.scene.c_str());
    eng::Runner runner(world);
    long frames = runner.run(options.frames >= 0 ? options.frames : 600);
    std::printf("padride: %ld frames, %zu objects\n", frames, world.objectCount());
    return 0;
}
