// Figures of the real game scene, each printed against its goal, all in one run:
// whole frames with 0 / 1,500 / 10,000 road segments (waiting and riding), the road
// scribbled to the cap, drawing frames, the renderer's CPU submission, retries headless
// and rendered, the level bot's throughput, start-up in steps, memory and frame spikes.
//
//   padride_figures [--quick] [--only SECTION] [--peer "COMMAND"] [--peer-play "COMMAND"]
//
// Sections: startup, scene (scribble: its last case against the hint road alone), drawing, render, retry,
// bot, spikes (default: all).
//
// Rendered figures use an offscreen GL window (SDL_VIDEODRIVER=offscreen, Mesa's
// software renderer when there is no GPU). --peer runs another GL program the same way
// for the start-up and memory comparison: its time to exit after one frame is not
// comparable, so only its peak memory is read (see the README). --peer-play starts the
// peer straight into its first level, and the memory goal is judged while both play. The exit status is 0
// whatever the figures; the table is the result. PADRIDE_FIGURES_SAMPLES=N draws the
// rendered figures with N samples per pixel instead of the game's automatic choice.
#include "GameScene.h"

#include "drawing/LevelBot.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"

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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this. Spawn copies from it to build the environment of
// each child.
extern char** environ;

namespace {

// Set while main parses the arguments, before the first section runs. Sections take fewer samples
// or runs when it is on.
bool gQuick = false;

// Milliseconds on the monotonic clock. On Linux its readings can be compared between processes,
// and StartupAndMemory depends on that when it subtracts its own reading from one that a child
// printed.
double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Takes a copy, because sorting in place would lose the caller's frame order, which FrameSpikes
// still needs to name the slow frame. With an even count the upper middle value is returned: {1,
// 2, 3, 4} gives v[2] = 3. An empty list gives 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The first two fields of statm are the total and the resident size, both in pages. 5120 resident
// pages of 4096 bytes come to 20 MB. If the file cannot be read the result is 0.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// --- the table ---

struct Row {
    // Already formatted text. A measure that starts with "# " marks a section heading, so an
    // ordinary measure must not begin that way.
    std::string measure, figure, goal, verdict;
};
std::vector<Row> gRows;

// The progress line goes to stderr at once, while the table goes to stdout at the end, so
// redirecting stdout captures the table alone.
void Section(const std::string& title) {
    gRows.push_back({"# " + title, "", "", ""});
    std::fprintf(stderr, "figures: %s...\n", title.c_str());
}

// `met` has three states: negative for a figure without a goal, which leaves the verdict blank, 0
// for a missed goal and 1 for one that is met. Callers pass a comparison directly, and its bool
// becomes 0 or 1.
void Report(const std::string& measure, const std::string& figure, const std::string& goal = "",
            int met = -1) {
    gRows.push_back({measure, figure, goal, met < 0 ? "" : met ? "ok" : "MISSED"});
}

std::string Ms(double ms) {
    char b[32];
    std::snprintf(b, sizeof b, ms < 1 ? "%.3f ms" : "%.2f ms", ms);
    return b;
}
std::string Times(double x) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2fx", x);
    return b;
}
std::string Mb(double mb) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", mb);
    return b;
}

void PrintTable() {
    // The starting widths are at least as long as the column titles. A first pass widens them to
    // the longest cell, and the second pass prints. Headings are left out of the first pass, or
    // one long section title would push all the columns apart.
    size_t w0 = 10, w1 = 6, w2 = 4;
    for (const Row& r : gRows) {
        if (r.measure.rfind("# ", 0) == 0) continue;
        w0 = std::max(w0, r.measure.size());
        w1 = std::max(w1, r.figure.size());
        w2 = std::max(w2, r.goal.size());
    }
    std::printf("%-*s  %-*s  %-*s  %s\n", int(w0), "measure", int(w1), "figure", int(w2), "goal", "");
    for (const Row& r : gRows) {
        if (r.measure.rfind("# ", 0) == 0) {
            std::printf("\n%s\n", r.measure.substr(2).c_str());
            continue;
        }
        std::printf("%-*s  %-*s  %-*s  %s\n", int(w0), r.measure.c_str(), int(w1), r.figure.c_str(), int(w2),
                    r.goal.c_str(), r.verdict.c_str());
    }
}

