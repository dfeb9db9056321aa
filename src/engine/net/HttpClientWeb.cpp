// The web build's HTTP client: the browser carries every request (emscripten_fetch,
// no threads); its callbacks run on the main thread between frames, which is where
// handles are polled, so the frame never waits on the network either.
//
// What the browser decides differs from curl: it follows redirects itself (its own
// limit, not maxRedirects; a POST's too, which curl leaves unfollowed), it leaves out
// headers a page may not set, and a started transfer cannot be stopped safely, so an
// abandoned request is dropped when it ends and a body over the cap fails the request
// at once while the browser finishes the transfer in the background.
#include "engine/net/HttpClient.h"

#include "engine/core/Log.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace eng {
namespace {

HttpClient* gClient = nullptr;

// The page's browser has it; node, which runs the tests, does not.
EM_JS(int, canRequest, (), { return typeof XMLHttpRequest !== "undefined" ? 1 : 0; });

struct Transfer {
    std::shared_ptr<HttpRequest::State> state;
    HttpClient* client = nullptr;
    std::atomic<size_t>* inFlight = nullptr; // the client's count
    double started = 0; // ms
    bool ended = false; // the state holds its result (or nobody wants one)
};

void end(Transfer& t, const std::string& error, bool networkError) {
    if (t.ended) return;
    t.ended = true;
    HttpRequest::State& s = *t.state;
    if (s.abandoned) return;
    s.error = error;
    s.networkError = networkError;
    if (networkError) s.body.clear();
    s.done.store(true, std::memory_order_release);
}

bool overCap(const Transfer& t, unsigned long long bytes) { return bytes > t.state->options.maxBodyBytes; }

std::string capText(const Transfer& t) {
    return "reply body larger than " + std::to_string(t.state->options.maxBodyBytes) + " bytes";
}

void close(emscripten_fetch_t* fetch);

void onSuccess(emscripten_fetch_t* fetch) {
    auto& t = *static_cast<Transfer*>(fetch->userData);
    if (!t.ended) {
        HttpRequest::State& s = *t.state;
        s.status = fetch->status;
        if (overCap(t, fetch->numBytes)) {
            end(t, capText(t), true);
        } else {
            s.body.assign(fetch->data ? fetch->data : "", static_cast<size_t>(fetch->numBytes));
            end(t, "", false);
        }
    }
    close(fetch);
}

void onError(emscripten_fetch_t* fetch) {
    auto& t = *static_cast<Transfer*>(fetch->userData);
    if (!t.ended) {
        HttpRequest::State& s = *t.state;
        const unsigned status = fetch->status;
        if (status >= 300 && status < 400) { // a reply the browser did not follow (304): no failure
            s.status = status;
            s.body.assign(fetch->data ? fetch->data : "", static_cast<size_t>(fetch->numBytes));
            end(t, "", false);
        } else if (status >= 400 && status < 1000) {
            s.status = status;
            if (overCap(t, fetch->numBytes)) {
                end(t, capText(t), true);
            } else {
                s.body.assign(fetch->data ? fetch->data : "", static_cast<size_t>(fetch->numBytes));
                end(t, "HTTP " + std::to_string(status), false);
            }
        } else {
            const double timeout = s.options.timeoutSeconds;
            const bool late = timeout > 0 && emscripten_get_now() - t.started >= timeout * 1000.0 - 1.0;
            std::string why = late ? "timed out after " + std::to_string(timeout) + " s" : "network error";
            if (!late && fetch->statusText[0]) why += std::string(": ") + fetch->statusText;
            end(t, why, true);
        }
    }
    close(fetch);
}

void onProgress(emscripten_fetch_t* fetch) {
    auto& t = *static_cast<Transfer*>(fetch->userData);
    if (overCap(t, fetch->totalBytes) || overCap(t, fetch->dataOffset + fetch->numBytes)) end(t, capText(t), true);
}

// Only once the browser is done with it: closing a fetch in flight would leave the
// browser's callbacks pointing at freed memory.
void close(emscripten_fetch_t* fetch) {
    auto* t = static_cast<Transfer*>(fetch->userData);
    emscripten_fetch_close(fetch);
    if (gClient && gClient == t->client) --*t->inFlight;
    delete t;
}

} // namespace

HttpClient& HttpClient::instance() {
    static HttpClient client;
    return client;
}

HttpClient* HttpClient::existing() { return gClient; }

HttpClient::HttpClient() { gClient = this; }

HttpClient::~HttpClient() { gClient = nullptr; }

void HttpClient::submit(std::shared_ptr<HttpRequest::State> request) {
    if (!canRequest()) {
        request->networkError = true;
        request->error = "no HTTP here (no XMLHttpRequest)";
        request->done.store(true, std::memory_order_release);
        return;
    }
    auto* t = new Transfer{std::move(request), this, &mInFlight, emscripten_get_now(), false};
    HttpRequest::State& s = *t->state;
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, s.post ? "POST" : "GET");
    // Name, value, ..., null: emscripten_fetch copies them, and the body as it sends.
    std::vector<const char*> headers;
    if (s.post) {
        for (const auto& [name, value] : s.headers) {
            headers.push_back(name.c_str());
            headers.push_back(value.c_str());
        }
        headers.push_back(nullptr);
        attr.requestHeaders = headers.data();
        attr.requestData = s.requestBody.data();
        attr.requestDataSize = s.requestBody.size();
    }
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.onsuccess = &onSuccess;
    attr.onerror = &onError;
    attr.onprogress = &onProgress;
    attr.userData = t;
    if (s.options.timeoutSeconds > 0)
        attr.timeoutMSecs = static_cast<unsigned>(std::max(1.0, s.options.timeoutSeconds * 1000.0 + 0.5));
    ++mInFlight;
    // The browser reports every failure, even of a malformed address, through onerror.
    emscripten_fetch(&attr, s.url.c_str());
}

void HttpClient::abandon() {} // an abandoned transfer is dropped when it ends

} // namespace eng
