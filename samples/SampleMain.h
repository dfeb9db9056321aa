// Shared start-up of the samples: options, window (or headless), the run loop.
//   <sample> [--headless] [--screenshot FILE] [--frames N]
#pragma once

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace sample {

struct Options {
    eng::PlatformOptions platform;
    std::string screenshot;
    long frames = -1;
};

inline Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--headless")) o.platform.headless = true;
        else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) o.screenshot = argv[++i];
        else if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) o.frames = std::atol(argv[++i]);
    }
    if (!o.screenshot.empty() && o.frames < 0) o.frames = 30;
    if (o.platform.headless && o.frames < 0) o.frames = 60;
    return o;
}

// Init, build the scene with `setup`, run, shut down.
template <class Setup>
int run(int argc, char** argv, Setup&& setup) {
    Options o = parse(argc, argv);
    eng::registerRenderComponents();
    eng::registerUiComponents();
    eng::Platform platform;
    platform.open(o.platform); // falls back to headless on its own
    eng::World world;
    setup(world);
    long n = platform.run(world, o.frames, o.screenshot);
    eng::Log::info("sample", "ran " + std::to_string(n) + " frames");
    return 0;
}

} // namespace sample
