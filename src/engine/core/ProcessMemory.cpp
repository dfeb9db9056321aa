#include "engine/core/ProcessMemory.h"

#include <cstddef> // defines __GLIBC__ on glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace eng {

void ProcessMemory::limitArenas() {
#if defined(__GLIBC__)
    // Sound synthesis and the software rasteriser run on a dozen threads or more; two
    // arenas keep them from spreading small allocations over a dozen heaps.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void ProcessMemory::returnFreePages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace eng
