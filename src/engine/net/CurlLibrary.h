// Private to the net module: libcurl opened at the first request instead of linked, so
// a run that never uses the network never maps it, nor the TLS, Kerberos and LDAP
// libraries it pulls in (about 5 MB resident). Only the calls the client makes are
// resolved; the header gives their exact types.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

namespace eng {

class CurlLibrary {
public:
    // The build's libcurl, opened on the first call from any thread and kept for the
    // process; null after one log line when it cannot be opened.
    static const CurlLibrary* shared();
    // Why shared() is null; empty while it is not.
    static const std::string& sharedError();
    // The soname of the library the build's header came with ("libcurl.so.4").
    static const char* buildSoname();
    // Opens `soname` and resolves every call; null with `why` set when that fails.
    static std::unique_ptr<CurlLibrary> open(const std::string& soname, std::string& why);
    // Before the first request only (tests): the name shared() opens.
    static void setSonameForTests(std::string soname);

    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_global_cleanup) globalCleanup = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

private:
    CurlLibrary() = default;
};

} // namespace eng
