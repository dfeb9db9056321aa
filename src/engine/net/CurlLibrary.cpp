/*
 * Loads libcurl at run time and fills a table of function pointers that stands in for linking
 * against it. open does the loading and symbol look-up for a given name, while shared wraps it in
 * a single attempt for the process and keeps either the table or the reason for failure. One mutex
 * guards that shared state, so callers on different threads get the same outcome.
 */
#include "engine/net/CurlLibrary.h"

#include "engine/core/Log.h"

#include <dlfcn.h>

#include <mutex>

#ifndef PADRIDE_CURL_SONAME
#define PADRIDE_CURL_SONAME "libcurl.so.4"
#endif

namespace eng {
namespace {

std::mutex gSharedMutex;
std::string gSoname = CurlLibrary::buildSoname();
// Records that loading was tried, not that it worked: after a failure shared() keeps returning
// null without a second attempt or log line.
bool gOpened = false;
std::unique_ptr<CurlLibrary> gShared;
std::string gSharedError;

// F is deduced from the table member, so the cast always matches the type declared in curl's
// header. `why` is written only when the symbol is missing.
template <class F>
bool resolve(void* handle, const char* name, F& into, const std::string& soname, std::string& why) {
    into = reinterpret_cast<F>(dlsym(handle, name));
    if (!into) why = soname + " has no " + name;
    return into != nullptr;
}

} // namespace

const char* CurlLibrary::buildSoname() { return PADRIDE_CURL_SONAME; }

std::unique_ptr<CurlLibrary> CurlLibrary::open(const std::string& soname, std::string& why) {
    // Never closed: curl's TLS libraries keep exit handlers that must find their code.
    void* h = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror may return null, in which case the message falls back to the soname.
        const char* e = dlerror();
        why = e ? e : soname + " could not be opened";
        return nullptr;
    }
    std::unique_ptr<CurlLibrary> c(new CurlLibrary());
    // The && chain stops at the first missing symbol, so `why` names that one.
    const bool all = resolve(h, "curl_global_init", c->globalInit, soname, why) &&
                     resolve(h, "curl_global_cleanup", c->globalCleanup, soname, why) &&
                     resolve(h, "curl_easy_init", c->easyInit, soname, why) &&
                     resolve(h, "curl_easy_setopt", c->easySetopt, soname, why) &&
                     resolve(h, "curl_easy_getinfo", c->easyGetinfo, soname, why) &&
                     resolve(h, "curl_easy_cleanup", c->easyCleanup, soname, why) &&
                     resolve(h, "curl_easy_strerror", c->easyStrerror, soname, why) &&
                     resolve(h, "curl_multi_init", c->multiInit, soname, why) &&
                     resolve(h, "curl_multi_cleanup", c->multiCleanup, soname, why) &&
                     resolve(h, "curl_multi_add_handle", c->multiAddHandle, soname, why) &&
                     resolve(h, "curl_multi_remove_handle", c->multiRemoveHandle, soname, why) &&
                     resolve(h, "curl_multi_perform", c->multiPerform, soname, why) &&
                     resolve(h, "curl_multi_info_read", c->multiInfoRead, soname, why) &&
                     resolve(h, "curl_multi_poll", c->multiPoll, soname, why) &&
                     resolve(h, "curl_multi_wakeup", c->multiWakeup, soname, why) &&
                     resolve(h, "curl_slist_append", c->slistAppend, soname, why) &&
                     resolve(h, "curl_slist_free_all", c->slistFreeAll, soname, why);
    // A partly filled table is discarded here, so callers that get a table need not check its
    // pointers one by one.
    if (!all) return nullptr;
    return c;
}

const CurlLibrary* CurlLibrary::shared() {
    std::lock_guard lock(gSharedMutex);
    if (!gOpened) {
        gOpened = true;
        std::string why;
        gShared = open(gSoname, why);
        if (!gShared) {
            gSharedError = "the HTTP library could not be loaded (" + why + ")";
            Log::warning("net", gSharedError + "; every request fails");
        }
    }
    return gShared.get();
}

const std::string& CurlLibrary::sharedError() {
    std::lock_guard lock(gSharedMutex);
    // The reference outlives the lock. That holds because the string is written only during the
    // one load attempt, so call shared() first and read this after it.
    return gSharedError;
}

void CurlLibrary::setSonameForTests(std::string soname) {
    std::lock_guard lock(gSharedMutex);
    // Once loading has been tried the new name is ignored, since the library is never reopened.
    if (!gOpened) gSoname = std::move(soname);
}

} // namespace eng
