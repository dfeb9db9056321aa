#include "engine/prefs/SqlitePreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/prefs/MemoryPreferenceStore.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <vector>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace eng {
namespace {

constexpr const char* kTag = "prefs";

// No declared type on `value`: the column keeps each value's own storage class
// (TEXT, INTEGER, REAL), which is how reads tell a type mismatch.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
constexpr const char* kSelect = "SELECT value FROM prefs WHERE key = ?1";
constexpr const char* kUpsert =
    "INSERT INTO prefs(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDelete = "DELETE FROM prefs WHERE key = ?1";

// An empty view may carry a null pointer, which SQLite would bind as NULL.
const char* textOf(std::string_view s) { return s.data() ? s.data() : ""; }

void bindText(sqlite3_stmt* statement, int index, std::string_view s) {
    sqlite3_bind_text64(statement, index, textOf(s), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

enum class Failure { None, BadFile, Unusable };

struct Opened {
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    Failure failure = Failure::None;
    std::string message;

    void close() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_finalize(remove);
        sqlite3_close_v2(db);
        select = upsert = remove = nullptr;
        db = nullptr;
    }
};

Failure classify(int code) {
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: return Failure::BadFile;
    default: return Failure::Unusable;
    }
}

bool fail(Opened& opened, Failure failure, std::string message) {
    opened.failure = failure;
    opened.message = std::move(message);
    opened.close();
    return false;
}

bool failWith(Opened& opened, int code) {
    return fail(opened, classify(code), sqlite3_errmsg(opened.db));
}

// First column of the first row of a pragma, or the error code.
int pragmaText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            out = text ? reinterpret_cast<const char*>(text) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return rc;
}

bool configure(Opened& opened) {
    sqlite3* db = opened.db;
    sqlite3_busy_timeout(db, 2000);
    std::string result;
    // WAL keeps each commit atomic; with synchronous=FULL the WAL is synced on every
    // commit. Should a file system refuse WAL, the rollback journal with FULL is just
    // as durable, only slower, so that is accepted.
    if (int rc = pragmaText(db, "PRAGMA journal_mode=WAL", result); rc != SQLITE_OK) return failWith(opened, rc);
    if (result != "wal") Log::info(kTag, "journal mode stays " + result);
    if (int rc = pragmaText(db, "PRAGMA synchronous=FULL", result); rc != SQLITE_OK) return failWith(opened, rc);
    // The full check: a damaged key index passes the quick one and then refuses every write,
    // which would lose the player's saves without a word; the file holds a few rows.
    if (int rc = pragmaText(db, "PRAGMA integrity_check", result); rc != SQLITE_OK) return failWith(opened, rc);
    if (result != "ok") return fail(opened, Failure::BadFile, "integrity check: " + result);
    if (int rc = sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr); rc != SQLITE_OK) return failWith(opened, rc);
    return true;
}

