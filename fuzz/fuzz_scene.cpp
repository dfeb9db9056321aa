// A scene or prefab file, loaded as the game loads content, into a world with physics,
// rendering and interface components (without a window) that then runs a few frames.
// Any text must fail cleanly or load and run.
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path gAssets;

// A scratch assets folder with a small prefab that fuzzed files may instance.
int Init() {
    eng::Log::setSink([](const eng::LogLine&) {}); // every failed load says why
    eng::registerPhysicsComponents();
    eng::registerRenderComponents();
    eng::registerUiComponents();
    gAssets = std::filesystem::temp_directory_path() / ("padride-fuzz-scene-" + std::to_string(::getpid()));
    std::filesystem::create_directories(gAssets / "scenes");
    std::filesystem::create_directories(gAssets / "Prefabs");
    std::ofstream(gAssets / "Prefabs" / "Box.json")
        << R"({"version":1,"root":{"name":"Box","components":[{"type":"Rigidbody","fields":{"mass":2}},)"
           R"({"type":"BoxCollider","fields":{"size":[1,1,1]}}],"children":[{"name":"Lid","position":[0,0.5,0]}]}})";
    std::ofstream(gAssets / "scenes" / "Host.json")
        << R"({"version":1,"objects":[{"prefab":"Prefabs/Fuzzed","name":"Copy"},{"prefab":"Prefabs/Box"}]})";
    eng::Resources::setRoot(gAssets);
    std::atexit([] { std::filesystem::remove_all(gAssets); });
    return 0;
}

} // namespace

// Input: a mode byte, then the file. Even: the file is a scene; odd: it is the prefab
// "Prefabs/Fuzzed", which a fixed scene instances next to a known prefab.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int init = Init();
    (void)init;
    if (size == 0) return 0;
    const bool asPrefab = data[0] & 1;
    {
        std::ofstream out(gAssets / (asPrefab ? "Prefabs/Fuzzed.json" : "scenes/Fuzzed.json"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    eng::Resources::clearCache();
    eng::World world(7);
    if (world.loadSceneNow(asPrefab ? "Host" : "Fuzzed"))
        for (int i = 0; i < 3; ++i) world.frame(1.0f / 30);
    return 0;
}