// --- frames of the game scene ---

int Samples(int full) { return gQuick ? std::max(10, full / 4) : full; }

// Median frame while waiting (nothing pressed).
double WaitingFrame(GameScene& s, int frames) {
    std::vector<double> t;
    for (int i = 0; i < frames; ++i) t.push_back(s.Frame());
    return Median(t);
}

// Median frame while the bike rides, after it has set off.
double RidingFrame(GameScene& s, int frames) {
    // The drive pixel is looked up once and held for the whole ride, as a finger that stays down.
    const eng::Vec2 pixel = s.DrivePixel();
    for (int i = 0; i < 20; ++i) s.Frame(true, pixel);
    std::vector<double> t;
    // Stops when the run is won or lost, so a short ride gives fewer samples than asked for and
    // frames of the end state stay out of the median.
    for (int i = 0; i < frames && !s.RunOver(); ++i) t.push_back(s.Frame(true, pixel));
    return Median(t);
}

// Shared by the scene section and by "--only scribble". It reports its own row and returns the
// median, so that each caller can divide it by its own hint road figure.
double ScribbledRide(int frames) {
    GameScene scribble(0, false);
    scribble.ScribbleToCap();
    const size_t placed = scribble.Segments();
    const double ms = RidingFrame(scribble, frames);
    Report("riding a road scribbled to the cap (" + std::to_string(placed) + ")", Ms(ms));
    return ms;
}

void SceneFrames() {
    Section("Game scene, headless whole frames (level 1, segments of the real prefab in the pad plane)");
    const int n = Samples(200);
    double waiting[3] = {};
    const int counts[3] = {0, 1500, 10000};
    for (int i = 0; i < 3; ++i) {
        // A new scene for every count, so segments and progress from one case cannot weigh on the
        // next.
        GameScene s(0, false);
        s.PlaceInPadPlane(counts[i]);
        // One untimed frame takes the cost that follows directly from placing the segments, so the
        // median describes a scene that is merely standing there.
        s.Frame();
        waiting[i] = WaitingFrame(s, n);
        Report("waiting, " + std::to_string(counts[i]) + " segments", Ms(waiting[i]));
    }
    // The goal is a ratio against the empty scene of the same run, so it depends little on how
    // fast the machine is. For example, 0.30 ms against 0.20 ms is 1.50x and still meets it.
    Report("waiting, 10,000 vs 0", Times(waiting[2] / waiting[0]), "<= 1.5x", waiting[2] / waiting[0] <= 1.5);

    double riding[3] = {};
    for (int i = 0; i < 3; ++i) {
        GameScene s(0, false);
        // The hint road is drawn first in all three cases, so the bike rides the same road each
        // time and the extra segments are the only difference between them.
        s.DrawHint();
        s.PlaceInPadPlane(counts[i]);
        riding[i] = RidingFrame(s, n);
        Report("riding the hint road, +" + std::to_string(counts[i]) + " segments", Ms(riding[i]));
    }
    Report("riding, 10,000 segments vs hint road", Times(riding[2] / riding[0]), "<= 1.5x",
           riding[2] / riding[0] <= 1.5);

    const double scribbled = ScribbledRide(n);
    Report("riding, scribbled road vs hint road", Times(scribbled / riding[0]), "<= 3x", scribbled / riding[0] <= 3);
}

