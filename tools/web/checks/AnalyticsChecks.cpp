// The analytics queue in the page's storage and the analytics client's sending from
// the frame, checked in a real browser page against the runner's collector on
// 127.0.0.1 (/check/batch/<mode>/<name>, its bodies back from /check/batches/<name>).
#include "PageOrigin.h"

#include "services/AnalyticsClient.h"
#include "services/ExternalManager.h"
#include "services/ServiceSettings.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/net/Http.h"
#include "engine/outbox/Outbox.h"
#include "engine/prefs/LocalStoragePreferenceStore.h"

#include <emscripten.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exercises the event queue first on its own and then through the analytics client, with
// localStorage as the only thing that outlives an object. Dropping an outbox or client and opening
// another on the same file plays the part of a page reload. Both fixtures empty the storage before
// and after each test, since they share one file name and leftover records would change the
// counts. The client sends only while the world runs frames, so its tests alternate frames with
// short sleeps that let the browser finish its requests, then read back what the collector
// received.
EM_JS(void, clearStorage, (), { localStorage.clear(); });
EM_JS(void, putItem, (const char* key, const char* value), {
    localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
});
EM_JS(void, dropItem, (const char* key), { localStorage.removeItem(UTF8ToString(key)); });
EM_JS(int, itemCount, (const char* prefix), {
    var start = UTF8ToString(prefix), n = 0;
    for (var i = 0; i < localStorage.length; ++i)
        if (localStorage.key(i).startsWith(start)) ++n;
    return n;
});
// Record items are this prefix plus a decimal id, and their value is one state character followed
// by the payload. Only the file's name is in the key, not its directory.
const std::string kRecords = "padride-outbox:analytics.db:q";

// Tests the condition before the clock, so one that already holds returns without sleeping. The
// sleep hands control back to the page; a plain busy loop would keep fetches from ever completing.
bool eventually(const std::function<bool()>& done, double seconds = 10) {
    const double until = emscripten_get_now() + seconds * 1000;
    while (!done()) {
        if (emscripten_get_now() > until) return false;
        emscripten_sleep(5);
    }
    return true;
}

class PageOutbox : public ::testing::Test {
protected:
    void SetUp() override { clearStorage(); }
    void TearDown() override { clearStorage(); }
    static std::unique_ptr<eng::Outbox> open(size_t capacity = 100) {
        return eng::Outbox::open("/home/web_user/analytics.db", capacity);
    }
    static std::vector<std::string> payloads(const std::vector<eng::Outbox::Record>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.payload);
        return out;
    }
};

// Follows three records through every state: two are taken, one of those is released and taken
// again, and the reopened queue must still know that two were on their way and one was waiting.
TEST_F(PageOutbox, RecordsAndTheirOrderSurviveAReloadAndThoseOnTheirWayGoAgain) {
    // The explicit length keeps the bytes after the embedded NUL. The two high bytes are not valid
    // UTF-8, so they would be damaged if the payload were stored as ordinary text.
    const std::string bytes("a\0b\xff\x80\"", 6);
    std::vector<int64_t> taken;
    {
        auto box = open();
        ASSERT_TRUE(box);
        for (const std::string& p : {std::string("one"), bytes, std::string("three")}) ASSERT_TRUE(box->push(p));
        ASSERT_TRUE(box->setMeta("install_id", "id-1"));
        for (const auto& r : box->take(2)) taken.push_back(r.id);
        EXPECT_EQ(box->pendingCount(), 1u);
        box->release({taken[1]});
        EXPECT_EQ(box->pendingCount(), 2u);
        EXPECT_EQ(payloads(box->take(1)), std::vector<std::string>{bytes}) << "released, it is the oldest again";
    } // as a reload: only the page's storage is left
    auto box = open();
    EXPECT_EQ(box->size(), 3u);
    EXPECT_EQ(box->meta("install_id"), "id-1");
    EXPECT_EQ(box->pendingCount(), 1u);
    // "one" and the middle record were never acknowledged, so both return to the queue and the
    // next take sees all three in their first order.
    EXPECT_EQ(box->resetInFlight(), 2u);
    const auto rows = box->take(10);
    EXPECT_EQ(payloads(rows), (std::vector<std::string>{"one", bytes, "three"}));
    box->acknowledge({rows[0].id, rows[2].id});
    box->release({rows[1].id});
    // Opened while the earlier outbox still exists, which shows that acknowledge and release reach
    // the storage at once and not when the outbox is destroyed.
    auto again = open();
    EXPECT_EQ(again->size(), 1u);
    EXPECT_EQ(payloads(again->take(10)), std::vector<std::string>{bytes});
    EXPECT_EQ(itemCount(kRecords.c_str()), 1);
}

