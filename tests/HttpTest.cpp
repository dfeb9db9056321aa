#include "engine/net/Http.h"
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

using namespace eng;

namespace {

// A loopback HTTP server with a fixed reply per path, on a port the system picks.
class TinyServer {
public:
    TinyServer() {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(mListen, 16);
        socklen_t len = sizeof a;
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
        mPort = ntohs(a.sin_port);
        mAccept = std::thread([this] { acceptLoop(); });
    }
    ~TinyServer() {
        release();
        ::shutdown(mListen, SHUT_RDWR);
        ::close(mListen);
        mAccept.join();
        for (auto& t : mHandlers) t.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }
    // Lets the slow replies go.
    void release() {
        std::lock_guard lock(mMutex);
        mReleased = true;
        mReleasedCv.notify_all();
    }

private:
    void acceptLoop() {
        for (;;) {
            int c = ::accept(mListen, nullptr, nullptr);
            if (c < 0) return;
            mHandlers.emplace_back([this, c] { serve(c); });
        }
    }
    static std::string readRequest(int c) {
        std::string req;
        char buf[1024];
        while (req.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            req.append(buf, static_cast<size_t>(n));
        }
        return req;
    }
    static void send(int c, const std::string& s) { ::send(c, s.data(), s.size(), MSG_NOSIGNAL); }
    static std::string reply(const std::string& status, const std::string& body) {
        return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }
    void serve(int c) {
        std::string req = readRequest(c);
        std::string path = req.substr(4, req.find(' ', 4) - 4); // "GET <path> HTTP/1.1"
        if (path == "/ok") send(c, reply("200 OK", "hello"));
        else if (path == "/csv?fields=countryCode") send(c, reply("200 OK", "DE\n"));
        else if (path == "/missing") send(c, reply("404 Not Found", "no such page"));
        else if (path == "/garbage") send(c, "\x01\x02 this is not http\r\n\r\n");
        else if (path == "/big") send(c, reply("200 OK", std::string(3000, 'x')));
        else if (path == "/big-unsized")
            send(c, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(3000, 'y'));
        else if (path == "/redirect") send(c, "HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n");
        else if (path == "/slow") {
            std::unique_lock lock(mMutex);
            mReleasedCv.wait(lock, [this] { return mReleased; });
            lock.unlock();
            send(c, reply("200 OK", "finally"));
        }
        // "/close" and anything else: hang up without a word.
        ::close(c);
    }

    int mListen = -1;
    int mPort = 0;
    std::thread mAccept;
    std::vector<std::thread> mHandlers; // touched by the accept thread only until join
    std::mutex mMutex;
    std::condition_variable mReleasedCv;
    bool mReleased = false;
};

// A port with nothing listening: bound once, then closed.
int refusedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Polls like the frame does; the bound only keeps a broken build from hanging.
bool waitDone(const HttpRequest& r) {
    for (int i = 0; i < 1000 && !r.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r.done();
}

TEST(Http, RepliesEndAsSuccessOrTheRightKindOfFailure) {
    TinyServer server;
    struct Case {
        std::string name;
        std::string url;
        HttpOptions options;
        bool ok;
        bool network;
        long status;
        std::string body;
        std::string errorHas;
    };
    HttpOptions small;
    small.maxBodyBytes = 1000;
    const std::vector<Case> cases = {
        {"200 with a body", server.url("/ok"), {}, true, false, 200, "hello", ""},
        {"country look-up", server.url("/csv?fields=countryCode"), {}, true, false, 200, "DE\n", ""},
        {"redirect is followed", server.url("/redirect"), {}, true, false, 200, "hello", ""},
        {"404 keeps its body", server.url("/missing"), {}, false, false, 404, "no such page", "404"},
        {"garbage reply", server.url("/garbage"), {}, false, true, 0, "", ""},
        {"closed without a reply", server.url("/close"), {}, false, true, 0, "", ""},
        {"refused port", "http://127.0.0.1:" + std::to_string(refusedPort()) + "/", {}, false, true, 0, "", ""},
        {"body over the cap (sized)", server.url("/big"), small, false, true, 200, "", "larger than 1000"},
        {"body over the cap (streamed)", server.url("/big-unsized"), small, false, true, 200, "", "larger than 1000"},
        {"not a web address", "ftp://127.0.0.1/file", {}, false, true, 0, "", ""},
        {"empty address", "", {}, false, true, 0, "", "empty"},
    };
    // All in flight together, as the game's probes are.
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const Case& c : cases) requests.push_back(HttpRequest::get(c.url, c.options));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const HttpRequest& r = *requests[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitDone(r));
        EXPECT_EQ(r.succeeded(), c.ok) << r.error();
        EXPECT_EQ(r.failed(), !c.ok);
        EXPECT_EQ(r.networkError(), c.network);
        EXPECT_EQ(r.httpError(), !c.ok && !c.network);
        EXPECT_EQ(r.status(), c.status);
        EXPECT_EQ(r.text(), c.body);
        if (!c.ok) {
            EXPECT_FALSE(r.error().empty());
        }
        if (!c.errorHas.empty()) {
            EXPECT_NE(r.error().find(c.errorHas), std::string::npos) << r.error();
        }
    }
}

TEST(Http, ASlowReplyIsNotDoneUntilItArrives) {
    TinyServer server;
    auto slow = HttpRequest::get(server.url("/slow"));
    auto quick = HttpRequest::get(server.url("/ok"));
    ASSERT_TRUE(waitDone(*quick)) << "a slow request holds up no other";
    EXPECT_FALSE(slow->done());
    EXPECT_FALSE(slow->failed());
    EXPECT_EQ(slow->text(), "");
    EXPECT_EQ(slow->status(), 0);
    server.release();
    ASSERT_TRUE(waitDone(*slow));
    EXPECT_TRUE(slow->succeeded());
    EXPECT_EQ(slow->text(), "finally");
}

TEST(Http, ATimeOutOnlyWhenAsked) {
    TinyServer server;
    HttpOptions options;
    options.timeoutSeconds = 0.1;
    auto r = HttpRequest::get(server.url("/slow"), options);
    ASSERT_TRUE(waitDone(*r));
    EXPECT_TRUE(r->networkError());
    EXPECT_NE(r->error().find("imeout"), std::string::npos) << r->error();
}

TEST(Http, DroppingTheHandleAbandonsTheTransfer) {
    TinyServer server;
    auto quick = HttpRequest::get(server.url("/ok"));
    ASSERT_TRUE(waitDone(*quick));
    ASSERT_EQ(HttpClient::instance().inFlight(), 0u);
    auto slow = HttpRequest::get(server.url("/slow"));
    for (int i = 0; i < 1000 && HttpClient::instance().inFlight() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(HttpClient::instance().inFlight(), 1u);
    slow.reset();
    for (int i = 0; i < 1000 && HttpClient::instance().inFlight() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(HttpClient::instance().inFlight(), 0u);
}

} // namespace