bool prepare(Opened& opened) {
    for (auto [sql, statement] : {std::pair{kSelect, &opened.select}, std::pair{kUpsert, &opened.upsert},
                                  std::pair{kDelete, &opened.remove}}) {
        int rc = sqlite3_prepare_v3(opened.db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        // Our own SQL fails to prepare only against a table of another shape.
        if (rc == SQLITE_ERROR) return fail(opened, Failure::BadFile, sqlite3_errmsg(opened.db));
        if (rc != SQLITE_OK) return failWith(opened, rc);
    }
    return true;
}

// Caught before SQLite opens the file: on close SQLite would delete a WAL file lying
// next to it, which should rather be kept aside with the file for a post-mortem.
bool hasForeignHeader(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char header[16] = {};
    ssize_t n = ::read(fd, header, sizeof header);
    ::close(fd);
    if (n <= 0) return false; // empty (SQLite starts it afresh) or unreadable (SQLite reports it)
    return static_cast<size_t>(n) != sizeof header || std::memcmp(header, "SQLite format 3", sizeof header) != 0;
}

Opened openDatabase(const fs::path& file) {
    Opened opened;
    if (hasForeignHeader(file)) {
        opened.failure = Failure::BadFile;
        opened.message = "not a database";
        return opened;
    }
    int rc = sqlite3_open_v2(file.c_str(), &opened.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        failWith(opened, rc);
        return opened;
    }
    if (sqlite3_db_readonly(opened.db, "main") == 1) {
        fail(opened, Failure::Unusable, "the file is read-only");
        return opened;
    }
    if (configure(opened)) prepare(opened);
    return opened;
}

// A new folder's entry is only durable once its parent is synced.
void syncFolder(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// mkdir -p, each folder it creates being private to the player.
bool ensureFolder(const fs::path& dir, std::string& error) {
    fs::path built;
    for (const fs::path& part : dir) {
        built /= part;
        struct stat st {};
        if (::stat(built.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            error = built.string() + " is not a folder";
            return false;
        }
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            error = built.string() + ": " + std::strerror(errno);
            return false;
        }
        ::chmod(built.c_str(), 0700); // the umask may have taken bits away
        if (built.has_parent_path()) syncFolder(built.parent_path());
    }
    return true;
}

// Renames the file (and its WAL and shared-memory files, which must not be replayed
// into a fresh database) to "<name>.corrupt-<seconds>[-n]". With `keep`, the file and
// its WAL get that second name as a hard link instead and stay where they are. Empty
// on failure.
fs::path moveAside(const fs::path& file, std::string& error, bool keep = false) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    std::string suffix = ".corrupt-" + std::to_string(seconds);
    std::error_code ec;
    for (int n = 1; fs::exists(file.string() + suffix, ec); ++n)
        suffix = ".corrupt-" + std::to_string(seconds) + "-" + std::to_string(n);
    fs::path target = file.string() + suffix;
    if ((keep ? ::link(file.c_str(), target.c_str()) : ::rename(file.c_str(), target.c_str())) != 0) {
        error = std::strerror(errno);
        return {};
    }
    for (const char* extra : {"-wal", "-shm"}) {
        std::string from = file.string() + extra;
        if (!fs::exists(from, ec)) continue;
        if (!keep) ::rename(from.c_str(), (from + suffix).c_str());
        else if (std::string(extra) == "-wal") ::link(from.c_str(), (from + suffix).c_str());
    }
    return target;
}

float floatFromDouble(double d, float def) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d != d) return def;
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// One row of the prefs table, with its storage class.
struct Row {
    std::string key;
    int type = SQLITE_NULL;
    std::string text;
    sqlite3_int64 integer = 0;
    double real = 0;
};

// Every row that still reads, up to the first the file cannot give; through the WAL,
// which a read-only connection neither checkpoints nor deletes.
std::vector<Row> readRows(const fs::path& file) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            const unsigned char* key = sqlite3_column_text(statement, 0);
            if (!key) continue;
            row.key.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
            row.type = sqlite3_column_type(statement, 1);
            switch (row.type) {
            case SQLITE_TEXT:
                row.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                                static_cast<size_t>(sqlite3_column_bytes(statement, 1)));
                break;
            case SQLITE_INTEGER: row.integer = sqlite3_column_int64(statement, 1); break;
            case SQLITE_FLOAT: row.real = sqlite3_column_double(statement, 1); break;
            default: continue; // no value a store's reader would give
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return rows;
}

// Keeps whatever an unwritable database still holds, so the run starts with the
// player's settings and progress even if it cannot save them.
void copyReadable(const fs::path& file, MemoryPreferenceStore& into) {
    for (const Row& row : readRows(file)) {
        switch (row.type) {
        case SQLITE_TEXT: into.setString(row.key, row.text); break;
        case SQLITE_INTEGER: into.setInt(row.key, static_cast<int>(static_cast<unsigned>(row.integer))); break;
        case SQLITE_FLOAT: into.setFloat(row.key, floatFromDouble(row.real, 0)); break;
        default: break;
        }
    }
}

// A damaged database whose rows still read is replaced by a fresh one holding those
// rows, through steps that a kill at any moment leaves resumable:
//   1. the rows go into "<name>.salvage-new", which is synced and then renamed to
//      "<name>.salvage": from then on a complete replacement exists;
//   2. the damaged file and its WAL get a second name ("<name>.corrupt-<seconds>");
//   3. the WAL and shared-memory files leave the live name, which must not replay them
//      into the replacement, and the replacement is renamed over the damaged file.
// A start that finds "<name>.salvage" redoes steps 2 and 3.
fs::path salvageFile(const fs::path& file) { return file.string() + ".salvage"; }