TEST_F(PageOutbox, TheOldestGiveWayToTheCapacityAndTheByteBudget) {
    auto box = open(3);
    size_t dropped = 0;
    // The count is set by each push, not added up: e0 goes at the fourth push and e1 at the fifth,
    // yet the last value is 1.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(box->push("e" + std::to_string(i), &dropped));
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(payloads(box->take(10)), (std::vector<std::string>{"e2", "e3", "e4"}));
    EXPECT_EQ(open(2)->size(), 2u) << "a smaller capacity at the next start trims the oldest";

    clearStorage();
    auto big = open();
    // With the digit put in front, three such payloads exceed the budget and two fit. Pushes 2 and
    // 3 therefore evict records 0 and 1, one each.
    const std::string chunk(eng::Outbox::kStorageBudget / 3 + 1, 'x');
    size_t droppedTotal = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(big->push(std::to_string(i) + chunk, &dropped));
        // Summing works only because a push that evicts nothing writes 0; the variable still holds
        // 1 from the first half of the test.
        droppedTotal += dropped;
    }
    EXPECT_EQ(big->size(), 2u);
    EXPECT_EQ(droppedTotal, 2u);
    EXPECT_EQ(itemCount(kRecords.c_str()), 2);
    // A refused payload must not evict anything on its way out, so the two records already queued
    // stay.
    EXPECT_FALSE(big->push(std::string(eng::Outbox::kStorageBudget, 'y'), &dropped)) << "one that can never fit";
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(big->size(), 2u);
    // The saves still have their room beside a full queue.
    auto prefs = eng::LocalStoragePreferenceStore::open();
    prefs->setString("SavedData", std::string(200000, 's'));
    EXPECT_EQ(eng::LocalStoragePreferenceStore::open()->getString("SavedData").size(), 200000u);
}

// Plants items directly in the storage, as something other than this outbox would leave them.
// Three break the format, by a key that is no number, an unknown state character and an id with
// leading zeros, and are removed on opening; id 3 is kept.
TEST_F(PageOutbox, ForeignItemsAndAnotherTabAreTakenIntoAccount) {
    putItem((kRecords + "abc").c_str(), "0x");
    putItem((kRecords + "7").c_str(), "9not a state");
    putItem((kRecords + "007").c_str(), "0leading zeros");
    putItem((kRecords + "3").c_str(), "0from before");
    {
        eng::LogCapture log;
        auto box = open();
        EXPECT_TRUE(log.contains("dropped 3 unreadable records"));
        EXPECT_EQ(box->size(), 1u);
        EXPECT_EQ(itemCount(kRecords.c_str()), 1);
    }
    auto box = open();
    ASSERT_TRUE(box->push("mine"));
    // Another tab of the page queued under the next id meanwhile, and delivered the oldest.
    putItem((kRecords + "5").c_str(), "0theirs");
    dropItem((kRecords + "3").c_str());
    // "mine" holds id 4 and the other tab took 5, so this push has to look at the storage and move
    // past 5; going by its own counter would overwrite their record.
    ASSERT_TRUE(box->push("mine too"));
    // Record 3 is still known to this outbox from opening but its item is gone, so it must not be
    // handed out and delivered twice. The other tab's record is not picked up either.
    EXPECT_EQ(payloads(box->take(10)), (std::vector<std::string>{"mine", "mine too"}));
    EXPECT_EQ(itemCount(kRecords.c_str()), 3) << "their record is still there for them";
}

// --- the client, sending from the frame ---

class PageAnalytics : public ::testing::Test {
protected:
    void SetUp() override { clearStorage(); }
    void TearDown() override { clearStorage(); }

