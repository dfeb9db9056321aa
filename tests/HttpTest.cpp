/*
 * Runs GET and POST requests against servers on the loopback interface and checks how each one
 * ends: success, an HTTP error status, or a network error. TinyServer answers with well-formed
 * replies from a route table, while BadPeer works on a raw socket so that it can break the
 * protocol. A test starts its requests, polls done() through waitDone and only then reads status,
 * text and error. The handles must stay alive meanwhile, since dropping one abandons its transfer.
 * HttpClient is shared by the whole process, so the in-flight count and the opened library carry
 * over from one test to the next.
 */
#include "engine/net/Http.h"
#include "engine/net/HttpClient.h"
#include "engine/net/CurlLibrary.h"

#include "engine/core/Log.h"

#include "LoopbackServer.h"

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

// The replies the cases below ask for, served by the shared loopback server.
class TinyServer : public LoopbackServer {
public:
    // The tests ask for an address only after construction, so their requests meet the complete
    // route table.
    TinyServer() {
        using R = Reply;
        route("GET", "/ok", [](const Request&) { return R(200, "hello"); });
        // The query string is part of the route's key, so the request has to match it in full.
        route("GET", "/csv?fields=countryCode", [](const Request&) { return R(200, "DE\n"); });
        route("GET", "/missing", [](const Request&) { return R(404, "no such page"); });
        // 3000 bytes, to overrun the cap of 1000 that the sized case sets.
        route("GET", "/big", [](const Request&) { return R(200, std::string(3000, 'x')); });
        route("GET", "/redirect", [](const Request&) { return R::Redirect("/ok"); });
        route("POST", "/redirect", [](const Request&) { return R::Redirect("/ok"); });
        // A held reply waits for release(). The time-out and abandoning tests never call it, so a
        // late reply cannot be what ends their requests.
        route("GET", "/slow", [](const Request&) { return R::Held(200, "finally"); });
        // Joins the header's value and the body, so one comparison proves that both arrived:
        // "batch" and {"a":1} come back as batch:{"a":1}. The look-up uses the lower-case name
        // although the test sends X-Padride. Status 201 also shows that success is not limited to
        // 200.
        route("POST", "/echo", [](const Request& r) {
            return R(201, r.headers.count("x-padride") ? r.headers.at("x-padride") + ":" + r.body : r.body,
                     "application/json");
        });
        route("POST", "/refuse", [](const Request&) { return R(500, "{\"error\":1}"); });
    }
};

