/*
 * Carries out requests on one background thread with curl's multi interface. submit queues a state
 * under the mutex and wakes the thread; run turns each queued state into an easy handle, drops
 * abandoned transfers, lets curl work, and passes completed ones to finish. While the thread runs,
 * others touch the multi handle only to wake it. Results travel back through the state, with
 * `done` set last.
 */
#include "engine/net/HttpClient.h"

#include "engine/core/Log.h"
#include "engine/net/CurlLibrary.h"

#include <algorithm>
#include <unordered_map>

namespace eng {
namespace {

// Atomic because handles may be destroyed on a different thread from the one that creates or
// destroys the client.
std::atomic<HttpClient*> gClient{nullptr};

CURLM* multi(void* p) { return static_cast<CURLM*>(p); }

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpRequest::State*>(user);
    const size_t n = size * count;
    if (s->abandoned.load(std::memory_order_relaxed)) return 0;
    // Counts the bytes actually delivered, which covers replies that announce no length. A body of
    // exactly the cap passes; one byte more fails.
    if (s->body.size() + n > s->options.maxBodyBytes) {
        s->tooBig = true;
        return 0; // curl ends the transfer with a write error
    }
    s->body.append(data, n);
    return n;
}

// Holding the state here keeps the request body and the write target alive for as long as curl has
// pointers to them, even after the caller drops its handle.
struct Transfer {
    std::shared_ptr<HttpRequest::State> state;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr; // freed with the transfer
};

CURL* makeEasy(const CurlLibrary& c, Transfer& t) {
    HttpRequest::State& s = *t.state;
    CURL* e = c.easyInit();
    if (!e) return nullptr;
    c.easySetopt(e, CURLOPT_URL, s.url.c_str());
    if (s.post) {
        c.easySetopt(e, CURLOPT_POST, 1L);
        // curl does not copy this buffer, so requestBody must stay unchanged until the handle is
        // cleaned up. The explicit size below lets the body contain zero bytes.
        c.easySetopt(e, CURLOPT_POSTFIELDS, s.requestBody.data());
        c.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.requestBody.size()));
        for (const auto& [name, value] : s.headers)
            t.headers = c.slistAppend(t.headers, (name + ": " + value).c_str());
        // curl would otherwise wait a second for a "100 Continue" on larger bodies.
        t.headers = c.slistAppend(t.headers, "Expect:");
        c.easySetopt(e, CURLOPT_HTTPHEADER, t.headers);
    } else {
        c.easySetopt(e, CURLOPT_HTTPGET, 1L);
    }
    // Stops curl from using signals for time-outs, which would be process-wide in a threaded
    // program.
    c.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
    c.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easySetopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With following off, a 3xx reply ends the transfer normally, and finish records its status
    // without an error.
    c.easySetopt(e, CURLOPT_FOLLOWLOCATION, s.options.maxRedirects > 0 && !s.post ? 1L : 0L);
    c.easySetopt(e, CURLOPT_MAXREDIRS, static_cast<long>(s.options.maxRedirects));
    c.easySetopt(e, CURLOPT_ACCEPT_ENCODING, "");
    c.easySetopt(e, CURLOPT_USERAGENT, "Padride");
    // A proxy from the environment must never see loopback traffic.
    c.easySetopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    c.easySetopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.options.maxBodyBytes));
    if (s.options.timeoutSeconds > 0) {
        // Rounds to the nearest millisecond: 1.5 s gives 1500, while 0.0001 s gives 0 and is
        // raised to 1 below.
        const long ms = static_cast<long>(s.options.timeoutSeconds * 1000.0 + 0.5);
        c.easySetopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, ms)); // 0 would mean none
    }
    c.easySetopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    c.easySetopt(e, CURLOPT_WRITEDATA, &s);
    c.easySetopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    return e;
}

void finish(const CurlLibrary& c, CURL* e, Transfer& t, CURLcode code) {
    HttpRequest::State& s = *t.state;
    long status = 0;
    c.easyGetinfo(e, CURLINFO_RESPONSE_CODE, &status);
    s.status = status;
    // Tested before the general failure, because a body stopped by onBody arrives as a write error
    // whose text would not mention the cap.
    if (s.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        s.networkError = true;
        s.error = "reply body larger than " + std::to_string(s.options.maxBodyBytes) + " bytes";
        s.body.clear();
    } else if (code != CURLE_OK) {
        s.networkError = true;
        s.error = c.easyStrerror(code);
        if (t.errorText[0]) s.error += std::string(": ") + t.errorText;
    } else if (status >= 400) {
        // networkError stays false and the body is kept, which is how callers tell an HTTP error
        // from a transport failure.
        s.error = "HTTP " + std::to_string(status);
    }
    // Must stay the last write: once a reader sees `done`, it reads the other fields without a
    // lock.
    s.done.store(true, std::memory_order_release);
}

