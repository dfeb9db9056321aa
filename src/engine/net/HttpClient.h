// Private to the net module: the background thread that carries out every request,
// and the state a request shares with it. The thread writes a request's results, then
// sets `done` (release); the main thread reads them only after seeing `done` (acquire).
#pragma once

#include "engine/net/Http.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class CurlLibrary;

struct HttpRequest::State {
    std::string url;
    HttpOptions options;
    bool post = false;
    std::string requestBody;
    HttpHeaders headers;
    std::atomic<bool> done{false};
    std::atomic<bool> abandoned{false};
    // Written by the thread before `done`, read after it.
    std::string body;
    std::string error;
    long status = 0;
    bool networkError = false;
    bool tooBig = false;
};

class HttpClient {
public:
    static HttpClient& instance();
    // Null once the client has shut down at exit (handles may outlive it).
    static HttpClient* existing();
    ~HttpClient();

    void submit(std::shared_ptr<HttpRequest::State> request);
    // A handle went away: wake the thread so it drops the transfer.
    void abandon();
    // Requests taken but not yet ended (tests check abandoned ones are dropped).
    size_t inFlight() const { return mInFlight.load(); }

private:
    HttpClient();
    void run();

    const CurlLibrary* mCurl; // null: the library is missing and every request fails at once
    void* mMulti = nullptr;
    std::thread mThread;
    std::mutex mMutex;
    std::vector<std::shared_ptr<HttpRequest::State>> mQueue;
    std::atomic<bool> mStop{false};
    std::atomic<size_t> mInFlight{0};
};

} // namespace eng
