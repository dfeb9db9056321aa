// Kill trials: runs the real game headless, playing by itself, and kills it with SIGKILL
// at random moments and at every sync point of its saves. After every kill the saves are
// read as the next start of the game would read them. They must pass SQLite's integrity
// check, hold intact copies, need no repair, and the progress must never move back.
//
//   padride_kill_trials                  1,000 random kills, every sync point of a run, and a
//                                        second game started on a folder that one holds
//   padride_kill_trials --random 30      30 random kills, then the same
//   options: --seed N  --frames N (per run)  --game PATH  --no-sync
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/prefs/SqlitePreferenceStore.h"
#include "progress/PlayerDataManager.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    int random = 1000;
    bool sync = true;
    unsigned seed = 1;
    int frames = 4000;
    std::string game = PADRIDE_GAME;
};

struct Progress {
    int level = 0;
    int attempts = 0;
    int coins = 0;
    bool operator>=(const Progress& o) const { return level >= o.level && attempts >= o.attempts; }
};

std::string Describe(const Progress& p) {
    return "level " + std::to_string(p.level) + ", " + std::to_string(p.attempts) + " attempts, " +
           std::to_string(p.coins) + " coins";
}

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "kill trials: FAILED: %s\n", why.c_str());
    std::exit(1);
}

// How a run ended.
enum class End { Killed, Exited };