void failAtOnce(HttpRequest::State& s, const std::string& why) {
    s.networkError = true;
    s.error = why;
    s.done.store(true, std::memory_order_release);
}

} // namespace

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient* HttpClient::existing() { return gClient.load(); }

HttpClient::HttpClient() : mCurl(CurlLibrary::shared()) {
    if (mCurl) {
        // Global set-up and the multi handle come before the thread starts, since run() uses both
        // from its first pass.
        mCurl->globalInit(CURL_GLOBAL_DEFAULT);
        mMulti = mCurl->multiInit();
        mThread = std::thread([this] { run(); });
    }
    gClient = this;
}

HttpClient::~HttpClient() {
    gClient = nullptr;
    if (!mCurl) return;
    // Set before the wake-up, or the loop could go back into its poll for up to a second. The join
    // must precede multiCleanup because run() still removes its handles on the way out.
    mStop = true;
    mCurl->multiWakeup(multi(mMulti));
    mThread.join();
    mCurl->multiCleanup(multi(mMulti));
    mCurl->globalCleanup();
}

void HttpClient::submit(std::shared_ptr<HttpRequest::State> request) {
    if (!mCurl) {
        failAtOnce(*request, CurlLibrary::sharedError());
        return;
    }
    {
        std::lock_guard lock(mMutex);
        // Queued before the wake-up, so the woken pass finds the request.
        mQueue.push_back(std::move(request));
    }
    mCurl->multiWakeup(multi(mMulti));
}

void HttpClient::abandon() {
    if (mCurl) mCurl->multiWakeup(multi(mMulti));
}

void HttpClient::run() {
    const CurlLibrary& c = *mCurl;
    std::unordered_map<CURL*, Transfer> transfers;
    // Order matters: the easy handle leaves the multi handle before its clean-up, and the header
    // list and state are released only when curl no longer refers to them.
    auto drop = [&](CURL* e) {
        c.multiRemoveHandle(multi(mMulti), e);
        c.easyCleanup(e);
        if (auto it = transfers.find(e); it != transfers.end()) c.slistFreeAll(it->second.headers);
        transfers.erase(e);
        --mInFlight;
    };
    while (!mStop) {
        std::vector<std::shared_ptr<HttpRequest::State>> fresh;
        {
            std::lock_guard lock(mMutex);
            // Swapping keeps the lock short; transfers are built after it is released, so submit
            // is not held up by curl.
            fresh.swap(mQueue);
        }
        for (auto& s : fresh) {
            Transfer t{s};
            CURL* e = makeEasy(c, t);
            if (!e) {
                failAtOnce(*s, "could not create a transfer");
                continue;
            }
            auto [it, ok] = transfers.emplace(e, std::move(t));
            // The error buffer must live where the map keeps the transfer.
            c.easySetopt(e, CURLOPT_ERRORBUFFER, it->second.errorText);
            c.multiAddHandle(multi(mMulti), e);
            ++mInFlight;
        }
        // Collected first because drop erases from the map being walked.
        std::vector<CURL*> gone;
        for (auto& [e, t] : transfers)
            if (t.state->abandoned) gone.push_back(e);
        for (CURL* e : gone) drop(e);

        int running = 0;
        c.multiPerform(multi(mMulti), &running);
        int left = 0;
        while (CURLMsg* m = c.multiInfoRead(multi(mMulti), &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            // The message does not survive the handle's removal, so the handle and result are read
            // before drop.
            CURL* e = m->easy_handle;
            auto it = transfers.find(e);
            if (it == transfers.end()) continue;
            finish(c, e, it->second, m->data.result);
            drop(e);
        }
        // Sleeps until there is network activity, a wake-up or one second has passed. A wake-up
        // sent before the poll begins makes it return at once, so a request queued during this
        // pass is not left waiting.
        c.multiPoll(multi(mMulti), nullptr, 0, 1000, nullptr);
    }
    // Releases in the same order as drop, but without erasing, since this loop walks the map
    // itself.
    for (auto& [e, t] : transfers) {
        c.multiRemoveHandle(multi(mMulti), e);
        c.easyCleanup(e);
        c.slistFreeAll(t.headers);
    }
    mInFlight = 0;
}

} // namespace eng
