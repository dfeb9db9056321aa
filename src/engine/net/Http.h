// Net module: asynchronous HTTP requests for the game's connectivity probes, look-ups
// and the analytics sender: a GET, or a POST with headers and a body. A request starts at once and runs on the module's one background thread
// (curl's multi interface), so the frame never waits on the network, not even for
// name resolution; the game polls it once per frame, or a routine waits on done().
//
// Contract: a request ends exactly once, either succeeded (a 2xx/3xx reply; the body
// as text) or failed (a network error, or an HTTP status of 400 and above, with a
// text saying which). No time-out unless asked; bodies above a cap (1 MiB unless
// asked) fail rather than grow. Dropping the last handle abandons the transfer.
// Handles are polled from one thread (the main thread, or a sender's own thread); the
// results never change once done(). A POST is sent once: it is never retried and its
// redirects are not followed (a 3xx reply ends it as a success with that status).
// Header names and values holding a line break fail at once, unsent.
// Engine style: namespace eng, camelCase methods, m-prefixed members.
// Depends on engine_core (log); curl stays inside the client, which opens it at the
// first request.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpOptions {
    double timeoutSeconds = 0;          // whole transfer; 0 waits as long as it takes
    size_t maxBodyBytes = size_t(1) << 20;
    int maxRedirects = 8;
};

class HttpRequest {
public:
    // Sends a GET of `url` (http or https) at once; never blocks.
    static std::shared_ptr<HttpRequest> get(const std::string& url, const HttpOptions& options = {});
    // Sends a POST of `body` with `headers` (e.g. {"Content-Type", "application/json"}).
    static std::shared_ptr<HttpRequest> post(const std::string& url, std::string body, HttpHeaders headers = {},
                                             const HttpOptions& options = {});
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    const std::string& url() const;
    // True once the request has ended, well or badly.
    bool done() const;
    bool succeeded() const { return done() && error().empty(); }
    bool failed() const { return done() && !error().empty(); }
    // Failed before an HTTP reply was complete (refused, reset, garbage, too big, time-out).
    bool networkError() const;
    // Failed with a reply whose status is 400 or more.
    bool httpError() const { return failed() && !networkError(); }
    // The reply's status, 0 without a reply.
    long status() const;
    // Empty until done and on success; says why otherwise.
    const std::string& error() const;
    // The reply body (also of an HTTP error); empty until done.
    const std::string& text() const;

    struct State; // shared with the background thread

private:
    static std::shared_ptr<HttpRequest> send(std::shared_ptr<State> state);
    explicit HttpRequest(std::shared_ptr<State> state) : mState(std::move(state)) {}
    std::shared_ptr<State> mState;
};

} // namespace eng
