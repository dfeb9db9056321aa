/*
 * Turns get and post calls into a shared State, checks it, and hands it to the HttpClient. The
 * caller's handle and the client both own the State, so either may go first. Result accessors look
 * at done() before any other result field, because until then the client may still be writing
 * them.
 */
#include "engine/net/Http.h"

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"

namespace eng {

namespace {
// A line break inside a name or value would end the header line early and start another one in the
// request.
bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }
} // namespace

std::shared_ptr<HttpRequest> HttpRequest::send(std::shared_ptr<State> state) {
    auto request = std::shared_ptr<HttpRequest>(new HttpRequest(state));
    const char* method = state->post ? "POST" : "GET";
    std::string refused;
    if (state->url.empty()) refused = "empty URL";
    for (const auto& [name, value] : state->headers)
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value)) refused = "malformed header";
    if (!refused.empty()) {
        // No other thread has seen the state yet, so these writes need no lock; the caller
        // receives a handle that is already done.
        state->networkError = true;
        state->error = refused;
        state->done = true;
        Log::warning("net", std::string(method) + " refused: " + refused);
        return request;
    }
    // The handle took its own reference above, so the state can be moved away here.
    HttpClient::instance().submit(std::move(state));
    return request;
}

std::shared_ptr<HttpRequest> HttpRequest::get(const std::string& url, const HttpOptions& options) {
    auto state = std::make_shared<State>();
    state->url = url;
    state->options = options;
    return send(std::move(state));
}

std::shared_ptr<HttpRequest> HttpRequest::post(const std::string& url, std::string body, HttpHeaders headers,
                                               const HttpOptions& options) {
    auto state = std::make_shared<State>();
    state->url = url;
    state->options = options;
    state->post = true;
    state->requestBody = std::move(body);
    state->headers = std::move(headers);
    return send(std::move(state));
}

HttpRequest::~HttpRequest() {
    if (mState->done.load(std::memory_order_acquire)) return;
    // The flag is set before the wake-up so that the woken thread finds it. existing() is used
    // rather than instance() because a handle may be destroyed after the client at exit.
    mState->abandoned = true;
    if (HttpClient* client = HttpClient::existing()) client->abandon();
}

const std::string& HttpRequest::url() const { return mState->url; }
bool HttpRequest::done() const { return mState->done.load(std::memory_order_acquire); }

namespace {
// Accessors return references, so the empty result needs an object that outlives the call.
const std::string kNone;
}

bool HttpRequest::networkError() const { return done() && mState->networkError; }
long HttpRequest::status() const { return done() ? mState->status : 0; }
const std::string& HttpRequest::error() const { return done() ? mState->error : kNone; }
const std::string& HttpRequest::text() const { return done() ? mState->body : kNone; }

} // namespace eng
