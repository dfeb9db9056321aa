// Preloaded into the game by the kill trials: counts the calls that make written data
// durable (fsync, fdatasync) and kills the process with SIGKILL at the one asked for.
// Point 2k - 1 is just before the k-th sync, point 2k just after it returned.
//   PADRIDE_KILL_AT_SYNC=n   the point to die at (none when unset)
//   PADRIDE_SYNC_COUNT=file  where to write how many syncs ran, at a normal exit
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<long> gSyncs{0};

long Target() {
    static const long target = [] {
        const char* v = std::getenv("PADRIDE_KILL_AT_SYNC");
        return v ? std::atol(v) : 0L;
    }();
    return target;
}

void At(long point) {
    if (point == Target()) ::kill(::getpid(), SIGKILL);
}

template <typename F>
int Synced(const char* name, int fd) {
    static F real = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
    const long k = ++gSyncs;
    At(2 * k - 1);
    const int result = real ? real(fd) : 0;
    At(2 * k);
    return result;
}

struct CountAtExit {
    ~CountAtExit() {
        if (const char* file = std::getenv("PADRIDE_SYNC_COUNT"))
            if (FILE* f = std::fopen(file, "w")) {
                std::fprintf(f, "%ld\n", gSyncs.load());
                std::fclose(f);
            }
    }
} gCountAtExit;

} // namespace

extern "C" int fsync(int fd) { return Synced<int (*)(int)>("fsync", fd); }
extern "C" int fdatasync(int fd) { return Synced<int (*)(int)>("fdatasync", fd); }
