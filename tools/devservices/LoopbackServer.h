// LoopbackServer: a small HTTP server on 127.0.0.1 (a port the system picks, or the
// one asked for) with a reply per method and target, for the tests and the developer
// services. Replies can be held back until release(), to play a service that hangs.
// cpp-httplib stays inside LoopbackServer.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LoopbackServer {
public:
    struct Request {
        std::string method;
        std::string target; // path and query, as sent
        std::string path;
        std::string body;
        std::map<std::string, std::string> headers; // names in lower case
    };
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "text/plain";
        bool hold = false;    // answer only once released (or never, if the server stops first)
        std::string location; // a redirect's target

        Reply() = default;
        Reply(int s, std::string b, std::string type = "text/plain")
            : status(s), body(std::move(b)), contentType(std::move(type)) {}
        static Reply Held(int s, std::string b) {
            Reply r(s, std::move(b));
            r.hold = true;
            return r;
        }
        static Reply Redirect(std::string to) {
            Reply r(302, "");
            r.location = std::move(to);
            return r;
        }
    };
    using Handler = std::function<Reply(const Request&)>;

    // port 0: any free port. Check ok() when asking for a fixed one.
    explicit LoopbackServer(int port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return mPort > 0; }
    int port() const { return mPort; }
    std::string url(const std::string& target = "/") const;

    // Exact target ("/csv?fields=countryCode"), else the path alone, else the fallback.
    void route(const std::string& method, const std::string& target, Handler handler);
    void fallback(Handler handler);
    // Lets every held reply go; later held replies wait for the next release().
    void release();
    // Requests seen so far, in order.
    std::vector<Request> requests() const;
    size_t count(const std::string& target) const;
    // Blocks until `target` has been asked `n` times (false after `seconds`): a release()
    // before a request arrives would leave that request held for the next one.
    bool waitFor(const std::string& target, size_t n, double seconds = 30) const;

    struct Impl;

private:
    std::unique_ptr<Impl> mImpl;
    int mPort = 0;
};
