// The web backends checked inside a real browser page (tests/web/browser-checks.js
// serves this program with a few HTTP endpoints on 127.0.0.1 and reads its report):
// the localStorage preference store and the HTTP client on the browser's fetch.
// Waits yield to the page between polls (asyncify), as frames would.
#include "PageOrigin.h"

#include "engine/net/Http.h"
#include "engine/net/HttpClient.h"
#include "engine/prefs/LocalStoragePreferenceStore.h"
#include "engine/prefs/MemoryPreferenceStore.h"

#include <emscripten.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

// Tests the preference store and the HTTP client through their public calls, and uses small
// JavaScript helpers to plant or inspect raw storage items behind the store's back. Store tests
// write through one store and read through a newly opened one, so values held only in memory
// cannot pass. HTTP tests build their addresses from the page's own origin, start a request and
// poll it with sleeps that let the browser work.
EM_JS(char*, originText, (), {
    var s = location.origin;
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

// The JavaScript side allocates the text with _malloc, so it is copied into a string and freed
// here.
std::string pageOrigin() {
    char* p = originText();
    std::string s = p;
    free(p);
    return s;
}

namespace {

EM_JS(void, storageClear, (), { localStorage.clear(); });
EM_JS(void, storagePut, (const char* key, const char* value), {
    localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
});
// The item starts with the string type's letter, so only the euro sign, which does not fit in one
// byte, can make it unreadable.
EM_JS(void, storagePutWide, (const char* key), { localStorage.setItem(UTF8ToString(key), "s\u20ac"); });
// getItem gives null only for a missing key, so an item holding an empty text still counts as
// present.
EM_JS(int, storageHas, (const char* key), { return localStorage.getItem(UTF8ToString(key)) !== null ? 1 : 0; });
class LocalStorageStore : public ::testing::Test {
protected:
    void SetUp() override { storageClear(); }
    void TearDown() override { storageClear(); }
    static std::shared_ptr<eng::PreferenceStore> open(const std::string& prefix = "t:") {
        return eng::LocalStoragePreferenceStore::open(prefix);
    }
};

// open() returns the general store type. A null cast proves the result is not the in-memory store,
// whose values would be lost on a reload.
TEST_F(LocalStorageStore, OpensOnTheRealStorage) {
    auto store = open();
    EXPECT_EQ(dynamic_cast<eng::MemoryPreferenceStore*>(store.get()), nullptr);
}

TEST_F(LocalStorageStore, ValuesComeBackExactlyInANewStore) {
    const std::string bytes("a\0b\xff\x80 \"q\"\n", 10);
    // Values that a careless text form would lose: a fraction with no exact binary form, negative
    // zero, a number below the normal range, the largest float and infinity.
    const float floats[] = {0.1f, -0.0f, 1e-38f, 3.4028235e38f, std::numeric_limits<float>::infinity(), 123456.789f};
    {
        auto store = open();
        store->setString("bytes", bytes);
        store->setString("empty", "");
        store->setInt("min", std::numeric_limits<int>::min());
        store->setInt("max", std::numeric_limits<int>::max());
        for (size_t i = 0; i < std::size(floats); ++i) store->setFloat("f" + std::to_string(i), floats[i]);
    }
    auto again = open(); // as after a reload: only the browser's storage is left
    EXPECT_EQ(again->getString("bytes"), bytes);
    EXPECT_TRUE(again->hasKey("empty"));
    EXPECT_EQ(again->getString("empty"), "");
    EXPECT_EQ(again->getInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(again->getInt("max"), std::numeric_limits<int>::max());
    for (size_t i = 0; i < std::size(floats); ++i) {
        // The default 7 is none of the stored values, so a missing or unreadable item cannot pass
        // as a match.
        const float got = again->getFloat("f" + std::to_string(i), 7);
        // Negative zero compares equal to zero, so the sign needs its own check.
        EXPECT_EQ(std::signbit(got), std::signbit(floats[i])) << i;
        EXPECT_EQ(got, floats[i]) << i;
    }
}

TEST_F(LocalStorageStore, TypesAbsenceAndDeletionFollowTheContract) {
    auto store = open();
    store->setInt("k", 5);
    EXPECT_EQ(store->getString("k"), "") << "another type reads as the default";
    EXPECT_EQ(store->getFloat("k", 2.5f), 2.5f);
    EXPECT_EQ(store->getInt("absent", 9), 9);
    EXPECT_FALSE(store->hasKey("absent"));
    store->setString("k", "now text"); // a write replaces the value whatever its type
    EXPECT_EQ(store->getInt("k", -1), -1);
    EXPECT_EQ(store->getString("k"), "now text");
    store->deleteKey("k");
    EXPECT_FALSE(store->hasKey("k"));
    // Looks past the store to confirm that the item itself has left the browser's storage.
    EXPECT_FALSE(storageHas("t:k"));
    store->deleteKey("never there"); // harmless
}

// Presence and value are judged separately: a known type letter is enough for hasKey, while the
// rest must parse in full and in range for getInt. So "i42x" is present but reads as 0, and "x42"
// is absent.
TEST_F(LocalStorageStore, ItemsThatDoNotParseReadAsAbsent) {
    struct Case {
        const char* item;
        bool present;
        int asInt;
    } cases[] = {
        {"i42", true, 42},
        {"i42x", true, 0},   // an integer with garbage: the default
        {"i", true, 0},
        {"i99999999999", true, 0}, // beyond int
        {"x42", false, 0},   // no type of ours
        {"", false, 0},
    };
    for (const Case& c : cases) {
        storageClear();
        storagePut("t:k", c.item);
        // Opened after the item is planted, so the result holds whether a store reads its items on
        // opening or on demand.
        auto store = open();
        EXPECT_EQ(store->hasKey("k"), c.present) << c.item;
        EXPECT_EQ(store->getInt("k"), c.asInt) << c.item;
    }
    storageClear();
    storagePutWide("t:w"); // characters beyond one byte: not written by us
    EXPECT_FALSE(open()->hasKey("w"));
    storagePut("t:f", "fabc");
    EXPECT_EQ(open()->getFloat("f", 1.5f), 1.5f);
}

TEST_F(LocalStorageStore, PrefixesKeepStoresApart) {
    auto a = open("a:"), b = open("b:");
    a->setInt("n", 1);
    EXPECT_FALSE(b->hasKey("n"));
    EXPECT_TRUE(storageHas("a:n"));
}

// A failed write must leave the value readable in this store without an item in the browser, and
// must not block later writes under the same key.
TEST_F(LocalStorageStore, AWriteTheBrowserRefusesIsKeptForTheRun) {
    auto store = open();
    const std::string huge(12 << 20, 'x'); // beyond any browser's localStorage quota
    store->setString("big", huge);
    EXPECT_FALSE(storageHas("t:big"));
    EXPECT_EQ(store->getString("big").size(), huge.size()) << "the run still sees it";
    store->setString("big", "small"); // a later write that fits replaces it for good
    EXPECT_TRUE(storageHas("t:big"));
    EXPECT_EQ(open()->getString("big"), "small");
}

// --- HTTP on the browser's fetch, against the runner's endpoints on 127.0.0.1. ---

std::shared_ptr<eng::HttpRequest> waitFor(std::shared_ptr<eng::HttpRequest> r, double seconds = 10) {
    // The clock counts milliseconds. On a timeout the request is returned unfinished, so callers
    // have to check it before trusting the result.
    const double until = emscripten_get_now() + seconds * 1000;
    while (!r->done() && emscripten_get_now() < until) emscripten_sleep(5);
    return r;
}

// Separates a reply with an error status from no usable reply: a 404 fails but keeps its status
// and text, while an oversized body, a timeout and a refused connection are network errors. A
// redirect is followed and reports the final 200.
TEST(BrowserHttp, RepliesEndAsTheContractSays) {
    const std::string base = pageOrigin();
    struct Case {
        std::string url;
        eng::HttpOptions options;
        bool succeeded, networkError;
        long status;
        std::string text, errorPart;
    } cases[] = {
        {base + "/check/text", {}, true, false, 200, "hello from the checks", ""},
        {base + "/check/missing", {}, false, false, 404, "no such thing", "HTTP 404"},
        {base + "/check/redirect", {}, true, false, 200, "hello from the checks", ""},
        {base + "/check/big", {0, 1024, 8}, false, true, 200, "", "larger than 1024"},
        {base + "/check/slow", {0.3, size_t(1) << 20, 8}, false, true, 0, "", "timed out"},
        {"http://127.0.0.1:1/", {}, false, true, 0, "", "network error"},
    };
    for (const Case& c : cases) {
        auto r = waitFor(eng::HttpRequest::get(c.url, c.options));
        SCOPED_TRACE(c.url);
        ASSERT_TRUE(r->done());
        EXPECT_EQ(r->succeeded(), c.succeeded) << r->error();
        EXPECT_EQ(r->networkError(), c.networkError) << r->error();
        // After a network error the status and text columns are not compared, so their values in
        // those rows carry no promise.
        if (!c.networkError) EXPECT_EQ(r->status(), c.status);
        if (!c.networkError) EXPECT_EQ(r->text(), c.text);
        // An empty part is found in any text, so successful rows place no demand on the error
        // message.
        EXPECT_NE(r->error().find(c.errorPart), std::string::npos) << r->error();
    }
}

TEST(BrowserHttp, APostSendsItsBodyAndHeaders) {
    // The trailing spaces make the body over 3000 bytes, and the echo must return them all, so a
    // shortened or trimmed body shows up.
    const std::string body = std::string("{\"events\":[1,2]}") + std::string(3000, ' ');
    auto r = waitFor(eng::HttpRequest::post(pageOrigin() + "/check/echo", body,
                                            {{"Content-Type", "application/json"}, {"X-Padride", "batch 7"}}));
    ASSERT_TRUE(r->succeeded()) << r->error();
    EXPECT_EQ(r->text(), "POST application/json|batch 7|" + body);
    auto refused = waitFor(eng::HttpRequest::post(pageOrigin() + "/check/echo", "x", {{"X-Bad", "a\r\nb"}}));
    EXPECT_TRUE(refused->networkError()) << "a header with a line break is never sent";
}

TEST(BrowserHttp, AnAbandonedRequestIsDroppedWhenItEnds) {
    auto& client = eng::HttpClient::instance();
    // Compared with a starting count and not with zero, as earlier requests may still be running.
    const size_t before = client.inFlight();
    eng::HttpRequest::get(pageOrigin() + "/check/slow"); // the handle goes at once
    EXPECT_EQ(client.inFlight(), before + 1);
    const double until = emscripten_get_now() + 5000;
    while (client.inFlight() > before && emscripten_get_now() < until) emscripten_sleep(10);
    // The client keeps an abandoned request until it ends; the count falling back shows that it
    // then lets go without a caller's handle.
    EXPECT_EQ(client.inFlight(), before);
}

} // namespace