    std::shared_ptr<AnalyticsClient> client(const std::string& collector) {
        AnalyticsClient::Options o;
        o.collector = collector;
        o.key = "test-key";
        o.file = "/home/web_user/analytics.db";
        o.batchInterval = 3600; // only a flush or a full batch sends
        // The waits between tries grow from 0.05 s to 0.2 s, and a request that gets no reply
        // fails after 0.3 s, so the failure tests finish quickly.
        o.firstBackoff = 0.05;
        o.maxBackoff = 0.2;
        o.timeout = 0.3;
        return AnalyticsClient::Create(o);
    }
    // The mode selects how the endpoint behaves, and the name keeps one test's bodies apart from
    // another's.
    static std::string collector(const std::string& mode, const std::string& name) {
        return pageOrigin() + "/check/batch/" + mode + "/" + name;
    }
    // The bodies the collector kept under `name`.
    static std::vector<std::string> bodies(const std::string& name) {
        // This wait runs no world frames, so reading the collector does not itself push a client's
        // sending forward.
        auto r = eng::HttpRequest::get(pageOrigin() + "/check/batches/" + name);
        eventually([&] { return r->done(); });
        std::vector<std::string> out;
        for (const auto& b : eng::json::parse(r->text())) out.push_back(b.get<std::string>());
        return out;
    }
    // Flattens the batches in the order they arrived, so a test can count events without caring
    // how they were grouped.
    static std::vector<eng::json::Value> events(const std::string& name) {
        std::vector<eng::json::Value> out;
        for (const std::string& b : bodies(name)) {
            const eng::json::Value v = eng::json::parse(b);
            if (const eng::json::Value* batch = eng::json::member(v, "batch"))
                for (const auto& e : *batch) out.push_back(e);
        }
        return out;
    }
    // Frames of the world the client joined, until `done` or time is up.
    bool framesUntil(const std::function<bool()>& done, double seconds = 10) {
        // The frame runs inside the polled condition, so at least one frame passes even when the
        // condition already holds.
        return eventually([&] {
            world.frame(1.0f / 60);
            return done();
        }, seconds);
    }

    eng::World world{1}; // current: the clients made here join its pump
};

TEST_F(PageAnalytics, AFlushSendsOneBatchFromTheFrameByteForByte) {
    auto c = client(collector("ok", "flush"));
    ASSERT_TRUE(c);
    const std::string params = R"({"level_number":3,"level_name":"Level Caf\u00E9","result":"win","connection":true})";
    c->ReportEvent("level_finish", params);
    c->ReportEvent("video_ads_watch", "{}");
    emscripten_sleep(50);
    for (int i = 0; i < 10; ++i) world.frame(1.0f / 60);
    EXPECT_EQ(c->Queued(), 2u) << "nothing goes before a flush, a full batch or the interval";
    c->Flush();
    ASSERT_TRUE(framesUntil([&] { return c->Queued() == 0; }));
    const auto b = bodies("flush");
    ASSERT_EQ(b.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(b[0].rfind(R"({"api_key":"test-key","batch":[{"event":"level_finish","distinct_id":")", 0), 0u) << b[0];
    EXPECT_NE(b[0].find(",\"properties\":" + params + "}"), std::string::npos) << b[0];
    const auto e = events("flush");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["distinct_id"], c->InstallId());
    EXPECT_EQ(c->Delivered(), 1u);
    const std::string id = c->InstallId();
    // The first client is gone before the second opens the same file, so the id can only come from
    // the storage.
    c.reset();
    EXPECT_EQ(client(collector("ok", "flush"))->InstallId(), id) << "kept in the page's storage";
}

TEST_F(PageAnalytics, FiftyWaitingEventsGoWithoutAFlushInOrder) {
    auto c = client(collector("ok", "fifty"));
    // Events 0 to 48 make 49, one short of a full batch, and the frames that follow must send
    // nothing.
    for (int i = 0; i < 49; ++i) c->ReportEvent("e", "{\"i\":" + std::to_string(i) + "}");
    for (int i = 0; i < 10; ++i) world.frame(1.0f / 60);
    EXPECT_TRUE(bodies("fifty").empty());
    c->ReportEvent("e", "{\"i\":49}");
    ASSERT_TRUE(framesUntil([&] { return c->Queued() == 0; }));
    const auto e = events("fifty");
    ASSERT_EQ(e.size(), 50u);
    EXPECT_EQ(e[49]["properties"]["i"], 49);
}

TEST_F(PageAnalytics, EventsStayQueuedThroughEveryFailureAndGoLaterExactlyOnce) {
    struct Case {
        const char* mode;
        std::string url;
    } cases[] = {
        {"refused", "http://127.0.0.1:1/batch/"},
        {"down", collector("down", "fail-down")},
        {"garbage", collector("garbage", "fail-garbage")},
        {"hang", collector("hang", "fail-hang")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        clearStorage();
        {
            auto c = client(k.url);
            c->ReportEvent("level_start", std::string("{\"case\":\"") + k.mode + "\"}");
            c->Flush();
            // Two failures after a single flush show that the client retries by itself.
            ASSERT_TRUE(framesUntil([&] { return c->Failures() >= 2; })) << "it tries again after a while";
            EXPECT_EQ(c->Queued(), 1u);
            EXPECT_EQ(c->Delivered(), 0u);
        }
        // A name for each mode keeps events delivered in earlier rounds out of this round's count.
        const std::string name = std::string("later-") + k.mode;
        auto c = client(collector("ok", name));
        c->Flush();
        ASSERT_TRUE(framesUntil([&] { return c->Queued() == 0; }));
        const auto e = events(name);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0]["properties"]["case"], k.mode);
    }
}

