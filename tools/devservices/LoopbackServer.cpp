/*
 * Answers GET and POST requests on a background httplib thread from a table of handlers. Both
 * methods enter through one catch-all handler into serve(), which records the request, picks its
 * handler, runs it and may park the reply until release(). One mutex guards the routes, the
 * fallback, the recorded requests and the hold state, since server threads share them with the
 * callers of the public methods.
 */
#include "LoopbackServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct LoopbackServer::Impl {
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> listenEnded{false};
    mutable std::mutex mutex;
    std::condition_variable released;
    long generation = 0;
    bool stopping = false;
    std::map<std::string, Handler> routes; // "METHOD target"
    Handler fallback;
    std::vector<Request> seen;

    void serve(const httplib::Request& in, httplib::Response& out) {
        Request r;
        r.method = in.method;
        r.target = in.target;
        r.path = in.path;
        r.body = in.body;
        for (const auto& [name, value] : in.headers) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // A header sent twice keeps only the value visited last.
            r.headers[lower] = value;
        }
        Handler handler;
        long heldAt = 0;
        {
            std::lock_guard lock(mutex);
            seen.push_back(r);
            auto it = routes.find(r.method + " " + r.target);
            // A request for "/csv?x=1" tries "GET /csv?x=1" first, then "GET /csv".
            if (it == routes.end()) it = routes.find(r.method + " " + r.path);
            // Copied so that it can run without the mutex: a slow handler blocks nobody, and
            // route() may replace the entry meanwhile.
            handler = it != routes.end() ? it->second : fallback;
            // Read under the same lock that records the request. Once waitFor() has seen the
            // request, a release() counts for it even if its handler is still running: held at 3,
            // it goes as soon as generation is 4.
            heldAt = generation;
        }
        Reply reply = handler ? handler(r) : Reply(404, "no such page");
        if (reply.hold) {
            std::unique_lock lock(mutex);
            released.wait(lock, [&] { return stopping || generation != heldAt; });
            if (stopping) return;
        }
        out.set_content(reply.body, reply.contentType.c_str());
        if (!reply.location.empty()) out.set_header("Location", reply.location);
        out.status = reply.status;
    }
};

LoopbackServer::LoopbackServer(int port) : mImpl(std::make_unique<Impl>()) {
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { mImpl->serve(in, out); };
    mImpl->server.Get(".*", handler);
    mImpl->server.Post(".*", handler);
    // One request per connection, so an idle client does not keep a worker busy.
    mImpl->server.set_keep_alive_max_count(1);
    if (port == 0) mPort = mImpl->server.bind_to_any_port("127.0.0.1");
    else mPort = mImpl->server.bind_to_port("127.0.0.1", port) ? port : -1;
    // Bound already: requests wait in the backlog until the loop runs.
    if (mPort <= 0) return;
    mImpl->thread = std::thread([this] {
        mImpl->server.listen_after_bind();
        mImpl->listenEnded = true;
    });
    // stop() does nothing until the loop runs, and the loop would then never end: a server
    // destroyed at once must not hang.
    while (!mImpl->server.is_running() && !mImpl->listenEnded) std::this_thread::yield();
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mImpl->mutex);
        // Set under the mutex, or a reply that has just tested the condition but not yet gone to
        // sleep would miss the wake-up.
        mImpl->stopping = true;
    }
    // Must come before the join: the listen loop waits for its workers, and a held reply would
    // keep one forever.
    mImpl->released.notify_all();
    mImpl->server.stop();
    // There is no thread to join when binding failed.
    if (mImpl->thread.joinable()) mImpl->thread.join();
}

std::string LoopbackServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(mPort) + target;
}

void LoopbackServer::route(const std::string& method, const std::string& target, Handler handler) {
    std::lock_guard lock(mImpl->mutex);
    mImpl->routes[method + " " + target] = std::move(handler);
}

void LoopbackServer::fallback(Handler handler) {
    std::lock_guard lock(mImpl->mutex);
    mImpl->fallback = std::move(handler);
}

void LoopbackServer::release() {
    {
        std::lock_guard lock(mImpl->mutex);
        ++mImpl->generation;
    }
    mImpl->released.notify_all();
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->seen;
}

// Compares the whole target, query included, and ignores the method.
size_t LoopbackServer::count(const std::string& target) const {
    std::lock_guard lock(mImpl->mutex);
    return static_cast<size_t>(std::count_if(mImpl->seen.begin(), mImpl->seen.end(),
                                             [&](const Request& r) { return r.target == target; }));
}

bool LoopbackServer::waitFor(const std::string& target, size_t n, double seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Counts before looking at the clock, so requests that have already arrived succeed even with
    // zero seconds.
    while (count(target) < n) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
