// AnalyticsClient: the desktop analytics SDK. Every event is first written to a queue
// on disk (analytics.db beside the saves), then posted in batches from a background
// thread to a collector that speaks the batch capture format of a self-hostable
// analytics service:
//   {"api_key":KEY,"batch":[{"event":NAME,"distinct_id":ID,"uuid":U,"timestamp":T,
//    "properties":PARAMETERS}, ...]}
// with the game's parameter object as the properties, byte for byte.
//
// A kill at any moment loses no event whose ReportEvent returned, and in normal
// operation none is sent twice: rows are marked in flight before a post and deleted
// only when the collector accepted it (a 2xx reply that is a JSON object); rows in
// flight at a crash go again after the next start. Flush sends at once; otherwise a
// batch goes out every 30 s or as soon as 50 events wait. A failed post (refused, a
// hang past the time-out, an error status, a reply that is not JSON) puts its rows
// back and waits 2, 4, 8 ... up to 300 s before the next try. The queue holds at most
// 10,000 events; beyond that the oldest are dropped, and the log counts them. The
// random install id is made once and kept in the queue's file. The key is never logged.
//
// The web build has no threads: there the same sending step runs from the frame
// (Poll, called by the world's SdkPump) on the browser's asynchronous requests, with
// the same batching, waits and queue rules; the queue lives in the page's storage.
#pragma once

#include "services/AnalyticsSdk.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace eng {
class HttpRequest;
class Outbox;
class World;
} // namespace eng

class AnalyticsClient : public AnalyticsSdk {
public:
    static constexpr const char* FILE_NAME = "analytics.db";

    struct Options {
        std::string collector; // the batch endpoint
        std::string key;
        std::filesystem::path file;
        double batchInterval = 30;
        size_t batchSize = 50;
        size_t capacity = 10000;
        double firstBackoff = 2;
        double maxBackoff = 300;
        double timeout = 30; // seconds a post may take
    };

    // Null (with a warning) when the queue cannot be opened.
    static std::shared_ptr<AnalyticsClient> Create(Options options);
    ~AnalyticsClient() override;

    void ReportEvent(const std::string& name, const std::string& parameters) override;
    void Flush() override;

    const std::string& InstallId() const { return mInstallId; }
    size_t Queued() const;
    // Delivered batches and failed posts since start (for tests and tools).
    size_t Delivered() const { return mDelivered.load(); }
    size_t Failures() const { return mFailures.load(); }

    // One event as it stands in a batch; exposed for the tests and the fuzzers.
    static std::string EncodeEvent(const std::string& name, const std::string& distinctId, const std::string& uuid,
                                   const std::string& timestamp, const std::string& parameters);
    // Whether a reply body is what an accepting collector says (a JSON object).
    static bool IsAcceptedReply(const std::string& body);

#ifdef __EMSCRIPTEN__
    // One sending step: settles a post that has ended, or sends the next batch when it
    // is due. The pump calls it every frame; it never waits.
    void Poll();
#endif

private:
    using Clock = std::chrono::steady_clock;

    AnalyticsClient(Options options, std::unique_ptr<eng::Outbox> outbox);
    void Run();
    std::string NewUuid();
    // Posts the oldest waiting events as one batch, their rows in `ids`; null when none wait.
    std::shared_ptr<eng::HttpRequest> PostBatch(std::vector<int64_t>& ids);
    // What came of an ended post: its rows acknowledged, or put back with a longer wait.
    // True when another batch should go as soon as the wait allows.
    bool Settle(const eng::HttpRequest& request, const std::vector<int64_t>& ids, Clock::time_point& notBefore,
                double& backoff);

    Options mOptions;
    std::unique_ptr<eng::Outbox> mOutbox;
    std::string mInstallId;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStop = false;
    bool mFlush = false;
    size_t mDroppedTotal = 0;
    std::atomic<size_t> mReported{0}; // since the sender last took rows
    std::atomic<size_t> mDelivered{0};
    std::atomic<size_t> mFailures{0};
#ifdef __EMSCRIPTEN__
    class Driver;
    void Attach();
    std::shared_ptr<Driver> mDriver;
    eng::World* mPumpWorld = nullptr;
    std::shared_ptr<eng::HttpRequest> mPost; // the batch on its way
    std::vector<int64_t> mPostIds;
    Clock::time_point mNextBatch;
    Clock::time_point mNotBefore;
    double mBackoff = 0;
#else
    std::thread mThread;
#endif
};
