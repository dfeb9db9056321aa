/*
 * Holds the process-wide store behind a mutex and creates a memory store on first use, so callers
 * get a store even before one is installed.
 */
#include "engine/prefs/PreferenceStore.h"

#include "engine/prefs/MemoryPreferenceStore.h"

#include <mutex>

namespace eng {
namespace {
std::mutex gMutex;
std::shared_ptr<PreferenceStore> gCurrent;
} // namespace

PreferenceStore& Prefs::current() {
    std::lock_guard lock(gMutex);
    if (!gCurrent) gCurrent = std::make_shared<MemoryPreferenceStore>();
    return *gCurrent;
}

std::shared_ptr<PreferenceStore> Prefs::setCurrent(std::shared_ptr<PreferenceStore> store) {
    std::lock_guard lock(gMutex);
    if (!gCurrent) gCurrent = std::make_shared<MemoryPreferenceStore>();
    if (!store) store = std::make_shared<MemoryPreferenceStore>();
    // `store` now holds the previous one, which dies with the result unless something else shares
    // it.
    std::swap(gCurrent, store);
    return store;
}

} // namespace eng
