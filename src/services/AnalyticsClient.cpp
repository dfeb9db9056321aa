/*
 * Encodes each reported event as JSON, stores it in the on-disk outbox and posts the stored rows
 * in batches. ReportEvent writes on the caller's thread; sending belongs to Run on a background
 * thread, or to Poll from the frame on the web. Both take rows with PostBatch and hand the ended
 * request to Settle, which deletes the rows or puts them back and sets the wait. mMutex guards
 * mStop, mFlush and mDroppedTotal, and mWake tells Run to look at them again.
 */
#include "services/AnalyticsClient.h"

#include "services/AnalyticsEncoder.h"
#include "services/SdkPump.h"

#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/net/Http.h"
#include "engine/outbox/Outbox.h"

#include <chrono>
#include <ctime>
#include <random>

namespace {

constexpr const char* kTag = "analytics";

// The cast to whole clock ticks is explicit because chrono does not convert a floating-point
// duration to an integer one by itself.
template <typename Duration = std::chrono::steady_clock::duration>
Duration Seconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

// Fills from the right, four bits per digit, so short values get leading zeros and bits beyond
// `digits` are cut: Hex(0x1A2, 4) gives "01a2".
std::string Hex(uint64_t v, int digits) {
    static const char HEX[] = "0123456789abcdef";
    std::string s(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = HEX[v & 0xF];
    return s;
}

std::string Timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same `now` as the seconds, so the fraction and the second belong to one
    // instant.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    // gmtime_r fills the caller's struct; gmtime's shared buffer could be overwritten by another
    // thread.
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
    return text;
}

// One generator per thread, so NewUuid needs no lock. Two 32-bit draws fill the upper and lower
// halves of the seed.
std::mt19937_64& Generator() {
    thread_local std::mt19937_64 generator{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                           std::random_device{}()};
    return generator;
}

} // namespace