void DrawingFrames() {
    Section("Drawing: a segment placed by the finger, that frame plus the next, headless");
    const int counts[3] = {0, 1000, 10000};
    double ms[3] = {};
    for (int i = 0; i < 3; ++i) {
        GameScene s(0, false);
        s.DrawHint(); // a first stroke, so that every later press on the pad draws
        const size_t hint = s.Segments();
        if (counts[i] > 0) {
            // The hint road counts towards the total: if it has 40 segments, the 1,000 case adds
            // 960. The max keeps the count from going negative when the hint road alone is longer.
            // The case of 0 keeps its hint road and adds nothing.
            s.PlaceInPadPlane(std::max(0, counts[i] - static_cast<int>(hint)));
            s.Frame();
        }
        std::vector<double> t;
        for (int k = 0; k < Samples(60); ++k) t.push_back(s.DrawOneSegment());
        ms[i] = Median(t);
        Report("place + next frame, " + std::to_string(counts[i]) + " placed", Ms(ms[i]));
    }
    Report("placing, 1,000 placed vs none", Times(ms[1] / ms[0]), "<= 1.5x", ms[1] / ms[0] <= 1.5);
    Report("placing, 10,000 placed vs none", Times(ms[2] / ms[0]), "", -1);
}

void Rendering() {
    Section("Rendered game scene (offscreen GL, 540x960)");
    // Without a window the scene would be built without a renderer, and the loop below reads the
    // renderer's statistics.
    if (!GameScene::Window()) {
        Report("rendering", "no offscreen GL: skipped");
        return;
    }
    const int counts[2] = {0, 10000};
    double submit[2] = {}, frame[2] = {};
    for (int i = 0; i < 2; ++i) {
        GameScene s(0, true);
        s.DrawHint();
        s.PlaceInPadPlane(counts[i]);
        // Untimed frames, so that the first drawing of the new segments does not count in the
        // medians.
        for (int k = 0; k < 5; ++k) s.Frame();
        std::vector<double> cpu, whole;
        for (int k = 0; k < Samples(120); ++k) {
            whole.push_back(s.Frame());
            const auto& st = s.renderer()->stats();
            // The statistics are read straight after the frame they belong to. Taking the driver's
            // share out of the submission time leaves the renderer's own work, which is what the
            // 1.3x goal judges.
            cpu.push_back(st.submitMs - st.driverMs);
        }
        submit[i] = Median(cpu);
        frame[i] = Median(whole);
        Report("renderer CPU submission, " + std::to_string(counts[i]) + " segments", Ms(submit[i]));
        Report("whole rendered frame, " + std::to_string(counts[i]) + " segments", Ms(frame[i]));
    }
    Report("renderer CPU submission, 10,000 vs 0", Times(submit[1] / submit[0]), "<= 1.3x",
           submit[1] / submit[0] <= 1.3);
}

void Retries() {
    Section("Retry: the frame that reloads the scene plus the first frame of the new attempt");
    for (bool render : {false, true}) {
        if (render && !GameScene::Window()) continue;
        for (int count : {0, 1500}) {
            GameScene s(0, render);
            std::vector<double> t;
            for (int k = 0; k < Samples(12); ++k) {
                // The road is placed anew in every round because the retry reloads the scene. With
                // `below` at -5 the rows start 5 units above the pad's lower edge instead of under
                // it.
                if (count > 0) s.PlaceInPadPlane(count, -5.0f);
                s.Frame();
                t.push_back(s.Retry() + s.Frame());
            }
            const double ms = Median(t);
            const std::string what = std::string(render ? "rendered" : "headless") + ", " + std::to_string(count) +
                                     " segments";
            // Only the rendered case with 1,500 segments has a goal; the other combinations are
            // printed for comparison.
            if (render && count == 1500) Report("retry with the maximum road, " + what, Ms(ms), "<= 20 ms", ms <= 20);
            else Report("retry, " + what, Ms(ms));
        }
    }
}

