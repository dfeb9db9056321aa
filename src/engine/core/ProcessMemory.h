// ProcessMemory: how much the process's heap keeps. glibc's malloc gives each thread
// that allocates under contention an arena of its own, which keeps its pages after the
// thread is done, and keeps freed pages inside the heap; both count as the game's
// memory. Elsewhere (the web build's allocator) these do nothing.
// Depends on the C library only.
#pragma once

namespace eng {

class ProcessMemory {
public:
    // At most two malloc arenas: call first thing in main, before any thread starts.
    static void limitArenas();
    // Gives free pages inside the heap back to the system (a scene's loader and the
    // shader compiler leave megabytes of them); about a millisecond.
    static void returnFreePages();
};

} // namespace eng
