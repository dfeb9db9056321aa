// Outbox: a durable first-in, first-out queue of text records in one SQLite file, for
// senders that must survive a kill (the analytics client). A record is written before
// push() returns; a sender take()s the oldest pending records, which are marked in
// flight, and then acknowledge()s them once delivered (they are deleted) or
// release()s them for a later try. Records left in flight by a crash are made
// pending again by resetInFlight(), called once at start. Beyond its capacity the
// queue drops its oldest records.
//
// Durability: WAL journal with synchronous=NORMAL, so a commit survives the process
// being killed at any moment (not a power cut) without a disk sync on every push.
// Writes never copy the journal back into the file themselves (that syncs the disk
// and would stall the caller): checkpoint() does it, from the sender's thread, on a
// connection of its own that does not hold up writers.
// Thread-safe: one connection behind a mutex; each call is one short transaction.
//
// The web build keeps the queue in the page's localStorage instead (OutboxWeb.cpp),
// where the saves are too, so it survives a reload or a closed tab: one item per
// record under a prefix named after the file, written before push() returns. Records
// also give way, oldest first, beyond a budget of bytes, so the queue never takes the
// room the saves need. No threads there: every call comes from the page's main thread.
// Engine style: namespace eng, camelCase methods. SQLite stays inside this module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace eng {

class Outbox {
public:
    struct Record {
        int64_t id = 0;
        std::string payload;
    };

    // Opens or creates the queue in `file` (its folder must exist). A file that is
    // not a database is renamed aside ("<name>.corrupt-<seconds>") and a fresh queue
    // started; null, with a warning, when no database can be opened there.
    static std::unique_ptr<Outbox> open(const std::filesystem::path& file, size_t capacity);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Appends a pending record; false when it could not be written. `dropped` (if
    // given) receives how many of the oldest records made room for it.
    bool push(std::string_view payload, size_t* dropped = nullptr);
    // Up to `max` of the oldest pending records, now marked in flight.
    std::vector<Record> take(size_t max);
    // Delivered: the records are deleted.
    void acknowledge(const std::vector<int64_t>& ids);
    // Not delivered: the records are pending again, in their old places.
    void release(const std::vector<int64_t>& ids);
    // Every in-flight record pending again; how many there were.
    size_t resetInFlight();

    // Copies the journal into the file as far as no reader holds it back.
    void checkpoint();

    size_t pendingCount() const;
    size_t size() const;
    size_t capacity() const { return mCapacity; }

    // A small key-value side table (an install id and the like).
    std::optional<std::string> meta(std::string_view key) const;
    bool setMeta(std::string_view key, std::string_view value);

    const std::filesystem::path& path() const { return mPath; }

#ifdef __EMSCRIPTEN__
    // Bytes of keys and values the queue may hold in the page's storage.
    static constexpr size_t kStorageBudget = size_t(1) << 20;
#endif

private:
#ifdef __EMSCRIPTEN__
    struct Entry {
        bool inFlight = false;
        size_t bytes = 0; // key and value
    };
    Outbox(std::string prefix, std::filesystem::path path, size_t capacity);
    std::string recordKey(int64_t id) const;
    // Marks a record in flight or pending again in the page's storage and here.
    void setInFlight(std::map<int64_t, Entry>::iterator it, bool inFlight);
    // Drops the oldest records while over the capacity or the budget; how many went.
    size_t trim();
    std::map<int64_t, Entry>::iterator erase(std::map<int64_t, Entry>::iterator it);

    std::string mPrefix;
    std::map<int64_t, Entry> mRecords; // by id, the oldest first
    int64_t mNextId = 1;
    size_t mPending = 0;
    size_t mBytes = 0;
#else
    Outbox(sqlite3* db, sqlite3* checkpointDb, std::filesystem::path path, size_t capacity);
    bool exec(const char* sql) const;
    size_t countWhere(const char* sql) const;
    // With mMutex held: runs `sql` for each id in one transaction; the rows it changed.
    size_t setState(const std::vector<int64_t>& ids, const char* sql);

    mutable std::mutex mMutex;
    sqlite3* mDb;
    std::mutex mCheckpointMutex;
    sqlite3* mCheckpointDb;
    int64_t mSize = 0; // rows in the queue, kept by the writing connection
#endif
    std::filesystem::path mPath;
    size_t mCapacity;
};

} // namespace eng