void BotThroughput() {
    Section("Level bot: every level, every plan, headless");
    GameScene::Prepare();
    // Made before the clock starts, so building the bot and its catalogue is not part of the
    // measured time.
    LevelBot bot(1);
    const int count = bot.CatalogueSize();
    const int levels = gQuick ? std::min(count, 4) : count;
    double simulated = 0;
    const double start = NowMs();
    for (int level = 0; level < levels; ++level) {
        const LevelBot::Report r = bot.Check(level);
        // Adds up the game time of all five plans of a level. If the total is 1200 s of play and
        // the loop took 2 s of wall time, the figure is 600x.
        for (const auto* res : {&r.hint, &r.dab, &r.straight, &r.high, &r.low}) simulated += res->gameTime;
    }
    const double wall = (NowMs() - start) / 1000.0;
    char fig[64];
    std::snprintf(fig, sizeof fig, "%.0fx (%.0f s in %.2f s)", simulated / wall, simulated, wall);
    Report("simulated / wall time, " + std::to_string(levels) + " levels", fig, ">= 400x", simulated / wall >= 400);
}

// The levels that bring new object types, each loaded as the game loads the next; per level,
// the main thread's CPU time of every frame of play.
const int kSpikeLevels[] = {0, 2, 4, 6, 9, 12, 16, 20};

std::vector<std::vector<double>> SpikeRun() {
    std::vector<std::vector<double>> frames;
    GameScene s(0, true); // the process's first scene is start-up, measured above
    for (int level : kSpikeLevels) {
        if (gQuick && level > 2) break;
        s.LoadLevel(level); // the frame that loads is the load's; play starts with the next
        // An index and not an iterator, because the play below appends to the same vector and may
        // move its storage. It is taken after LoadLevel, whose own frame is already recorded and
        // so stays out of the slice.
        const size_t first = s.FrameCpu().size();
        s.DrawHint();
        s.Ride(360);
        frames.emplace_back(s.FrameCpu().begin() + static_cast<long>(first), s.FrameCpu().end());
    }
    return frames;
}

// --- child processes: start-up and memory ---

struct Child {
    double wallMs = 0;
    double peakMb = 0;
    std::string out;
    bool ok = false;
};

// Runs a program to its end and collects its output, wall time and peak memory. It blocks until
// the child exits, so children never run side by side and can share one output file name per
// parent process. If the program cannot be started, the default Child comes back with `ok` false.
Child Spawn(const std::vector<std::string>& args, bool offscreen) {
    Child c;
    std::string outPath = (std::filesystem::temp_directory_path() / ("padride-figures-" + std::to_string(getpid()))).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file and not a pipe: nothing reads while the parent waits, and a
    // child with much to print would fill a pipe and hang.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0 || !offscreen) env.push_back(*e);
    if (offscreen && !std::getenv("DISPLAY")) env.push_back("SDL_VIDEODRIVER=offscreen");
    // argv and envp only point into the strings of `args` and `env`. Both lists must be complete
    // before the pointers are taken, since a push_back could move the strings, and both must live
    // until the spawn call has returned.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const double start = NowMs();
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return c;
    }
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, because it also returns the resource usage of this one child.
    // Linux gives ru_maxrss in KiB, so 25600 becomes 25 MB.
    wait4(pid, &status, 0, &usage);
    c.wallMs = NowMs() - start;
    c.peakMb = usage.ru_maxrss / 1024.0;
    // A child ended by a signal counts as failed, just like one that returns a non-zero status.
    c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(outPath);
    std::stringstream ss;
    ss << in.rdbuf();
    c.out = ss.str();
    std::filesystem::remove(outPath);
    return c;
}

// Reads the number after "key " in a child's output. The space is part of the search, so "retry1"
// does not match "retry100" and "first" does not match "firstRender". The first match wins, even
// inside a longer word, so no earlier key may end in this one. A missing key gives -1.
double Field(const std::string& out, const std::string& key) {
    auto at = out.find(key + " ");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size() + 1);
}

// One fresh process's play of the spike levels: a line of frame times per level.
int ChildSpikes() {
    // The non-zero status reaches the parent as `ok` false, and FrameSpikes then skips its
    // figures.
    if (!GameScene::Window()) return 1;
    for (const auto& level : SpikeRun()) {
        for (double t : level) std::printf("%.4f ", t);
        std::printf("\n");
    }
    return 0;
}