// What no HTTP server says: bytes that are not a reply, a reply with no length
// that runs past the cap, and a hang-up without a word. One connection each.
class BadPeer {
public:
    // The socket is bound and listening before the thread starts, so a client that connects
    // straight after construction waits in the backlog instead of being refused. Connections are
    // served one after another.
    BadPeer() {
        mListen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which makes the kernel pick a free one;
        // getsockname below reads back which.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(mListen, 16);
        // getsockname reads this as the buffer's size and overwrites it, so it has to be set
        // first.
        socklen_t len = sizeof a;
        ::getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len);
        mPort = ntohs(a.sin_port);
        // The thread uses this object's members through the captured pointer, so the destructor
        // must join it before they go.
        mAccept = std::thread([this] {
            for (;;) {
                int c = ::accept(mListen, nullptr, nullptr);
                // The only way out of the loop: accept fails once the destructor has shut the
                // listening socket down.
                if (c < 0) return;
                std::string req;
                char buf[1024];
                // A request may arrive in pieces, so reading goes on to the blank line that ends
                // its headers, or until the client hangs up. Closing with unread bytes could reset
                // the connection and spoil the reply under test.
                while (req.find("\r\n\r\n") == std::string::npos) {
                    ssize_t n = ::recv(c, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    req.append(buf, static_cast<size_t>(n));
                }
                // The path is searched for in the raw request. The unsized reply gives no
                // Content-Length, so its body ends only when the connection closes, and the cap
                // has to be enforced while bytes stream in. Another path, such as /close, gets an
                // empty reply and then the hang-up. MSG_NOSIGNAL keeps a client that leaves early
                // from killing the process with SIGPIPE.
                const std::string reply = req.find("/garbage") != std::string::npos
                                              ? "\x01\x02 this is not http\r\n\r\n"
                                          : req.find("/big-unsized") != std::string::npos
                                              ? "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(3000, 'y')
                                              : "";
                ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    // The shutdown wakes the thread blocked in accept, and the join then waits for it to leave its
    // loop. Joining first would wait forever, and destroying a thread that is still joinable ends
    // the process.
    ~BadPeer() {
        ::shutdown(mListen, SHUT_RDWR);
        ::close(mListen);
        mAccept.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mPort) + path; }

private:
    int mListen = -1;
    int mPort = 0;
    std::thread mAccept;
};

// A port with nothing listening: bound once, then closed.
int refusedPort() {
    // The socket never calls listen and is closed before the number is returned, so a connection
    // to that port is refused.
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
    // 6000 sleeps of 5 ms make a bound of about 30 seconds. done() is read once more afterwards,
    // so a request that ends during the last sleep still counts.
    for (int i = 0; i < 6000 && !r.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r.done();
}

// A server may go the moment it is made, before its loop has begun, and one made after it
// still serves. A fault here hangs (the test's short timeout reports it).
TEST(LoopbackServer, GoesAtOnceWithoutHanging) {
    // Repeated because the order in which the server's start and its destruction meet varies from
    // run to run.
    for (int i = 0; i < 50; ++i) {
        LoopbackServer server;
        ASSERT_TRUE(server.ok());
    }
    TinyServer server;
    std::shared_ptr<HttpRequest> r = HttpRequest::get(server.url("/ok"));
    ASSERT_TRUE(waitDone(*r));
    EXPECT_EQ(r->text(), "hello");
}

TEST(Http, RepliesEndAsSuccessOrTheRightKindOfFailure) {
    TinyServer server;
    BadPeer peer;
    struct Case {
        std::string name;
        std::string url;
        HttpOptions options;
        bool ok;
        // True when no complete, acceptable reply was obtained. That includes a body over the cap,
        // even though its status of 200 had already arrived.
        bool network;
        long status;
        std::string body;
        // Text the error must contain; when empty, a failed request still has to give some reason.
        std::string errorHas;
    };
    HttpOptions small;
    small.maxBodyBytes = 1000;
    const std::vector<Case> cases = {
        {"200 with a body", server.url("/ok"), {}, true, false, 200, "hello", ""},
        {"country look-up", server.url("/csv?fields=countryCode"), {}, true, false, 200, "DE\n", ""},
        {"redirect is followed", server.url("/redirect"), {}, true, false, 200, "hello", ""},
        {"404 keeps its body", server.url("/missing"), {}, false, false, 404, "no such page", "404"},
        {"garbage reply", peer.url("/garbage"), {}, false, true, 0, "", ""},
        {"closed without a reply", peer.url("/close"), {}, false, true, 0, "", ""},
        {"refused port", "http://127.0.0.1:" + std::to_string(refusedPort()) + "/", {}, false, true, 0, "", ""},
        {"body over the cap (sized)", server.url("/big"), small, false, true, 200, "", "larger than 1000"},
        {"body over the cap (streamed)", peer.url("/big-unsized"), small, false, true, 200, "", "larger than 1000"},
        {"not a web address", "ftp://127.0.0.1/file", {}, false, true, 0, "", ""},
        {"empty address", "", {}, false, true, 0, "", "empty"},
    };
    // All in flight together, as the game's probes are.
    std::vector<std::shared_ptr<HttpRequest>> requests;
    // Every request starts before the first wait, and the vector keeps the handles alive. The
    // index pairs each request with its case.
    for (const Case& c : cases) requests.push_back(HttpRequest::get(c.url, c.options));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const HttpRequest& r = *requests[i];
        SCOPED_TRACE(c.name);
        // Stops the test here if the request never ends, since the results below mean nothing
        // before then.
        ASSERT_TRUE(waitDone(r));
        EXPECT_EQ(r.succeeded(), c.ok) << r.error();
        EXPECT_EQ(r.failed(), !c.ok);
        EXPECT_EQ(r.networkError(), c.network);
        // The two kinds of failure exclude each other: the 404 case is neither ok nor a network
        // error, so it must be an HTTP error, while the refused port must not be.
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
    // An unfinished request reads as neither done nor failed, with empty text and status 0, so
    // callers have to check done() before they trust the rest.
    EXPECT_FALSE(slow->done());
    EXPECT_FALSE(slow->failed());
    EXPECT_EQ(slow->text(), "");
    EXPECT_EQ(slow->status(), 0);
    // Makes sure the request has reached the server, so that release() has a held reply to let go.
    ASSERT_TRUE(server.waitFor("/slow", 1));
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
    // Leaves out the first letter to accept both "Timeout" and "timeout".
    EXPECT_NE(r->error().find("imeout"), std::string::npos) << r->error();
}

TEST(Http, DroppingTheHandleAbandonsTheTransfer) {
    TinyServer server;
    auto quick = HttpRequest::get(server.url("/ok"));
    ASSERT_TRUE(waitDone(*quick));
    // A finished request must already have left the count, which gives the steps below a baseline
    // of zero.
    ASSERT_EQ(HttpClient::instance().inFlight(), 0u);
    auto slow = HttpRequest::get(server.url("/slow"));
    // Polls for up to about 2 seconds, because the count need not have risen by the time get()
    // returns.
    for (int i = 0; i < 1000 && HttpClient::instance().inFlight() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(HttpClient::instance().inFlight(), 1u);
    // Drops the only handle while the server still holds its reply, so the count can fall to zero
    // only by the transfer being abandoned.
    slow.reset();
    for (int i = 0; i < 1000 && HttpClient::instance().inFlight() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(HttpClient::instance().inFlight(), 0u);
}

TEST(Http, APostCarriesItsHeadersAndBodyAndEndsLikeAGet) {
    TinyServer server;
    struct Case {
        std::string name;
        std::string path;
        HttpHeaders headers;
        bool ok;
        bool network;
        long status;
        std::string body;
    };
    // Unlike a GET, a POST that is redirected ends as a success with status 302 and an empty body.
    // The header with a line break ends with status 0, because nothing is sent.
    const std::vector<Case> cases = {
        {"headers and body arrive", "/echo", {{"X-Padride", "batch"}, {"Content-Type", "application/json"}}, true,
         false, 201, "batch:{\"a\":1}"},
        {"an error status keeps its body", "/refuse", {}, false, false, 500, "{\"error\":1}"},
        {"a redirect is not followed", "/redirect", {}, true, false, 302, ""},
        {"a header with a line break is refused unsent", "/echo", {{"X-Padride", "a\r\nX-Evil: 1"}}, false, true, 0,
         ""},
    };
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const Case& c : cases) requests.push_back(HttpRequest::post(server.url(c.path), "{\"a\":1}", c.headers));
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitDone(*requests[i]));
        EXPECT_EQ(requests[i]->succeeded(), c.ok) << requests[i]->error();
        EXPECT_EQ(requests[i]->networkError(), c.network);
        EXPECT_EQ(requests[i]->status(), c.status);
        EXPECT_EQ(requests[i]->text(), c.body);
    }
    EXPECT_EQ(server.count("/ok"), 0u) << "the POST's redirect was not followed";
    // If the line break had gone out as written, the server would have read X-Evil as a header of
    // its own.
    for (const auto& r : server.requests()) EXPECT_EQ(r.headers.count("x-evil"), 0u);
}

// The library is opened at the first request; a missing one, or one without the calls,
// is named in the reason.
TEST(Http, TheLibraryOpensOnlyWhenItHasEveryCall) {
    std::string why;
    EXPECT_TRUE(CurlLibrary::open(CurlLibrary::buildSoname(), why)) << why;
    struct Case {
        const char* soname;
        const char* whyHas;
    };
    // The first name cannot be opened at all. The second is the C maths library, which opens but
    // lacks the curl calls, so the reason must name the missing call.
    for (const Case& c : {Case{"libpadride-no-such-library.so.0", "libpadride-no-such-library.so.0"},
                          Case{"libm.so.6", "has no curl_global_init"}}) {
        SCOPED_TRACE(c.soname);
        // Cleared so that the reason from the previous case cannot satisfy this one.
        why.clear();
        EXPECT_FALSE(CurlLibrary::open(c.soname, why));
        EXPECT_NE(why.find(c.whyHas), std::string::npos) << why;
    }
}

TEST(Http, WithoutTheLibraryEveryRequestFailsAtOnceAsANetworkError) {
    // The library is opened once per process, so the name set below has an effect only while no
    // client exists yet.
    if (HttpClient::existing()) GTEST_SKIP() << "this process's client has already opened its library";
    CurlLibrary::setSonameForTests("libpadride-no-such-library.so.0");
    // Capturing has to begin before the first request, which is when the load failure is logged.
    LogCapture log;
    const std::string url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    auto get = HttpRequest::get(url);
    auto post = HttpRequest::post(url, "{}");
    for (const auto& r : {get, post}) {
        // There is no waitDone here on purpose: the requests must already be finished when get()
        // and post() return.
        ASSERT_TRUE(r->done()) << "no thread waits for a library that is not there";
        EXPECT_TRUE(r->networkError());
        // The refused port would give a network error too, so the library's name in the reason is
        // what proves why the request failed.
        EXPECT_NE(r->error().find("libpadride-no-such-library.so.0"), std::string::npos) << r->error();
    }
    EXPECT_EQ(log.count("HTTP library could not be loaded"), 1u) << "said once, not per request";
}

} // namespace
