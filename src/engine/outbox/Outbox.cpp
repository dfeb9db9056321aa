/*
 * Keeps a persistent first-in, first-out queue of text payloads, plus a small key/value table, in
 * an SQLite file. A pushed row starts in state 0, take() hands it out and marks it 1, and then
 * acknowledge() deletes it or release() returns it to 0. Rows left at 1 by an earlier run stay
 * hidden from take() until resetInFlight(). Queue and meta operations share one connection under
 * mMutex, while checkpoint() uses a second connection with its own mutex.
 */
#include "engine/outbox/Outbox.h"

#include "engine/core/Log.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace fs = std::filesystem;

namespace eng {
namespace {

constexpr const char* kTag = "outbox";

// AUTOINCREMENT never reuses an id, so a late acknowledge() of a dropped record cannot delete a
// newer one. Ascending id is also the queue order.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS queue(id INTEGER PRIMARY KEY AUTOINCREMENT, state INTEGER NOT NULL DEFAULT 0,"
    " payload TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID;";

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { mOk = sqlite3_prepare_v2(db, sql, -1, &mStatement, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(mStatement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return mOk; }
    sqlite3_stmt* get() const { return mStatement; }
    void bind(int index, std::string_view text) {
        // SQLite binds a null pointer as SQL NULL, which the NOT NULL columns would reject, so a
        // view without data binds "" instead. SQLITE_TRANSIENT makes SQLite copy the text, so the
        // view need not outlive the call.
        sqlite3_bind_text64(mStatement, index, text.data() ? text.data() : "", text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    void bind(int index, int64_t value) { sqlite3_bind_int64(mStatement, index, value); }
    int step() { return sqlite3_step(mStatement); }
    // Needed before a statement is bound again: SQLite refuses new bindings on one that has been
    // stepped and not reset.
    void reset() {
        sqlite3_reset(mStatement);
        sqlite3_clear_bindings(mStatement);
    }

private:
    sqlite3_stmt* mStatement = nullptr;
    bool mOk = false;
};

bool isBadFile(int code) {
    // Drops the extended part of the code: 779 (SQLITE_CORRUPT_INDEX) becomes 11, SQLITE_CORRUPT.
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT;
}

// Runs for both connections, since the timeout, synchronous and wal_autocheckpoint settings belong
// to a connection, not to the file. The timeout comes first so that the statements after it wait
// for a lock instead of failing at once.
int configure(sqlite3* db) {
    sqlite3_busy_timeout(db, 2000);
    if (int rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr); rc != SQLITE_OK) return rc;
    if (int rc = sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr); rc != SQLITE_OK) return rc;
    // No commit pays for a checkpoint; the log grows until checkpoint() copies it back.
    if (int rc = sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr); rc != SQLITE_OK) return rc;
    return sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
}

int openAt(const fs::path& file, sqlite3*& db) {
    db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // Opening does not read the file, so one that is no database is only noticed by the statements
    // in here.
    if (rc == SQLITE_OK) rc = configure(db);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it must still be
        // closed.
        sqlite3_close_v2(db);
        db = nullptr;
    }
    return rc;
}

void moveAside(const fs::path& file) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    const std::string target = file.string() + ".corrupt-" + std::to_string(seconds);
    std::error_code ec;
    fs::rename(file, target, ec);
    // A leftover log must not be met by the fresh database created under the same name.
    for (const char* side : {"-wal", "-shm"}) fs::remove(file.string() + side, ec);
    Log::warning(kTag, file.filename().string() + " was not a database; kept aside as " +
                           fs::path(target).filename().string());
}

} // namespace

std::unique_ptr<Outbox> Outbox::open(const fs::path& file, size_t capacity) {
    sqlite3* db = nullptr;
    int rc = openAt(file, db);
    if (isBadFile(rc)) {
        moveAside(file);
        rc = openAt(file, db);
    }
    sqlite3* checkpointDb = nullptr;
    if (rc == SQLITE_OK) {
        rc = openAt(file, checkpointDb);
        if (rc != SQLITE_OK) sqlite3_close_v2(db);
    }
    if (rc != SQLITE_OK) {
        Log::warning(kTag, file.filename().string() + " cannot be opened: " + sqlite3_errstr(rc));
        return nullptr;
    }
    // With a capacity of 0, push() would trim the very row it had just inserted.
    return std::unique_ptr<Outbox>(new Outbox(db, checkpointDb, file, capacity < 1 ? 1 : capacity));
}

Outbox::Outbox(sqlite3* db, sqlite3* checkpointDb, fs::path path, size_t capacity)
    : mDb(db), mCheckpointDb(checkpointDb), mPath(std::move(path)), mCapacity(capacity) {
    // Counts rows in both states. From here on mSize is kept by arithmetic, so each change to the
    // number of rows must adjust it.
    Statement count(mDb, "SELECT COUNT(*) FROM queue");
    if (count && count.step() == SQLITE_ROW) mSize = sqlite3_column_int64(count.get(), 0);
}

Outbox::~Outbox() {
    checkpoint();
    sqlite3_close_v2(mCheckpointDb);
    sqlite3_close_v2(mDb);
}