// The slowest frame against the median. One run's slowest frame on a shared machine is as often
// another process's doing as the game's, so the goal is judged on each frame's fastest of three
// fresh processes: a frame the game makes slow is slow every time (the play is deterministic and
// each process starts cold, so first-use costs recur), a frame the machine made slow is not.
void FrameSpikes(const std::string& self) {
    Section("Frame spikes: rendered play of levels that bring new object types, each loaded as the game loads the "
            "next, from its first frame");
    if (!GameScene::Window()) {
        Report("frame spikes", "no offscreen GL: skipped");
        return;
    }
    const int runs = gQuick ? 2 : 3;
    // Indexed by run, then level, then frame.
    std::vector<std::vector<std::vector<double>>> all;
    for (int r = 0; r < runs; ++r) {
        Child c = Spawn({self, "--child-spikes"}, true);
        if (!c.ok) {
            Report("frame spikes", "a run failed: skipped");
            return;
        }
        std::vector<std::vector<double>> levels;
        std::istringstream lines(c.out);
        // Each line holds one level, and its position is the index into kSpikeLevels. An empty
        // line still adds an empty list, so the levels after it keep their places.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream in(line);
            levels.emplace_back(std::istream_iterator<double>(in), std::istream_iterator<double>());
        }
        all.push_back(std::move(levels));
    }
    auto worstOf = [&](const std::vector<std::vector<double>>& levels, const char* label, bool judged) {
        double worst = 0, worstMs = 0;
        std::string where;
        for (size_t l = 0; l < levels.size(); ++l) {
            const auto& t = levels[l];
            if (t.empty()) continue;
            const auto slowest = std::max_element(t.begin(), t.end());
            // Each frame is compared with the median of its own level, so a level that is heavier
            // throughout does not look like a spike. The highest ratio wins, not the longest time:
            // 6 ms over a median of 2 beats 10 ms over a median of 5.
            const double ratio = *slowest / Median(t);
            if (ratio > worst) {
                worst = ratio;
                worstMs = *slowest;
                where = "level " + std::to_string(kSpikeLevels[l] + 1) + ", frame " +
                        std::to_string(slowest - t.begin() + 1);
            }
        }
        const std::string name = std::string(label) + " (" + where + ", " + Ms(worstMs) + ")";
        if (judged) Report(name, Times(worst), "<= 2x", worst <= 2);
        else Report(name, Times(worst));
    };
    for (int r = 0; r < runs; ++r)
        worstOf(all[r], ("slowest frame vs median, main thread CPU, run " + std::to_string(r + 1)).c_str(), false);
    // Starts from the first run and lowers each frame to the smallest time seen in any run. Runs
    // of {3, 9, 3} and {8, 3, 3} give {3, 3, 3}: each has a spike alone, but neither spike recurs.
    // {3, 9, 3} and {3, 8, 3} keep the 8, a ratio of 2.67. The bounds keep to the shorter list
    // where runs differ in length.
    std::vector<std::vector<double>> fastest = all[0];
    for (int r = 1; r < runs; ++r)
        for (size_t l = 0; l < fastest.size() && l < all[r].size(); ++l)
            for (size_t f = 0; f < fastest[l].size() && f < all[r][l].size(); ++f)
                fastest[l][f] = std::min(fastest[l][f], all[r][l][f]);
    worstOf(fastest, ("slowest frame vs median, each frame's fastest of " + std::to_string(runs) + " runs").c_str(), true);
}