TEST_F(PageAnalytics, AFailingCollectorIsNotHammered) {
    auto c = client(collector("down", "hammer"));
    c->ReportEvent("e", "{}");
    c->Flush();
    // Runs for a fixed time instead of until a condition, because the number of tries in that span
    // is the result.
    const double until = emscripten_get_now() + 600;
    while (emscripten_get_now() < until) {
        world.frame(1.0f / 60);
        emscripten_sleep(5);
    }
    // Waits of 0.05, 0.1, 0.2, 0.2 s ... allow at most a handful of tries in 0.6 s.
    EXPECT_GE(bodies("hammer").size(), 2u);
    // Leaving out reply times, tries fall at about 0, 0.05, 0.15, 0.35 and 0.55 s, which is five;
    // the limit leaves room for one more.
    EXPECT_LE(bodies("hammer").size(), 6u);
}

TEST_F(PageAnalytics, ABatchOnItsWayWhenThePageGoesIsSentAgainNextTime) {
    {
        auto c = client(collector("hang", "gone"));
        c->ReportEvent("e", "{\"n\":1}");
        c->Flush();
        world.frame(1.0f / 60); // the post starts and never ends
    }
    auto c = client(collector("ok", "next-time"));
    // Counted before any flush, so the event was found in the storage although its post had
    // already begun.
    EXPECT_EQ(c->Queued(), 1u);
    c->Flush();
    ASSERT_TRUE(framesUntil([&] { return c->Queued() == 0; }));
    EXPECT_EQ(events("next-time").size(), 1u);
}

// The page's way in: deployment settings that name a collector give the services a
// client on the page's storage that sends from the frame.
TEST_F(PageAnalytics, SettingsWithACollectorSwitchItOnInThePage) {
    const std::string text = R"({"version":1,"analytics":{"collector":")" + collector("ok", "settings") +
                             R"(","key":"phc_page"}})";
    std::vector<std::string> messages;
    const ServiceSettings settings = ServiceSettings::Parse(text, &messages);
    ASSERT_TRUE(settings.analytics.on) << (messages.empty() ? "" : messages[0]);
    ExternalManager::Sdks sdks = ExternalManager::DesktopSdks(settings);
    ASSERT_TRUE(sdks.analytics);
    sdks.analytics->ReportEvent("level_start", "{\"level_number\":1}");
    sdks.analytics->Flush();
    // Each step runs one frame and then asks the collector, so the wait ends on what was received
    // and not on the client's own count.
    ASSERT_TRUE(framesUntil([&] { return !bodies("settings").empty(); }));
    EXPECT_EQ(bodies("settings")[0].rfind(R"({"api_key":"phc_page","batch":[{"event":"level_start")", 0), 0u);
    EXPECT_GT(itemCount("padride-outbox:analytics.db:m"), 0) << "its install id is kept in the page's storage";
}

} // namespace
