#include "engine/net/HttpClient.h"

#include "engine/core/Log.h"

#include <curl/curl.h>

#include <algorithm>
#include <unordered_map>

namespace eng {
namespace {

std::atomic<HttpClient*> gClient{nullptr};

CURLM* multi(void* p) { return static_cast<CURLM*>(p); }

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* s = static_cast<HttpRequest::State*>(user);
    const size_t n = size * count;
    if (s->abandoned.load(std::memory_order_relaxed)) return 0;
    if (s->body.size() + n > s->options.maxBodyBytes) {
        s->tooBig = true;
        return 0; // curl ends the transfer with a write error
    }
    s->body.append(data, n);
    return n;
}

struct Transfer {
    std::shared_ptr<HttpRequest::State> state;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr; // freed with the transfer
};

CURL* makeEasy(Transfer& t) {
    HttpRequest::State& s = *t.state;
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
    if (s.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.requestBody.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.requestBody.size()));
        for (const auto& [name, value] : s.headers)
            t.headers = curl_slist_append(t.headers, (name + ": " + value).c_str());
        // curl would otherwise wait a second for a "100 Continue" on larger bodies.
        t.headers = curl_slist_append(t.headers, "Expect:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers);
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, s.options.maxRedirects > 0 && !s.post ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(s.options.maxRedirects));
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Padride");
    // A proxy from the environment must never see loopback traffic.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.options.maxBodyBytes));
    if (s.options.timeoutSeconds > 0) {
        const long ms = static_cast<long>(s.options.timeoutSeconds * 1000.0 + 0.5);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, ms)); // 0 would mean none
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorText);
    return e;
}

void finish(CURL* e, Transfer& t, CURLcode code) {
    HttpRequest::State& s = *t.state;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    s.status = status;
    if (s.tooBig || code == CURLE_FILESIZE_EXCEEDED) {
        s.networkError = true;
        s.error = "reply body larger than " + std::to_string(s.options.maxBodyBytes) + " bytes";
        s.body.clear();
    } else if (code != CURLE_OK) {
        s.networkError = true;
        s.error = curl_easy_strerror(code);
        if (t.errorText[0]) s.error += std::string(": ") + t.errorText;
    } else if (status >= 400) {
        s.error = "HTTP " + std::to_string(status);
    }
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

HttpClient::HttpClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    mMulti = curl_multi_init();
    mThread = std::thread([this] { run(); });
    gClient = this;
}

HttpClient::~HttpClient() {
    gClient = nullptr;
    mStop = true;
    curl_multi_wakeup(multi(mMulti));
    mThread.join();
    curl_multi_cleanup(multi(mMulti));
    curl_global_cleanup();
}

void HttpClient::submit(std::shared_ptr<HttpRequest::State> request) {
    {
        std::lock_guard lock(mMutex);
        mQueue.push_back(std::move(request));
    }
    curl_multi_wakeup(multi(mMulti));
}

void HttpClient::abandon() { curl_multi_wakeup(multi(mMulti)); }

void HttpClient::run() {
    std::unordered_map<CURL*, Transfer> transfers;
    auto drop = [&](CURL* e) {
        curl_multi_remove_handle(multi(mMulti), e);
        curl_easy_cleanup(e);
        if (auto it = transfers.find(e); it != transfers.end()) curl_slist_free_all(it->second.headers);
        transfers.erase(e);
        --mInFlight;
    };
    while (!mStop) {
        std::vector<std::shared_ptr<HttpRequest::State>> fresh;
        {
            std::lock_guard lock(mMutex);
            fresh.swap(mQueue);
        }
        for (auto& s : fresh) {
            Transfer t{s};
            CURL* e = makeEasy(t);
            if (!e) {
                failAtOnce(*s, "could not create a transfer");
                continue;
            }
            auto [it, ok] = transfers.emplace(e, std::move(t));
            // The error buffer must live where the map keeps the transfer.
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, it->second.errorText);
            curl_multi_add_handle(multi(mMulti), e);
            ++mInFlight;
        }
        std::vector<CURL*> gone;
        for (auto& [e, t] : transfers)
            if (t.state->abandoned) gone.push_back(e);
        for (CURL* e : gone) drop(e);

        int running = 0;
        curl_multi_perform(multi(mMulti), &running);
        int left = 0;
        while (CURLMsg* m = curl_multi_info_read(multi(mMulti), &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            CURL* e = m->easy_handle;
            auto it = transfers.find(e);
            if (it == transfers.end()) continue;
            finish(e, it->second, m->data.result);
            drop(e);
        }
        curl_multi_poll(multi(mMulti), nullptr, 0, 1000, nullptr);
    }
    for (auto& [e, t] : transfers) {
        curl_multi_remove_handle(multi(mMulti), e);
        curl_easy_cleanup(e);
        curl_slist_free_all(t.headers);
    }
    mInFlight = 0;
}

} // namespace eng