// The game's own start-up path, as main() runs it, timed in steps; prints "step ms" lines.
int ChildStartup(const char* dataDir) {
    const double t0 = NowMs();
    eng::Log::setQuiet(true);
    eng::art::paintAhead();
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    const double t1 = NowMs();
    eng::RenderSystem::setProgramCache(std::filesystem::path(dataDir) / "programs");
    // Declared before the world, so at the end of the function the world is destroyed first, while
    // the platform still exists.
    eng::Platform platform;
    eng::PlatformOptions window;
    eng::World world(1);
    bool loaded = false;
    double sceneMs = 0;
    // The scene is loaded inside the callback of open(), so sceneMs lies within the window step.
    // The two figures overlap and must not be added together.
    platform.open(window, [&] {
        // As the game does: the progress and the component types are made beside the window.
        const double a = NowMs();
        eng::Prefs::setCurrent(eng::SqlitePreferenceStore::open(dataDir));
        RegisterGameComponents();
        loaded = world.loadSceneNow(GameManager::GAME_SCENE);
        if (loaded) eng::Text::prepareFonts(world);
        sceneMs = NowMs() - a;
    });
    if (platform.headless()) eng::AudioEngine::startHeadless();
    // The status tells the parent to drop this run, so a start-up without a scene does not enter
    // the medians.
    if (!loaded) return 1;
    const double t2 = NowMs();
    eng::RenderSystem* renderer = platform.hasGl() ? eng::RenderSystem::install(world) : nullptr;
    const double t3 = NowMs();
    if (renderer) {
        const eng::Viewport v = platform.viewport();
        const eng::Vec2 d = platform.drawableSize();
        renderer->setViewport(int(d.x), int(d.y), v.x, v.y, v.width, v.height);
        world.input().screenSize = eng::Vec2(v.width, v.height);
    }
    if (renderer && std::getenv("PADRIDE_FIGURES_SAMPLES")) renderer->setSamples(std::atoi(std::getenv("PADRIDE_FIGURES_SAMPLES")));
    const double t4 = NowMs();
    world.frame(1.0f / 60);
    const double t4b = NowMs();
    // The submission time must be read before the loop below, whose frames replace these
    // statistics.
    const double firstRender = renderer ? renderer->stats().submitMs : 0;
    if (renderer) renderer->finish();
    platform.present();
    const double t5 = NowMs();
    // Thirty further frames show what a title frame costs once the first-use work is done. Their
    // median is the steady figure.
    std::vector<double> later;
    for (int i = 0; i < 30; ++i) {
        const double a = NowMs();
        world.frame(1.0f / 60);
        if (renderer) renderer->finish();
        later.push_back(NowMs() - a);
    }
    // The parent reads these lines back by name through Field, so a renamed key has to change in
    // both places. t0 is printed as an absolute clock reading, the rest are durations. firstOther
    // is the frame call without the submission: a call of 12 ms with 9 ms of submission gives 3.
    std::printf("main %.3f\nsetup %.3f\nwindow %.3f\nrenderer %.3f\nscene %.3f\nfirst %.3f\nsteady %.3f\n"
                "firstRender %.3f\nfirstOther %.3f\nfirstFinish %.3f\ntoFirst %.3f\n",
                t0, t1 - t0, t2 - t1, t3 - t2, sceneMs, t5 - t4, Median(later), firstRender, t4b - t4 - firstRender,
                t5 - t4b, t5 - t0);
    if (renderer) std::printf("samples %d\nsoftware %d\n", renderer->samples(), renderer->softwareRenderer() ? 1 : 0);
    return 0;
}

// Headless play of level 1 by the bot, then memory per 1,000 segments and over 100 retries.
int ChildMemory(const std::string& what) {
    GameScene::Prepare();
    // Prints nothing, because the parent takes the peak memory of the whole process from Spawn.
    if (what == "play") {
        LevelBot bot(1);
        bot.Play(0, LevelBot::Plan::HintRoute);
        return 0;
    }
    if (what == "segments") {
        GameScene s(0, false);
        // A frame runs before the first reading, so memory that the scene needs anyway is not
        // charged to the segments.
        s.Frame();
        const double before = ResidentMb();
        s.PlaceInPadPlane(10000);
        for (int i = 0; i < 5; ++i) s.Frame();
        // 10,000 segments are ten thousands, hence the division by 10: growth of 20 MB is reported
        // as 2 MB per 1,000.
        std::printf("per1000 %.3f\n", (ResidentMb() - before) / 10.0);
        return 0;
    }
    GameScene s(0, false);
    double first = 0;
    for (int i = 0; i < 100; ++i) {
        s.PlaceInPadPlane(1500, -5.0f);
        s.Frame();
        s.Retry();
        s.Frame();
        // The baseline is taken after a complete round, so it already includes the memory of a
        // full road and one reload. What is added over the other 99 rounds is the growth.
        if (i == 0) first = ResidentMb();
    }
    std::printf("retry1 %.3f\nretry100 %.3f\n", first, ResidentMb());
    return 0;
}

