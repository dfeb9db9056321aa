#include "engine/net/Http.h"

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"

namespace eng {

std::shared_ptr<HttpRequest> HttpRequest::get(const std::string& url, const HttpOptions& options) {
    auto state = std::make_shared<State>();
    state->url = url;
    state->options = options;
    auto request = std::shared_ptr<HttpRequest>(new HttpRequest(state));
    if (url.empty()) {
        state->networkError = true;
        state->error = "empty URL";
        state->done = true;
        Log::warning("net", "GET with an empty URL");
        return request;
    }
    HttpClient::instance().submit(std::move(state));
    return request;
}

HttpRequest::~HttpRequest() {
    if (mState->done.load(std::memory_order_acquire)) return;
    mState->abandoned = true;
    if (HttpClient* client = HttpClient::existing()) client->abandon();
}

const std::string& HttpRequest::url() const { return mState->url; }
bool HttpRequest::done() const { return mState->done.load(std::memory_order_acquire); }

namespace {
const std::string kNone;
}

bool HttpRequest::networkError() const { return done() && mState->networkError; }
long HttpRequest::status() const { return done() ? mState->status : 0; }
const std::string& HttpRequest::error() const { return done() ? mState->error : kNone; }
const std::string& HttpRequest::text() const { return done() ? mState->body : kNone; }

} // namespace eng
