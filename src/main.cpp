// Padride: draw a road, ride it to the goal.
#include "drawing/AutoPlayer.h"
#include "game/CommandLine.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "game/Replay.h"
#include "progress/PlayerDataManager.h"
#include "services/ServiceSettings.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/ProcessMemory.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/prefs/SqlitePreferenceStore.h"
#include "engine/render/ProceduralArt.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// A fresh folder under the system's temporary one, private to this run; empty on failure.
std::string MakeScratchDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "padride-scratch-XXXXXX").string();
    if (ec) return {};
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// Puts the progress store at `level` (zero-based), keeping the rest of the progress.
void StartAtLevel(int level) {
    PlayerDataManager& p = PlayerDataManager::Instance();
    p.LoadAll(true);
    while (p.GetCurrentLevel() < level) p.IncrementLevel();
    while (p.GetCurrentLevel() > level) p.CheatDecrementLevel();
    p.SaveAll();
}

const char* StateName(GameState s) {
    switch (s) {
    case GameState::WAITING: return "WAITING";
    case GameState::PLAY: return "PLAY";
    case GameState::WIN: return "WIN";
    case GameState::LOSE: return "LOSE";
    }
    return "PLAY";
}

} // namespace

int main(int argc, char** argv) {
    eng::ProcessMemory::limitArenas();
    CommandLine options = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "padride: %s\n\n%s", options.error.c_str(), CommandLine::usage());
        return 2;
    }

    Replay replay;
    if (!options.replay.empty()) {
        std::string error;
        if (!Replay::Load(options.replay, replay, error)) {
            std::fprintf(stderr, "padride: %s\n", error.c_str());
            return 2;
        }
        options.seed = replay.seed;
        options.level = replay.level;
        options.width = replay.width;
        options.height = replay.height;
    }
    std::string scratch;
    if (options.Scratch()) {
        scratch = MakeScratchDir();
        if (scratch.empty()) {
            std::fputs("padride: no scratch folder for the run's progress could be made\n", stderr);
            return 1;
        }
        options.dataDir = scratch;
    }

    // The 2D art paints on other threads while the window opens and the scene loads.
    if (!options.headless) eng::art::paintAhead();
    eng::Resources::setRoot(options.assetDir.empty() ? PADRIDE_ASSET_DIR : options.assetDir);
    // What the scene needs before it loads (the saved progress, the services' settings, the
    // component types) is made on the loading thread too, beside the window: nothing on this
    // thread uses them before the two meet.
    auto prepare = [&] {
        eng::Prefs::setCurrent(eng::SqlitePreferenceStore::open(options.dataDir));
        ServiceSettings settings =
            ServiceSettings::Load(options.settings.empty() ? eng::Resources::file("settings.json")
                                                      : std::filesystem::path(options.settings));
        settings.dataDir = options.dataDir;
        ServiceSettings::SetCurrent(std::move(settings));
        RegisterGameComponents();
        if (options.level > 0) StartAtLevel(options.level - 1);
    };

    // Linked shader programs are kept in the player's cache folder between runs.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        eng::RenderSystem::setProgramCache(std::filesystem::path(cache) / "padride" / "programs");
    else if (const char* home = std::getenv("HOME"); home && *home)
        eng::RenderSystem::setProgramCache(std::filesystem::path(home) / ".cache" / "padride" / "programs");

    eng::Platform platform;
    AutoPlayer autoPlayer;
    if (options.autoplay) platform.setPointerScript([&](eng::World& w) { return autoPlayer.Next(w); });

    // A recording keeps every frame's pointer; a replay feeds them back, stepping like the
    // recording did, and checks the level it starts on.
    Replay recorded;
    bool first = true;
    std::string startedOn;
    // The level is set up in the scene's first frame: its name is known from the next one.
    auto noteStart = [&]() {
        first = false;
        if (startedOn.empty() && GameManager::Instance) startedOn = GameManager::Instance->GetLevelIdentity().levelName;
    };
    if (!options.record.empty()) {
        // Straight onto the level: the title screen waits on the services, which run in real time.
        GameManager::sShowTitle = false;
        recorded.seed = options.seed;
        recorded.title = GameManager::sShowTitle;
        platform.setFixedStep(true);
        // The recording is the attempt at the level: it ends when the run is won or lost.
        platform.setPointerTap([&](eng::World& w, const eng::PointerState& p) {
            if (!recorded.result.empty()) return;
            if (first) {
                recorded.width = static_cast<int>(w.input().screenSize.x);
                recorded.height = static_cast<int>(w.input().screenSize.y);
            }
            noteStart();
            const GameManager* g = GameManager::Instance;
            if (g && (g->state == GameState::WIN || g->state == GameState::LOSE)) recorded.result = StateName(g->state);
            else recorded.frames.push_back(p);
        });
    }
    size_t next = 0;
    if (!options.replay.empty()) {
        GameManager::sShowTitle = replay.title;
        platform.setFixedStep(true);
        platform.setPointerScript([&](eng::World&) {
            noteStart();
            return next < replay.frames.size() ? replay.frames[next++] : eng::PointerState{};
        });
    }

    // Headless runs step the audio clock with the frames, so they repeat exactly.
    if (options.headless) eng::AudioEngine::startHeadless();
    // The scene loads on another thread while this one opens the window, and makes the
    // fonts its first frame draws.
    std::optional<eng::World> world(std::in_place, options.seed);
    bool loaded = false;
    eng::PlatformOptions window;
    window.width = options.width;
    window.height = options.height;
    window.headless = options.headless;
    platform.open(window, [&] {
        prepare();
        if (!options.record.empty()) recorded.level = PlayerDataManager::Instance().GetCurrentLevel() + 1;
        loaded = world->loadSceneNow(options.scene);
        if (loaded && !options.headless) eng::Text::prepareFonts(*world);
        // What the load freed stays in this thread's arena, where nothing else allocates.
        eng::ProcessMemory::returnFreePages();
    });
    if (platform.headless() && !options.headless) {
        // No window after all (logged): the scene is made again on the headless audio clock.
        world.reset();
        eng::AudioEngine::startHeadless();
        world.emplace(options.seed);
        loaded = world->loadSceneNow(options.scene);
    }
    if (!loaded) return 1;
    if (eng::RenderSystem* renderer = platform.hasGl() ? eng::RenderSystem::install(*world) : nullptr)
        renderer->setSamples(options.samples);
    if (platform.headless()) std::printf("padride: running headless on scene %s\n", options.scene.c_str());

    long frames = options.frames >= 0 ? options.frames : (platform.headless() ? 600 : -1);
    if (!options.replay.empty()) frames = static_cast<long>(replay.frames.size());
    long ran = platform.run(*world, frames, options.screenshot);
    if (platform.headless()) std::printf("padride: %ld frames, %zu objects\n", ran, world->objectCount());
    const std::string state = GameManager::Instance ? StateName(GameManager::Instance->state) : "WAITING";

    int status = 0;
    if (!options.record.empty()) {
        recorded.levelName = startedOn;
        if (recorded.result.empty()) recorded.result = state;
        std::string error;
        if (recorded.Save(options.record, error)) {
            std::printf("padride: recorded %zu frames of %s, ending %s, to %s\n", recorded.frames.size(),
                        startedOn.c_str(), recorded.result.c_str(), options.record.c_str());
        } else {
            std::fprintf(stderr, "padride: %s\n", error.c_str());
            status = 1;
        }
    }
    if (!options.replay.empty()) {
        const bool sameLevel = replay.levelName.empty() || replay.levelName == startedOn;
        const bool same = sameLevel && ran == frames && state == replay.result;
        std::printf("padride: replay of %s (level %d): %s, recorded %s%s\n", replay.levelName.c_str(), replay.level,
                    state.c_str(), replay.result.c_str(), same ? "" : " - differs");
        if (!sameLevel) std::printf("padride: level %d is now %s\n", replay.level, startedOn.c_str());
        status = same ? 0 : 1;
    }
    if (!scratch.empty()) {
        eng::Prefs::setCurrent(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    return status;
}