void StartupAndMemory(const std::string& self, const std::string& peer, const std::string& peerPlay) {
    Section("Start-up of the game, a fresh process each run (median of 5), software GL offscreen");
    const std::string dataDir =
        (std::filesystem::temp_directory_path() / ("padride-figures-data-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dataDir);
    // All the runs share one data directory, so what this untimed run leaves there is present for
    // the five that are measured.
    Spawn({self, "--child-startup", dataDir}, true); // warm the file cache
    std::vector<double> window, renderer, scene, first, toFirst, steady, peak;
    std::string picture = "no GL";
    for (int i = 0; i < 5; ++i) {
        const double spawned = NowMs();
        Child c = Spawn({self, "--child-startup", dataDir}, true);
        // A failed run is left out, and the medians come from the runs that worked. Only when none
        // did does the section end early.
        if (!c.ok) continue;
        const double main = Field(c.out, "main");
        window.push_back(Field(c.out, "window"));
        renderer.push_back(Field(c.out, "renderer"));
        scene.push_back(Field(c.out, "scene"));
        first.push_back(Field(c.out, "first"));
        steady.push_back(Field(c.out, "steady"));
        // Adds the time between the parent's spawn call and the child's main to the child's own
        // figure. Spawned at 1000, main at 1040 and 250 ms to the first frame give 290 ms.
        toFirst.push_back(main - spawned + Field(c.out, "toFirst"));
        peak.push_back(c.peakMb);
        // The child prints these lines only when it has a renderer; otherwise the text stays "no
        // GL".
        if (c.out.find("samples ") != std::string::npos) {
            const int samples = static_cast<int>(Field(c.out, "samples"));
            picture = samples < 2 ? "single-sampled" : std::to_string(samples) + "x multisampled";
            if (!std::getenv("PADRIDE_FIGURES_SAMPLES"))
                picture += Field(c.out, "software") > 0 ? " (automatic: software rasteriser)" : " (automatic: GPU)";
        }
    }
    std::filesystem::remove_all(dataDir);
    if (toFirst.empty()) {
        Report("start-up", "the child did not run");
        return;
    }
    Report("picture", picture);
    Report("window and GL context, the scene loading beside them", Ms(Median(window)));
    Report("progress and scene load (title screen), beside the window", Ms(Median(scene)));
    Report("render programs", Ms(Median(renderer)));
    Report("first frame, drawn", Ms(Median(first)));
    Report("process start to first frame with a live Play button", Ms(Median(toFirst)));
    Report("steady title frame", Ms(Median(steady)));
    Report("peak memory, title screen rendered", Mb(Median(peak)));

    Section("Memory");
    Child play = Spawn({self, "--child-memory", "play"}, false);
    Report("headless play of level 1, peak", Mb(play.peakMb), "< 25 MB", play.peakMb < 25);
    // The game's own binary as a player starts it (a scratch store, thrown away).
    const auto binary = std::filesystem::path(self).parent_path().parent_path() / "src" / "padride";
    // The path above assumes that the figures program and the game are built in neighbouring
    // directories: /b/bench/padride_figures leads to /b/src/padride. 1800 frames at 60 per second
    // are the 30 s of play named in the row.
    Child autoplay = Spawn({binary.string(), "--headless", "--autoplay", "--frames", "1800"}, false);
    Report("the game, --headless --autoplay for 30 s of play, peak",
           autoplay.ok ? Mb(autoplay.peakMb) : std::string("did not run"), "< 25 MB",
           autoplay.ok && autoplay.peakMb < 25);
    Child seg = Spawn({self, "--child-memory", "segments"}, false);
    Report("per 1,000 segments (10,000 placed)", Mb(Field(seg.out, "per1000")));
    Child retry = Spawn({self, "--child-memory", "retries"}, false);
    const double growth = Field(retry.out, "retry100") - Field(retry.out, "retry1");
    Report("resident after 1 and 100 retries with 1,500 segments",
           Mb(Field(retry.out, "retry1")) + " / " + Mb(Field(retry.out, "retry100")), "no growth", growth < 1.0);

    if (!peer.empty()) {
        // The peer and a bare GL program on a virtual X screen, with the game's own binary.
        Section("Side by side on a virtual X screen, same software GL (first picture, still picture, peak)");
        const auto game = std::filesystem::path(self).parent_path().parent_path() / "src" / "padride";
        const auto script = std::filesystem::path(PADRIDE_ASSET_DIR).parent_path() / "bench" / "peer-compare.py";
        std::vector<std::string> args = {"python3", script.string(), "--game", game.string(), "--peer", peer};
        if (!peerPlay.empty()) args.insert(args.end(), {"--peer-play", peerPlay});
        Child c = Spawn(args, false);
        std::istringstream lines(c.out);
        for (std::string line; std::getline(lines, line);) {
            // Each line of the script becomes a row. "first picture: 120 ms ok" gives the measure
            // "first picture", the figure "120 ms" and the verdict "ok". Lines without ": " are
            // ignored.
            const auto colon = line.find(": ");
            if (colon == std::string::npos) continue;
            std::string verdict;
            for (const char* v : {" ok", " MISSED"})
                if (line.size() > std::strlen(v) && line.compare(line.size() - std::strlen(v), std::strlen(v), v) == 0) {
                    // Skips the leading space, which belongs to the pattern only so that a word
                    // merely ending in these letters does not match.
                    verdict = v + 1;
                    line.resize(line.size() - std::strlen(v));
                }
            gRows.push_back({line.substr(0, colon), line.substr(colon + 2), "", verdict});
        }
        if (!c.ok) Report("side by side", "did not run (Xvfb and python3 are needed)");
    }
}

} // namespace

int main(int argc, char** argv) {
    eng::ProcessMemory::limitArenas(); // as the game does, for every child too
    std::string peer, peerPlay, only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The child modes return from inside the loop, so a child neither starts children of its
        // own nor prints the table.
        if (a == "--child-startup" && i + 1 < argc) return ChildStartup(argv[i + 1]);
        if (a == "--child-memory" && i + 1 < argc) return ChildMemory(argv[i + 1]);
        if (a == "--child-spikes") return ChildSpikes();
        if (a == "--quick") gQuick = true;
        else if (a == "--peer" && i + 1 < argc) peer = argv[++i];
        else if (a == "--peer-play" && i + 1 < argc) peerPlay = argv[++i];
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else {
            std::fputs("usage: padride_figures [--quick] [--only SECTION] [--peer \"COMMAND\"] [--peer-play \"COMMAND\"]\n",
                       stderr);
            return 2;
        }
    }
    // Taken from /proc and not from argv[0], so the children run this same binary whatever the
    // working directory or the name it was started by.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    // An empty `only` selects every section. The peer options are used inside the start-up
    // section, so they have no effect when another section is selected.
    auto run = [&](const char* name) { return only.empty() || only == name; };
    if (run("startup")) StartupAndMemory(self, peer, peerPlay);
    if (run("scene")) SceneFrames();
    // Not asked through run(), so a full run does not repeat this comparison, which the scene
    // section already makes with fewer samples.
    if (only == "scribble") {
        const int n = Samples(2000);
        GameScene hint(0, false);
        hint.DrawHint();
        const double plain = RidingFrame(hint, n);
        Report("riding the hint road", Ms(plain));
        const double scribbled = ScribbledRide(n);
        Report("riding, scribbled road vs hint road", Times(scribbled / plain), "<= 3x", scribbled / plain <= 3);
    }
    if (run("drawing")) DrawingFrames();
    if (run("render")) Rendering();
    if (run("retry")) Retries();
    if (run("bot")) BotThroughput();
    if (run("spikes")) FrameSpikes(self);
    PrintTable();
    return 0;
}