bool writeRows(const fs::path& target, const std::vector<Row>& rows, std::string& error) {
    std::error_code ec;
    for (const char* extra : {"", "-journal", "-wal", "-shm"}) fs::remove(target.string() + extra, ec);
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    bool ok = sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db, kUpsert, -1, &insert, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        const Row& row = rows[i];
        bindText(insert, 1, row.key);
        if (row.type == SQLITE_TEXT) bindText(insert, 2, row.text);
        else if (row.type == SQLITE_INTEGER) sqlite3_bind_int64(insert, 2, row.integer);
        else sqlite3_bind_double(insert, 2, row.real);
        ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) error = db ? sqlite3_errmsg(db) : "cannot create a database";
    sqlite3_close_v2(db);
    return ok;
}

// Steps 2 and 3 above; the replacement is complete. Empty on failure.
fs::path finishSalvage(const fs::path& file, std::string& error) {
    fs::path aside;
    std::error_code ec;
    if (fs::exists(file, ec)) {
        aside = moveAside(file, error, true);
        if (aside.empty()) return {};
    }
    for (const char* extra : {"-wal", "-shm"}) fs::remove(file.string() + extra, ec);
    syncFolder(file.parent_path());
    if (::rename(salvageFile(file).c_str(), file.c_str()) != 0) {
        error = std::strerror(errno);
        return {};
    }
    syncFolder(file.parent_path());
    return aside.empty() ? file : aside;
}

// `file` is read from when not empty.
std::shared_ptr<PreferenceStore> memoryFallback(const std::string& why, const fs::path& file = {}) {
    Log::warning(kTag, "no usable store (" + why + "); settings and progress are kept for this run only");
    auto memory = std::make_shared<MemoryPreferenceStore>();
    if (!file.empty()) copyReadable(file, *memory);
    return memory;
}

} // namespace

// Runs the select statement for one key and resets it when done.
class SqlitePreferenceStore::Reader {
public:
    Reader(const SqlitePreferenceStore& store, std::string_view key)
        : mLock(store.mMutex), mStatement(store.mStatements.select) {
        bindText(mStatement, 1, key);
        int rc = sqlite3_step(mStatement);
        mFound = rc == SQLITE_ROW;
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            Log::warning(kTag, "cannot read \"" + std::string(key) + "\": " + sqlite3_errmsg(store.mDb));
    }
    ~Reader() {
        sqlite3_reset(mStatement);
        sqlite3_clear_bindings(mStatement);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool found() const { return mFound; }
    bool holds(int type) const { return mFound && sqlite3_column_type(mStatement, 0) == type; }
    sqlite3_stmt* statement() const { return mStatement; }

private:
    std::lock_guard<std::mutex> mLock;
    sqlite3_stmt* mStatement;
    bool mFound = false;
};

fs::path SqlitePreferenceStore::defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Relative values are invalid for XDG and are ignored.
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "padride";
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !home[0]) return {};
    return fs::path(home) / ".local" / "share" / "padride";
}