// Starts the game on `dir`, playing by itself unless `idle`; its output goes to `output`
// (nowhere when empty). With `syncPoint` the preloaded library kills it there.
pid_t Start(const Options& o, const fs::path& dir, long syncPoint, unsigned seed, bool idle = false,
            const fs::path& output = {}) {
    pid_t child = ::fork();
    if (child < 0) Fail("fork failed");
    if (child == 0) {
        int out = ::open(output.empty() ? "/dev/null" : output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::setenv("LD_PRELOAD", PADRIDE_SYNCKILL, 1);
        if (syncPoint > 0) ::setenv("PADRIDE_KILL_AT_SYNC", std::to_string(syncPoint).c_str(), 1);
        const std::string frames = std::to_string(o.frames), seedText = std::to_string(seed);
        std::vector<const char*> args{o.game.c_str(), "--headless", "--frames", frames.c_str(), "--seed",
                                      seedText.c_str(), "--data-dir", dir.c_str()};
        if (!idle) args.push_back("--autoplay");
        args.push_back(nullptr);
        ::execv(o.game.c_str(), const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    return child;
}

// Runs the game on `dir`. With `killAfter` it is killed after that long; with
// `syncPoint` the preloaded library kills it there. Exits normally otherwise.
End Run(const Options& o, const fs::path& dir, std::chrono::microseconds killAfter, long syncPoint, unsigned seed) {
    const pid_t child = Start(o, dir, syncPoint, seed);
    if (killAfter.count() > 0) {
        std::this_thread::sleep_for(killAfter);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return End::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return End::Exited;
    Fail("the game ended with status " + std::to_string(status) + " on " + dir.string());
}

// SQLite's full integrity check, read-only, before anything opens the store to write.
// A kill inside a transaction of the rollback journal leaves a hot journal, which only
// a writer may roll back: that is SQLite's own recovery, which the next start performs
// too, so the check then opens to write and looks at the file rolled back.
void CheckIntegrity(const fs::path& dir) {
    const fs::path file = dir / eng::SqlitePreferenceStore::kFileName;
    if (!fs::exists(file)) return; // killed before the store was created
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    auto prepare = [&](int flags) {
        sqlite3_close_v2(db);
        db = nullptr;
        return sqlite3_open_v2(file.c_str(), &db, flags, nullptr) == SQLITE_OK &&
               sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK;
    };
    bool ok = prepare(SQLITE_OPEN_READONLY);
    if (!ok && sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) ok = prepare(SQLITE_OPEN_READWRITE);
    if (!ok) Fail(file.string() + ": cannot be checked: " + sqlite3_errmsg(db));
    std::string result;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        result += text ? reinterpret_cast<const char*>(text) : "?";
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    if (result != "ok") Fail(file.string() + ": integrity check: " + result);
}

// The progress as the next start reads it; fails on anything that needed repair.
Progress Inspect(const fs::path& dir) {
    CheckIntegrity(dir);
    Progress p;
    eng::LogCapture log;
    {
        auto store = eng::SqlitePreferenceStore::open(dir);
        if (!dynamic_cast<eng::SqlitePreferenceStore*>(store.get())) Fail(dir.string() + ": the store fell back to memory");
        for (const char* key : {"SavedData", "BackupData"}) {
            const std::string text = store->getString(key);
            if (!text.empty() && !eng::json::parse(text).is_object()) Fail(std::string(key) + " is not intact: " + text);
        }
        eng::Prefs::setCurrent(store);
        PlayerDataManager::ResetForTests();
        PlayerDataManager& progress = PlayerDataManager::Instance();
        progress.ConvertOldSave();
        progress.LoadAll(false);
        p = {progress.GetCurrentLevel(), progress.GetTotalAttempt(), progress.GetCoin()};
        PlayerDataManager::ResetForTests();
        eng::Prefs::setCurrent(nullptr); // closes the store: the next run must own the folder
    }
    for (const auto& line : log.lines())
        if (line.level != eng::LogLevel::Info) Fail(dir.string() + ": reading the saves needed repair: " + line.text);
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            Fail(entry.path().string() + ": a file was moved aside");
    return p;
}

// Waits until `owner` holds the store's lock: a fixed pause lost the race on a loaded
// machine. Read from the kernel's lock table, so looking never takes the lock itself.
void WaitUntilHeld(const fs::path& lockFile, pid_t owner) {
    for (int i = 0; i < 3000; ++i) {
        if (::waitpid(owner, nullptr, WNOHANG) == owner) Fail("the first game ended before it held its folder");
        struct stat st{};
        if (::stat(lockFile.c_str(), &st) == 0) {
            std::ifstream locks("/proc/locks");
            const std::string inode = ":" + std::to_string(st.st_ino) + " ";
            const std::string pid = " " + std::to_string(owner) + " ";
            for (std::string line; std::getline(locks, line);)
                if (line.find("FLOCK") != std::string::npos && line.find(pid) != std::string::npos &&
                    line.find(inode) != std::string::npos)
                    return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fail("the first game never held its folder");
}

void Copy(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename().string().find(".lock") == std::string::npos)
            fs::copy(entry.path(), to / entry.path().filename());
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) Fail(a + " needs a value");
            return argv[++i];
        };
        if (a == "--random") o.random = std::atoi(next().c_str());
        else if (a == "--seed") o.seed = static_cast<unsigned>(std::atol(next().c_str()));
        else if (a == "--frames") o.frames = std::atoi(next().c_str());
        else if (a == "--game") o.game = next();
        else if (a == "--no-sync") o.sync = false;
        else {
            std::fprintf(stderr, "usage: padride_kill_trials [--random N] [--seed N] [--frames N] [--game PATH] [--no-sync]\n");
            return 2;
        }
    }
    eng::Log::setQuiet(true);
    const fs::path work = fs::temp_directory_path() / ("padride-kill-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::mt19937 random(o.seed);

    // Random moments: one data folder through every trial, so each run goes on from the
    // saves the last kill left. Delays run from before the store opens to deep into play.
    const fs::path chain = work / "random";
    fs::create_directories(chain);
    Progress last;
    int killed = 0;
    std::uniform_int_distribution<int> delay(1000, 300000); // microseconds
    for (int t = 0; t < o.random; ++t) {
        if (Run(o, chain, std::chrono::microseconds(delay(random)), 0, o.seed + static_cast<unsigned>(t)) == End::Killed)
            ++killed;
        const Progress now = Inspect(chain);
        if (!(now >= last)) Fail("trial " + std::to_string(t) + ": progress moved back from " + Describe(last) + " to " + Describe(now));
        last = now;
        if ((t + 1) % 100 == 0) std::printf("  %d random kills: %s\n", t + 1, Describe(last).c_str());
    }
    if (o.random > 0)
        std::printf("%d random trials (%d killed mid-run): progress only moved forward, to %s; every store intact\n",
                    o.random, killed, Describe(last).c_str());

    // Every sync point: from the same saves each time, the same seeded run is killed at
    // point 1, 2, 3 ... until a run ends by itself. The run is deterministic, so the
    // progress found must grow with the point, from the saves before to those after.
    if (o.sync) {
        const fs::path base = work / "base";
        Options shortRun = o;
        shortRun.frames = 3000;
        Run(shortRun, base, {}, 0, o.seed); // some progress to start from
        const Progress before = Inspect(base);
        Progress previous = before;
        long point = 1;
        for (;; ++point) {
            const fs::path dir = work / "sync";
            Copy(base, dir);
            const End end = Run(shortRun, dir, {}, point, o.seed + 1);
            const Progress now = Inspect(dir);
            if (!(now >= previous))
                Fail("sync point " + std::to_string(point) + ": progress moved back from " + Describe(previous) + " to " +
                     Describe(now));
            previous = now;
            if (end == End::Exited) break;
        }
        std::printf("%ld sync points of a run (%ld syncs): progress only moved forward, from %s to %s; every store intact\n",
                    point - 1, (point - 1) / 2, Describe(before).c_str(), Describe(previous).c_str());
    }
    // Two games on one folder: while the first runs (idle on its title screen), a second
    // one plays several levels. It must say that the folder is in use and keep its
    // progress in memory: what the first finds afterwards is what was there before.
    if (o.sync) {
        const fs::path dir = work / "two";
        Copy(work / "base", dir);
        const Progress before = Inspect(dir);
        Options longRun = o;
        longRun.frames = 10000000;
        const pid_t first = Start(longRun, dir, 0, o.seed, true);
        WaitUntilHeld(dir / (std::string(eng::SqlitePreferenceStore::kFileName) + ".lock"), first);
        Options second = o;
        second.frames = 3000;
        const pid_t other = Start(second, dir, 0, o.seed, false, work / "second.log");
        int status = 0;
        ::waitpid(other, &status, 0);
        ::kill(first, SIGKILL);
        ::waitpid(first, nullptr, 0);
        std::ifstream in(work / "second.log");
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the second game did not run through");
        if (said.find("in use by another running copy of the game") == std::string::npos)
            Fail("the second game did not say the folder was in use:\n" + said);
        const Progress after = Inspect(dir);
        if (after.level != before.level || after.attempts != before.attempts || after.coins != before.coins)
            Fail("the second game changed the first one's saves: " + Describe(before) + " became " + Describe(after));
        std::printf("a second game on the same folder said it was in use and left the saves at %s\n",
                    Describe(after).c_str());
    }
    fs::remove_all(work);
    return 0;
}
