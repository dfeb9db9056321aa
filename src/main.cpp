// Padride: draw a road, ride it to the goal.
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Runner.h"
#include "engine/core/World.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: padride [--help]");
            return 0;
        }
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    eng::World world;
    eng::Runner runner(world);
    runner.run(1);
    return 0;
}