std::shared_ptr<PreferenceStore> SqlitePreferenceStore::open(const fs::path& dataDir) {
    fs::path dir = dataDir.empty() ? defaultDataDir() : dataDir;
    if (dir.empty()) return memoryFallback("no home folder");
    std::string error;
    if (!ensureFolder(dir, error)) return memoryFallback(error);
    fs::path file = dir / kFileName;

    // One running game per data folder: a second one would save its own progress over
    // the first one's. It gets the progress as it stands, for this run only. The lock
    // goes with the process, however it ends.
    int lockFd = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return memoryFallback(dir.string() + " is in use by another running copy of the game", file);
    }
    struct LockGuard {
        int fd;
        ~LockGuard() {
            if (fd >= 0) ::close(fd);
        }
    } lock{lockFd};

    if (fs::exists(salvageFile(file))) {
        // A start before this one was killed while replacing a damaged file.
        fs::path aside = finishSalvage(file, error);
        if (aside.empty()) return memoryFallback(file.string() + ": finishing a recovery failed: " + error, file);
        Log::warning(kTag, file.string() + ": finished recovering a damaged store");
    }

    Opened opened = openDatabase(file);
    if (opened.failure == Failure::BadFile) {
        std::vector<Row> rows = hasForeignHeader(file) ? std::vector<Row>{} : readRows(file);
        fs::path aside;
        if (!rows.empty()) {
            fs::path building = file.string() + ".salvage-new";
            if (!writeRows(building, rows, error) || ::rename(building.c_str(), salvageFile(file).c_str()) != 0)
                return memoryFallback(file.string() + ": " + opened.message + "; recovering its rows failed: " + error, file);
            syncFolder(dir);
            aside = finishSalvage(file, error);
            if (aside.empty())
                return memoryFallback(file.string() + ": " + opened.message + "; recovering its rows failed: " + error, file);
            Log::warning(kTag, file.string() + " was damaged (" + opened.message + "); kept it as " + aside.string() +
                                   " and started a fresh store with the " + std::to_string(rows.size()) +
                                   " entries that still read");
        } else {
            aside = moveAside(file, error);
            if (aside.empty())
                return memoryFallback(file.string() + ": " + opened.message + "; moving it aside failed: " + error);
            Log::warning(kTag, file.string() + " was unreadable (" + opened.message + "); moved it to " +
                                   aside.string() + " and started a fresh store");
        }
        opened = openDatabase(file);
    }
    if (opened.failure != Failure::None) return memoryFallback(file.string() + ": " + opened.message, file);
    syncFolder(dir);
    auto* store = new SqlitePreferenceStore(opened.db, {opened.select, opened.upsert, opened.remove}, file);
    store->mLockFd = lock.fd;
    lock.fd = -1;
    return std::shared_ptr<PreferenceStore>(store);
}

SqlitePreferenceStore::SqlitePreferenceStore(sqlite3* db, Statements statements, fs::path path)
    : mDb(db), mStatements(statements), mPath(std::move(path)) {}

SqlitePreferenceStore::~SqlitePreferenceStore() {
    if (mLockFd >= 0) ::close(mLockFd);
    sqlite3_finalize(mStatements.select);
    sqlite3_finalize(mStatements.upsert);
    sqlite3_finalize(mStatements.remove);
    sqlite3_close_v2(mDb);
}

std::string SqlitePreferenceStore::getString(std::string_view key) const {
    Reader reader(*this, key);
    if (!reader.holds(SQLITE_TEXT)) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(reader.statement(), 0));
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(reader.statement(), 0)));
}

int SqlitePreferenceStore::getInt(std::string_view key, int def) const {
    Reader reader(*this, key);
    if (!reader.holds(SQLITE_INTEGER)) return def;
    return static_cast<int>(static_cast<unsigned>(sqlite3_column_int64(reader.statement(), 0)));
}

float SqlitePreferenceStore::getFloat(std::string_view key, float def) const {
    Reader reader(*this, key);
    if (!reader.holds(SQLITE_FLOAT)) return def;
    return floatFromDouble(sqlite3_column_double(reader.statement(), 0), def);
}

bool SqlitePreferenceStore::hasKey(std::string_view key) const { return Reader(*this, key).found(); }

template <typename Bind>
void SqlitePreferenceStore::write(std::string_view key, Bind bindValue) {
    std::lock_guard lock(mMutex);
    bindText(mStatements.upsert, 1, key);
    bindValue(mStatements.upsert);
    finishWrite(mStatements.upsert, key);
}

void SqlitePreferenceStore::finishWrite(sqlite3_stmt* statement, std::string_view key) {
    if (sqlite3_step(statement) != SQLITE_DONE)
        Log::warning(kTag, "cannot write \"" + std::string(key) + "\": " + sqlite3_errmsg(mDb));
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

void SqlitePreferenceStore::setString(std::string_view key, std::string_view value) {
    write(key, [value](sqlite3_stmt* s) { bindText(s, 2, value); });
}

void SqlitePreferenceStore::setInt(std::string_view key, int value) {
    write(key, [value](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, value); });
}

void SqlitePreferenceStore::setFloat(std::string_view key, float value) {
    write(key, [value](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, value); });
}

void SqlitePreferenceStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mMutex);
    bindText(mStatements.remove, 1, key);
    finishWrite(mStatements.remove, key);
}

} // namespace eng