void Outbox::checkpoint() {
    std::lock_guard lock(mCheckpointMutex);
    // PASSIVE copies what it can without waiting for readers or writers; the rest is left for a
    // later call.
    sqlite3_wal_checkpoint_v2(mCheckpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

bool Outbox::exec(const char* sql) const { return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

size_t Outbox::countWhere(const char* sql) const {
    std::lock_guard lock(mMutex);
    Statement s(mDb, sql);
    if (!s || s.step() != SQLITE_ROW) return 0;
    return static_cast<size_t>(sqlite3_column_int64(s.get(), 0));
}

// Inserts and trims in one transaction, so a failure leaves both the table and mSize as they were.
// Trimming takes the lowest ids whatever their state, including records already handed out. With
// capacity 3 and mSize 10 after reopening, n is 11, 8 rows go and mSize becomes 3.
bool Outbox::push(std::string_view payload, size_t* dropped) {
    std::lock_guard lock(mMutex);
    if (dropped) *dropped = 0;
    if (!exec("BEGIN IMMEDIATE")) return false;
    Statement insert(mDb, "INSERT INTO queue(state, payload) VALUES(0, ?1)");
    bool ok = static_cast<bool>(insert);
    if (ok) {
        insert.bind(1, payload);
        ok = insert.step() == SQLITE_DONE;
    }
    size_t removed = 0;
    const int64_t n = mSize + 1;
    if (ok && n > static_cast<int64_t>(mCapacity)) {
        Statement trim(mDb, "DELETE FROM queue WHERE id IN (SELECT id FROM queue ORDER BY id LIMIT ?1)");
        trim.bind(1, n - static_cast<int64_t>(mCapacity));
        ok = trim && trim.step() == SQLITE_DONE;
        removed = static_cast<size_t>(sqlite3_changes(mDb));
    }
    if (!ok || !exec("COMMIT")) {
        exec("ROLLBACK");
        return false;
    }
    mSize = n - static_cast<int64_t>(removed);
    if (dropped) *dropped = removed;
    return true;
}

std::vector<Outbox::Record> Outbox::take(size_t max) {
    std::lock_guard lock(mMutex);
    std::vector<Record> out;
    if (max == 0 || !exec("BEGIN IMMEDIATE")) return out;
    {
        Statement select(mDb, "SELECT id, payload FROM queue WHERE state = 0 ORDER BY id LIMIT ?1");
        if (select) {
            select.bind(1, static_cast<int64_t>(max));
            while (select.step() == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 1));
                out.push_back({sqlite3_column_int64(select.get(), 0), text ? text : ""});
            }
        }
        Statement mark(mDb, "UPDATE queue SET state = 1 WHERE id = ?1");
        for (const Record& r : out) {
            mark.bind(1, r.id);
            mark.step();
            mark.reset();
        }
    }
    if (!exec("COMMIT")) {
        // A failed COMMIT can leave the transaction open, which would make the next BEGIN fail.
        // The rows return to state 0, so the caller must not receive them.
        exec("ROLLBACK");
        out.clear();
    }
    return out;
}

// The caller holds mMutex, and `sql` takes the id as ?1. Returns rows really changed, not ids
// given: deleting {5, 5, 9} when 9 was already trimmed gives 1, which keeps mSize right in
// acknowledge().
size_t Outbox::setState(const std::vector<int64_t>& ids, const char* sql) {
    if (ids.empty() || !exec("BEGIN IMMEDIATE")) return 0;
    size_t changed = 0;
    {
        Statement s(mDb, sql);
        for (int64_t id : ids) {
            s.bind(1, id);
            if (s.step() == SQLITE_DONE) changed += static_cast<size_t>(sqlite3_changes(mDb));
            s.reset();
        }
    }
    if (exec("COMMIT")) return changed;
    exec("ROLLBACK");
    return 0;
}

void Outbox::acknowledge(const std::vector<int64_t>& ids) {
    std::lock_guard lock(mMutex);
    mSize -= static_cast<int64_t>(setState(ids, "DELETE FROM queue WHERE id = ?1"));
}

void Outbox::release(const std::vector<int64_t>& ids) {
    std::lock_guard lock(mMutex);
    // The state test leaves rows that are not handed out untouched. A released row keeps its id,
    // and so its old place in the order.
    setState(ids, "UPDATE queue SET state = 0 WHERE id = ?1 AND state = 1");
}

// Call it while nobody holds taken records, or they will be handed out a second time.
size_t Outbox::resetInFlight() {
    std::lock_guard lock(mMutex);
    if (!exec("UPDATE queue SET state = 0 WHERE state = 1")) return 0;
    return static_cast<size_t>(sqlite3_changes(mDb));
}

// countWhere() takes mMutex itself, so this must not be called with the lock held.
size_t Outbox::pendingCount() const { return countWhere("SELECT COUNT(*) FROM queue WHERE state = 0"); }
size_t Outbox::size() const {
    std::lock_guard lock(mMutex);
    return static_cast<size_t>(mSize);
}

// A stored empty value comes back as "", distinct from nullopt for an absent key or a failed
// query.
std::optional<std::string> Outbox::meta(std::string_view key) const {
    std::lock_guard lock(mMutex);
    Statement s(mDb, "SELECT value FROM meta WHERE key = ?1");
    if (!s) return std::nullopt;
    s.bind(1, key);
    if (s.step() != SQLITE_ROW) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return std::string(text ? text : "");
}

bool Outbox::setMeta(std::string_view key, std::string_view value) {
    std::lock_guard lock(mMutex);
    Statement s(mDb, "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!s) return false;
    s.bind(1, key);
    s.bind(2, value);
    return s.step() == SQLITE_DONE;
}

} // namespace eng