// Prints two 64-bit draws as 8-4-4-4-12 digits. The first mask fixes the digit that opens the
// third group: 0x123456789ABCDEF0 becomes "12345678-9abc-4ef0".
std::string AnalyticsClient::NewUuid() {
    // Version 4, variant 1.
    const uint64_t a = (Generator()() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    // The top two bits become 10, so the fourth group starts with 8, 9, a or b.
    const uint64_t b = (Generator()() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    return Hex(a >> 32, 8) + "-" + Hex((a >> 16) & 0xFFFF, 4) + "-" + Hex(a & 0xFFFF, 4) + "-" + Hex(b >> 48, 4) +
           "-" + Hex(b & 0xFFFFFFFFFFFFull, 12);
}

// `parameters` goes in unescaped and must already be a complete JSON value, since a malformed one
// would spoil the whole batch around it.
std::string AnalyticsClient::EncodeEvent(const std::string& name, const std::string& distinctId,
                                         const std::string& uuid, const std::string& timestamp,
                                         const std::string& parameters) {
    return "{\"event\":" + AnalyticsEncoder::EncodeString(name) +
           ",\"distinct_id\":" + AnalyticsEncoder::EncodeString(distinctId) +
           ",\"uuid\":" + AnalyticsEncoder::EncodeString(uuid) +
           ",\"timestamp\":" + AnalyticsEncoder::EncodeString(timestamp) + ",\"properties\":" + parameters + "}";
}

// A good status alone is not enough: a body of `[]` is no object, so Settle would put the batch
// back.
bool AnalyticsClient::IsAcceptedReply(const std::string& body) { return eng::json::parse(body).is_object(); }

std::shared_ptr<AnalyticsClient> AnalyticsClient::Create(Options options) {
    auto outbox = eng::Outbox::open(options.file, options.capacity);
    if (!outbox) {
        eng::Log::warning(kTag, "no event queue; analytics is off");
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<AnalyticsClient>(new AnalyticsClient(std::move(options), std::move(outbox)));
}

AnalyticsClient::AnalyticsClient(Options options, std::unique_ptr<eng::Outbox> outbox)
    : mOptions(std::move(options)), mOutbox(std::move(outbox)) {
    if (auto id = mOutbox->meta("install_id"); id && !id->empty()) {
        mInstallId = *id;
    } else {
        mInstallId = NewUuid();
        mOutbox->setMeta("install_id", mInstallId);
    }
    // Must come before the sender starts; a reset afterwards could also free rows of a post under
    // way and send them twice.
    if (size_t resent = mOutbox->resetInFlight(); resent > 0)
        eng::Log::info(kTag, std::to_string(resent) + " events from the last run go again");
#ifdef __EMSCRIPTEN__
    mNextBatch = Clock::now() + Seconds(mOptions.batchInterval);
    mNotBefore = Clock::now();
    mDriver = std::make_shared<Driver>(*this);
    Attach();
#else
    // Started last, because Run uses the options and the outbox at once.
    mThread = std::thread([this] { Run(); });
#endif
}

AnalyticsClient::~AnalyticsClient() {
#ifdef __EMSCRIPTEN__
    if (mPost) mOutbox->release(mPostIds); // a shut-down leaves them for the next start
#else
    {
        // Set under the mutex so that Run cannot test mStop, miss the notification and then go to
        // sleep.
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
#endif
}

size_t AnalyticsClient::Queued() const { return mOutbox->size(); }

void AnalyticsClient::ReportEvent(const std::string& name, const std::string& parameters) {
    size_t dropped = 0;
    // The uuid and the time are fixed here and stored with the payload, so a resent event carries
    // the same ones.
    if (!mOutbox->push(EncodeEvent(name, mInstallId, NewUuid(), Timestamp(), parameters), &dropped)) {
        eng::Log::warning(kTag, "an event could not be queued");
        return;
    }
    if (dropped > 0) {
        std::lock_guard lock(mMutex);
        mDroppedTotal += dropped;
        eng::Log::warning(kTag, "queue full: dropped the oldest event (" + std::to_string(mDroppedTotal) +
                                    " dropped so far)");
    }
    // A full batch goes at once; a cheap count here, the sender counts for itself.
    if (++mReported >= mOptions.batchSize) mWake.notify_all();
#ifdef __EMSCRIPTEN__
    Attach();
#endif
}

// Only sets a flag and never posts on the calling thread. During a back-off the flag stays set
// until the wait is over.
void AnalyticsClient::Flush() {
    {
        std::lock_guard lock(mMutex);
        mFlush = true;
    }
    mWake.notify_all();
}

std::shared_ptr<eng::HttpRequest> AnalyticsClient::PostBatch(std::vector<int64_t>& ids) {
    ids.clear();
    std::vector<eng::Outbox::Record> rows = mOutbox->take(mOptions.batchSize);
    // Null tells the caller that there is nothing to settle.
    if (rows.empty()) return nullptr;
    std::string body = "{\"api_key\":" + AnalyticsEncoder::EncodeString(mOptions.key) + ",\"batch\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i) body += ',';
        body += rows[i].payload;
        ids.push_back(rows[i].id);
    }
    body += "]}";
    eng::HttpOptions http;
    http.timeoutSeconds = mOptions.timeout;
    http.maxBodyBytes = 64 * 1024;
    // No redirect is followed, and a 3xx status fails the test in Settle.
    http.maxRedirects = 0;
    return eng::HttpRequest::post(mOptions.collector, std::move(body), {{"Content-Type", "application/json"}}, http);
}

bool AnalyticsClient::Settle(const eng::HttpRequest& request, const std::vector<int64_t>& ids,
                             Clock::time_point& notBefore, double& backoff) {
    if (request.succeeded() && request.status() < 300 && IsAcceptedReply(request.text())) {
        mOutbox->acknowledge(ids);
        mDelivered += 1;
        backoff = 0;
        // Asks for another round only while a full batch waits. With 120 events and a batch size
        // of 50, 70 remain after the first post, so a second follows; the last 20 wait for the
        // interval or a flush.
        return mOutbox->pendingCount() >= mOptions.batchSize;
    }
    // Put back for a later try.
    mOutbox->release(ids);
    mFailures += 1;
    // Doubles from the first step up to the cap: with the defaults 128 becomes 256, then min(512,
    // 300) gives 300. A success sets it to 0, so the next failure starts at 2 again.
    backoff = backoff <= 0 ? mOptions.firstBackoff : std::min(backoff * 2, mOptions.maxBackoff);
    notBefore = Clock::now() + Seconds(backoff);
    eng::Log::info(kTag, "the collector did not take " + std::to_string(ids.size()) + " events; next try in " +
                             std::to_string(static_cast<int>(backoff)) + " s");
    return true; // go again once the wait is over
}

void AnalyticsClient::Run() {
    Clock::time_point nextBatch = Clock::now() + Seconds(mOptions.batchInterval);
    Clock::time_point notBefore = Clock::now();
    double backoff = 0;

    std::unique_lock lock(mMutex);
    while (!mStop) {
        // A flush replaces the batch time but never the back-off: notBefore is the lower bound in
        // both cases.
        const Clock::time_point due = std::max(mFlush ? Clock::now() : nextBatch, notBefore);
        const bool woken = mWake.wait_until(lock, due, [&] {
            if (mStop) return true;
            if (Clock::now() < notBefore) return false;
            return mFlush || Clock::now() >= nextBatch || mOutbox->pendingCount() >= mOptions.batchSize;
        });
        if (mStop) break;
        if (!woken) continue;
        // Cleared before the post, so a Flush that arrives while it runs stays set and causes
        // another round.
        mFlush = false;
        nextBatch = Clock::now() + Seconds(mOptions.batchInterval);
        // Unlocked for the disk and network work, so Flush and ReportEvent do not wait for a post.
        lock.unlock();

        mReported = 0;
        std::vector<int64_t> ids;
        bool more = false;
        if (std::shared_ptr<eng::HttpRequest> request = PostBatch(ids)) {
            bool stopped = false;
            while (!request->done()) {
                std::unique_lock wait(mMutex);
                // Checks the request every 10 ms, yet a stop ends the wait at once, so the
                // destructor's join does not have to sit out the post's time-out.
                if (mWake.wait_for(wait, std::chrono::milliseconds(10), [&] { return mStop; })) {
                    stopped = true;
                    break;
                }
            }
            if (stopped) mOutbox->release(ids); // a shut-down leaves them for the next start
            else more = Settle(*request, ids, notBefore, backoff);
        }
        // The journal goes back into the file here, off the main thread.
        mOutbox->checkpoint();
        lock.lock();
        // After a failure this makes notBefore the next due time; otherwise a 2 s back-off would
        // still wait for the 30 s batch interval.
        if (more) mFlush = true;
    }
}

#ifdef __EMSCRIPTEN__
// Passes the pump's call on to Poll. It holds a plain reference, so it must not be pumped after
// its owner is gone.
class AnalyticsClient::Driver : public SdkPump::Client {
public:
    explicit Driver(AnalyticsClient& owner) : mOwner(owner) {}
    void Pump(eng::World&, float) override { mOwner.Poll(); }

private:
    AnalyticsClient& mOwner;
};

// The pump of the world that is running; a client made before it joins at its first event.
void AnalyticsClient::Attach() {
    eng::World* w = eng::World::current();
    // The same world is joined once; a new current world gets the driver added again.
    if (!w || w == mPumpWorld) return;
    SdkPump::Of(*w).Add(mDriver);
    mPumpWorld = w;
}

void AnalyticsClient::Poll() {
    // One post at a time: while mPost is set, nothing new is taken, and the step that settles it
    // leaves the next batch to a later frame.
    if (mPost) {
        if (!mPost->done()) return;
        const bool more = Settle(*mPost, mPostIds, mNotBefore, mBackoff);
        mPost.reset();
        mPostIds.clear();
        if (more) mFlush = true;
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now < mNotBefore) return;
    if (!mFlush && now < mNextBatch && mOutbox->pendingCount() < mOptions.batchSize) return;
    mFlush = false;
    mNextBatch = now + Seconds(mOptions.batchInterval);
    mReported = 0;
    mPost = PostBatch(mPostIds);
}
#endif
