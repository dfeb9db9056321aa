/*
 * Checks the preference stores from plain reads and writes up to crash recovery. One typed fixture
 * runs the same behaviour checks against the memory store and the SQLite store, and the rest
 * covers what SQLite adds: values surviving a reopen, folder creation, damaged files, a second
 * opener and a writer killed mid-write. The SQLite tests work in throwaway folders and mostly open
 * through a helper that reports a failure when it gets the memory fallback. A folder serves one
 * live SQLite store at a time, so a test must let go of its store before it opens the same folder
 * again. Recovery tests prepare files on disk by hand, open the store, then inspect both its
 * values and the files left behind.
 */
#include "engine/core/Log.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/prefs/SqlitePreferenceStore.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Owns a fresh folder for one test and deletes it with its contents on destruction. A store opened
// inside must be destroyed first, so declare the folder before the store.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "padride-prefs-XXXXXX").string();
        // mkdtemp fills in the X's within the string itself, so the path can be taken from it only
        // after this call.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        mPath = pattern;
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test program.
        std::error_code ec;
        fs::remove_all(mPath, ec);
    }
    // A copy would delete the same folder a second time, perhaps while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return mPath; }

private:
    fs::path mPath;
};

// Reads byte for byte, so results can be compared with what was written. A file that cannot be
// opened reads as an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Searching backwards from position 0 can match only at the start of the name, which makes this a
// prefix test. The order of the results is whatever the directory listing gives.
std::vector<fs::path> filesStartingWith(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// open() can hand back a memory store instead of failing, and most checks would still pass on
// that. The cast catches it. The check is an EXPECT because ASSERT cannot be used in a function
// that returns a value.
std::shared_ptr<eng::PreferenceStore> openSqlite(const fs::path& dir) {
    auto store = eng::SqlitePreferenceStore::open(dir);
    EXPECT_NE(dynamic_cast<eng::SqlitePreferenceStore*>(store.get()), nullptr) << "fell back to memory";
    return store;
}

struct MemoryStore {
    std::shared_ptr<eng::PreferenceStore> make() { return std::make_shared<eng::MemoryPreferenceStore>(); }
};

// The folder lives in the factory, so it lasts as long as the fixture that holds the factory.
struct SqliteStore {
    TempDir dir;
    std::shared_ptr<eng::PreferenceStore> make() { return openSqlite(dir.path()); }
};

} // namespace

template <typename Factory>
class PrefsStore : public ::testing::Test {
protected:
    // Declaration order matters: the store is made from the factory, and is destroyed before it,
    // so the SQLite store closes before its folder is deleted.
    Factory factory;
    std::shared_ptr<eng::PreferenceStore> store = factory.make();
};

using StoreKinds = ::testing::Types<MemoryStore, SqliteStore>;
TYPED_TEST_SUITE(PrefsStore, StoreKinds);

TYPED_TEST(PrefsStore, AbsentKeysGiveDefaults) {
    auto& s = *this->store;
    EXPECT_EQ(s.getString("missing"), "");
    EXPECT_EQ(s.getInt("missing"), 0);
    EXPECT_EQ(s.getInt("missing", 42), 42);
    EXPECT_EQ(s.getFloat("missing", 1.5f), 1.5f);
    EXPECT_FALSE(s.hasKey("missing"));
    // Deleting a key that was never there must be harmless and must not create it.
    s.deleteKey("missing");
    EXPECT_FALSE(s.hasKey("missing"));
}

TYPED_TEST(PrefsStore, ValuesReadBackAsWritten) {
    auto& s = *this->store;
    // Keys are arbitrary text: the empty string, quotes, SQL fragments and UTF-8 bytes must all be
    // stored as plain data.
    const std::string keys[] = {"", "SavedData", "it's", "x'); DROP TABLE prefs;--", "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87"};
    // The explicit length 10 keeps the zero byte and what follows it; without it the string would
    // end after "nul".
    const std::string strings[] = {"", "{\"GameCoin\":0}", std::string("nul\0inside", 10), std::string(100000, 'z')};
    for (const auto& key : keys) {
        SCOPED_TRACE("key " + key);
        for (const auto& value : strings) {
            s.setString(key, value);
            EXPECT_TRUE(s.hasKey(key));
            EXPECT_EQ(s.getString(key), value);
        }
        // The default passed to the getter is 5, which is not among the values, so a lost write
        // cannot pass for a correct read. The key still holds a string here, so the first write
        // also changes its type.
        for (int value : {0, -1, INT_MIN, INT_MAX}) {
            s.setInt(key, value);
            EXPECT_EQ(s.getInt(key, 5), value);
        }
        // The comparison is exact, so a float may not lose bits on its way through the store.
        // 1e-38f is below the smallest normal float and 3.4e38f is close to the largest.
        for (float value : {0.6667f, -2.5f, 1e-38f, 3.4e38f}) {
            s.setFloat(key, value);
            EXPECT_EQ(s.getFloat(key, 5), value);
        }
        s.deleteKey(key);
        EXPECT_FALSE(s.hasKey(key));
    }
}

// Values are not converted between types: the string "12" does not read as the integer 12, nor the
// integer 3 as 3.0f. The getter falls back to its default just as for an absent key.
TYPED_TEST(PrefsStore, TypeMismatchGivesTheDefault) {
    auto& s = *this->store;
    s.setString("s", "12");
    s.setInt("i", 3);
    s.setFloat("f", 0.5f);
    EXPECT_EQ(s.getInt("s", 7), 7);
    EXPECT_EQ(s.getFloat("s", 1.5f), 1.5f);
    EXPECT_EQ(s.getString("i"), "");
    EXPECT_EQ(s.getFloat("i", 2.0f), 2.0f);
    EXPECT_EQ(s.getString("f"), "");
    EXPECT_EQ(s.getInt("f", 9), 9);
    // A write replaces the value whatever type it had.
    s.setInt("s", 4);
    EXPECT_EQ(s.getInt("s"), 4);
    EXPECT_EQ(s.getString("s"), "");
}

TEST(PrefsCurrent, DefaultsToMemoryAndSwaps) {
    auto installed = std::make_shared<eng::MemoryPreferenceStore>();
    auto previous = eng::Prefs::setCurrent(installed);
    ASSERT_NE(previous, nullptr);
    eng::Prefs::current().setInt("bgmVol", 1);
    EXPECT_EQ(installed->getInt("bgmVol"), 1);

    // setCurrent returns the store it replaces, compared here by pointer. Passing null installs an
    // empty memory store, so current() still has something to refer to.
    EXPECT_EQ(eng::Prefs::setCurrent(nullptr), installed);
    EXPECT_FALSE(eng::Prefs::current().hasKey("bgmVol")); // a fresh memory store
    // The current store is shared by the whole process, so the one found at the start goes back
    // for later tests.
    eng::Prefs::setCurrent(previous);
}

// The first store closes at the end of its block; while it lived, the second open would get a
// memory store. The deleted key shows that removals reach the file as well as writes.
TEST(PrefsSqlite, ValuesSurviveReopen) {
    TempDir dir;
    {
        auto store = openSqlite(dir.path());
        store->setString("SavedData", "{}");
        store->setInt("LEVEL", 7);
        store->setFloat("sfxVol", 0.25f);
        store->setInt("gone", 1);
        store->deleteKey("gone");
    }
    auto store = openSqlite(dir.path());
    EXPECT_EQ(store->getString("SavedData"), "{}");
    EXPECT_EQ(store->getInt("LEVEL"), 7);
    EXPECT_EQ(store->getFloat("sfxVol"), 0.25f);
    EXPECT_FALSE(store->hasKey("gone"));
}

TEST(PrefsSqlite, CreatesMissingFoldersPrivate) {
    TempDir dir;
    fs::path nested = dir.path() / "share" / "padride";
    auto store = openSqlite(nested);
    // Both levels are checked, since the parent "share" is created along the way too and must also
    // be open to its owner alone.
    for (const fs::path& folder : {dir.path() / "share", nested}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(fs::exists(nested / eng::SqlitePreferenceStore::kFileName));
}

TEST(PrefsSqlite, DefaultDataDirFollowsXdg) {
    // Remembers a variable and restores it on destruction. The optional keeps "unset" apart from
    // "set to empty", which the cases below also treat as separate inputs.
    struct SavedEnv {
        std::string name;
        std::optional<std::string> value;
        explicit SavedEnv(std::string n) : name(std::move(n)) {
            if (const char* v = std::getenv(name.c_str())) value = v;
        }
        ~SavedEnv() { value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str()); }
    } xdg("XDG_DATA_HOME"), home("HOME");

    struct Case {
        const char* xdg; // nullptr: unset
        const char* expected;
    } cases[] = {
        {"/data/xdg", "/data/xdg/padride"},
        {nullptr, "/home/player/.local/share/padride"},
        {"", "/home/player/.local/share/padride"},
        {"relative/dir", "/home/player/.local/share/padride"}, // XDG ignores relative paths
    };
    ::setenv("HOME", "/home/player", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(eng::SqlitePreferenceStore::defaultDataDir(), fs::path(c.expected));
    }
}

TEST(PrefsSqlite, UnreadableFileIsMovedAsideAndAFreshStoreStarts) {
    // A fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
        bool staleWal;
    } cases[] = {
        {"short text", "not a database", false},
        {"random bytes", noise, false},
        {"database header then noise", std::string("SQLite format 3\0", 16) + noise, false},
        {"random bytes with a stale WAL", noise, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::path file = dir.path() / eng::SqlitePreferenceStore::kFileName;
        writeFile(file, c.bytes);
        if (c.staleWal) writeFile(file.string() + "-wal", noise);

        // Capture has to begin before the open, because the warning is logged during it.
        eng::LogCapture log;
        {
            auto store = openSqlite(dir.path());
            ASSERT_NE(store, nullptr);
            EXPECT_TRUE(log.contains("moved it to")) << "no warning logged";
            EXPECT_FALSE(store->hasKey("SavedData"));
            store->setString("SavedData", "{\"GameCoin\":5}");
        }
        // The WAL's name continues with "-wal" after the database name, so this prefix counts only
        // the database file itself.
        auto aside = filesStartingWith(dir.path(), std::string(eng::SqlitePreferenceStore::kFileName) + ".corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), c.bytes);
        if (c.staleWal) {
            EXPECT_EQ(filesStartingWith(dir.path(), "preferences.db-wal.corrupt-").size(), 1u);
        }

        // Clearing drops the first open's warning, so an empty log now means that the fresh store
        // opened without complaint.
        log.clear();
        auto reopened = openSqlite(dir.path());
        EXPECT_EQ(reopened->getString("SavedData"), "{\"GameCoin\":5}");
        EXPECT_EQ(log.lines().size(), 0u);
    }
}

// Each case makes the database impossible to create: one needs a folder beneath a regular file,
// the other finds a directory where the file belongs. The store is opened directly because the
// memory fallback is the expected result.
TEST(PrefsSqlite, UnusableFolderFallsBackToMemory) {
    TempDir dir;
    writeFile(dir.path() / "plain-file", "x");
    fs::create_directories(dir.path() / "db-is-folder" / eng::SqlitePreferenceStore::kFileName);
    struct Case {
        const char* name;
        fs::path dataDir;
    } cases[] = {
        {"data folder below a file", dir.path() / "plain-file" / "padride"},
        {"database path is a folder", dir.path() / "db-is-folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        eng::LogCapture log;
        auto store = eng::SqlitePreferenceStore::open(c.dataDir);
        ASSERT_NE(dynamic_cast<eng::MemoryPreferenceStore*>(store.get()), nullptr);
        EXPECT_TRUE(log.contains("kept for this run only"));
        store->setInt("LEVEL", 3);
        EXPECT_EQ(store->getInt("LEVEL"), 3);
    }
}

namespace {

// A store whose freelist is damaged: SQLite's quick check fails, every row still reads.
void writeDamagedStore(const fs::path& dir) {
    {
        auto store = openSqlite(dir);
        store->setString("SavedData", R"({"GameCoin":5000,"GameLevel":40})");
        store->setString("BackupData", R"({"GameCoin":5000,"GameLevel":40})");
        store->setFloat("bgmVol", 0.25f);
        store->setInt("count", -3);
        // The long value needs several pages. Replacing it with "x" releases them, and SQLite
        // lists released pages in the freelist, the part damaged below.
        store->setString("junk", std::string(20000, 'j')); // pages that go to the freelist
        store->setString("junk", "x");
    } // the last connection checkpoints the WAL into the file
    fs::path file = dir / eng::SqlitePreferenceStore::kFileName;
    std::string bytes = readFile(file);
    // Reads a big-endian 32-bit number, as the SQLite header stores them. The cast to unsigned
    // char stops bytes of 0x80 and above from being sign-extended into the higher bits.
    auto be32 = [&](size_t at) {
        return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
    };
    // The header keeps the page size in bytes 16 and 17: 0x10 0x00 gives 4096.
    size_t pageSize = (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    // Bytes 32 to 35 hold the number of the first freelist trunk page, or 0 if there is none.
    uint32_t trunk = be32(32);
    ASSERT_GT(trunk, 1u) << "no freelist to damage";
    // Pages count from 1, and a trunk page starts with a 4-byte link to the next trunk, followed
    // by its leaf count. With 4096-byte pages and trunk 5 the count is at 4 * 4096 + 4 = 16388.
    size_t leafCount = (trunk - 1) * pageSize + 4;
    bytes[leafCount] = 0;
    bytes[leafCount + 1] = 0;
    bytes[leafCount + 2] = 0x03;
    bytes[leafCount + 3] = static_cast<char>(0xe7); // 999 leaves that do not exist
    writeFile(file, bytes);
}

// Must match the five entries that writeDamagedStore writes, also counted in the log message that
// the rebuild test expects.
void expectSalvaged(const eng::PreferenceStore& store) {
    EXPECT_EQ(store.getString("SavedData"), R"({"GameCoin":5000,"GameLevel":40})");
    EXPECT_EQ(store.getString("BackupData"), R"({"GameCoin":5000,"GameLevel":40})");
    EXPECT_EQ(store.getFloat("bgmVol"), 0.25f);
    EXPECT_EQ(store.getInt("count"), -3);
    EXPECT_EQ(store.getString("junk"), "x");
}

} // namespace

TEST(PrefsSqlite, ADamagedStoreWhoseRowsReadIsRebuiltWithThem) {
    TempDir dir;
    writeDamagedStore(dir.path());
    fs::path file = dir.path() / eng::SqlitePreferenceStore::kFileName;
    // Taken before the open, which replaces the file, so the copy set aside can be compared byte
    // for byte.
    std::string damaged = readFile(file);
    {
        eng::LogCapture log;
        auto store = openSqlite(dir.path());
        EXPECT_TRUE(log.contains("started a fresh store with the 5 entries that still read")) << log.lines().size();
        expectSalvaged(*store);
        store->setInt("after", 1);
    }
    auto aside = filesStartingWith(dir.path(), std::string(eng::SqlitePreferenceStore::kFileName) + ".corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), damaged) << "the damaged file is kept as it was";
    // The prefix covers both ".salvage" and ".salvage-new", so neither working file may remain.
    EXPECT_TRUE(filesStartingWith(dir.path(), "preferences.db.salvage").empty());

    eng::LogCapture log;
    auto reopened = openSqlite(dir.path());
    expectSalvaged(*reopened);
    EXPECT_EQ(reopened->getInt("after"), 1);
    EXPECT_TRUE(log.lines().empty()) << "the rebuilt store passes its check";
}

// The states a kill can leave the rebuild in, each resumed by the next start.
TEST(PrefsSqlite, AKilledRebuildIsResumedByTheNextStart) {
    // A finished replacement, made once and copied into each state.
    TempDir source;
    writeDamagedStore(source.path());
    // The returned store is a temporary that closes at the end of this statement, so the rebuilt
    // file is complete before it is read.
    openSqlite(source.path());
    std::string rebuilt = readFile(source.path() / eng::SqlitePreferenceStore::kFileName);

    std::mt19937 random(3);
    std::string noise(8192, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    // Each row describes the files a kill would leave at one stage of the rebuild, in the order
    // the stages happen. The flags decide which files are laid out before the store is opened.
    struct Case {
        const char* name;
        bool half;     // a partly written ".salvage-new"
        bool complete; // ".salvage" in place
        bool staleWal; // the damaged file's WAL still beside it
        bool linked;   // the second name already given
    } cases[] = {
        {"while the rows were written", true, false, false, false},
        {"after the replacement was complete", false, true, true, false},
        {"after the second name", false, true, true, true},
        {"after the WAL left", false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeDamagedStore(dir.path());
        fs::path file = dir.path() / eng::SqlitePreferenceStore::kFileName;
        std::string damaged = readFile(file);
        // Half a replacement must not be taken for a finished one; the rows have to come from the
        // damaged file again.
        if (c.half) writeFile(file.string() + ".salvage-new", rebuilt.substr(0, rebuilt.size() / 2));
        if (c.complete) writeFile(file.string() + ".salvage", rebuilt);
        // This noise stands beside the database under the name SQLite uses for its WAL, and must
        // not end up applied to the replacement.
        if (c.staleWal) writeFile(file.string() + "-wal", noise);
        // A hard link gives the same file a second name, so the damaged bytes stay reachable when
        // the replacement takes over the first name.
        if (c.linked) fs::create_hard_link(file, file.string() + ".corrupt-1");
        {
            auto store = openSqlite(dir.path());
            expectSalvaged(*store);
        }
        EXPECT_FALSE(fs::exists(file.string() + ".salvage"));
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
        auto aside = filesStartingWith(dir.path(), "preferences.db.corrupt-");
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(readFile(aside[0]), damaged);
        // A second open shows that the resumed rebuild left a store that lasts, not just values
        // good for one run.
        auto reopened = openSqlite(dir.path());
        expectSalvaged(*reopened);
    }
}

TEST(PrefsSqlite, ASecondGameOnTheSameFolderRunsOnMemory) {
    TempDir dir;
    auto first = openSqlite(dir.path());
    first->setString("SavedData", R"({"GameLevel":40})");

    eng::LogCapture log;
    // This opens within the same process, so the folder must count as taken even between two
    // stores of one program.
    auto second = eng::SqlitePreferenceStore::open(dir.path());
    ASSERT_NE(dynamic_cast<eng::MemoryPreferenceStore*>(second.get()), nullptr);
    EXPECT_TRUE(log.contains("is in use by another running copy of the game"));
    EXPECT_EQ(second->getString("SavedData"), R"({"GameLevel":40})") << "starts with the progress as it stands";
    second->setString("SavedData", R"({"GameLevel":2})");
    EXPECT_EQ(first->getString("SavedData"), R"({"GameLevel":40})") << "the second's saves stay in its memory";

    // Another process too, and only while the first runs.
    auto inChild = [&] {
        // The child reports through its exit code: 1 for a SQLite store, 2 for the memory
        // fallback; -1 means it did not exit normally. It leaves with _exit so that it does not
        // run the parent's destructors, which would delete the shared folder.
        pid_t child = ::fork();
        if (child == 0) {
            auto store = eng::SqlitePreferenceStore::open(dir.path());
            ::_exit(dynamic_cast<eng::SqlitePreferenceStore*>(store.get()) ? 1 : 2);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(inChild(), 2);
    // Closing the first store frees the folder, so the next child gets SQLite. That child exits
    // without closing its store, and the third open shows that its claim ended with the process.
    first.reset();
    EXPECT_EQ(inChild(), 1);
    auto third = openSqlite(dir.path());
    EXPECT_EQ(third->getString("SavedData"), R"({"GameLevel":40})");
}

// A child process rewrites a few keys in rounds, reporting each write that returned,
// and is killed at a random moment. The store must then hold exactly a prefix of the
// write sequence: every acknowledged write, at most the one in flight, nothing torn.
namespace {

constexpr int kDurableKeys = 5;
constexpr int kWritesPerRound = kDurableKeys + 1; // the strings, then the integer "round"

std::string durableKey(int j) { return "key" + std::to_string(j); }

// Lengths up to a few pages, so that values spill into overflow pages.
std::string durableValue(int j, int round) {
    // The length and the fill letter both change with key and round, so a mix of two writes does
    // not match either one. For j = 2 and round = 10 the length is (9770 + 262) % 9000 = 1032 and
    // the letter is 'm'.
    size_t length = static_cast<size_t>((round * 977 + j * 131) % 9000);
    return "k" + std::to_string(j) + ":r" + std::to_string(round) + ":" +
           std::string(length, static_cast<char>('a' + (round + j) % 26));
}

// The round a stored value was written in, or empty when it is not a whole value.
std::optional<int> durableRound(int j, const std::string& value) {
    std::string prefix = "k" + std::to_string(j) + ":r";
    if (value.rfind(prefix, 0) != 0) return std::nullopt;
    size_t colon = value.find(':', prefix.size());
    if (colon == std::string::npos) return std::nullopt;
    // atoi gives 0 for text that is no number, which is harmless because the whole value is then
    // rebuilt from the round and compared.
    int round = std::atoi(value.substr(prefix.size(), colon - prefix.size()).c_str());
    if (value != durableValue(j, round)) return std::nullopt;
    return round;
}

// Runs in the child process and does not return to the test. Each byte sent means that one write
// has returned. Bytes already in the pipe outlive the process, so the parent can count them after
// the kill.
[[noreturn]] void runDurableWriter(const fs::path& dir, int fromRound, int ackFd) {
    auto store = eng::SqlitePreferenceStore::open(dir);
    for (int round = fromRound; round < fromRound + 100000; ++round) {
        for (int j = 0; j < kWritesPerRound; ++j) {
            if (j < kDurableKeys) {
                store->setString(durableKey(j), durableValue(j, round));
            } else {
                store->setInt("round", round);
            }
            char ack = 1;
            if (::write(ackFd, &ack, 1) != 1) ::_exit(2);
        }
    }
    ::_exit(0);
}

// Reads until end of file, which comes only when all write ends are closed: the parent must have
// closed its own and the child must be gone, or this blocks.
size_t countAcks(int fd) {
    size_t count = 0;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) count += static_cast<size_t>(n);
    return count;
}

// Rounds per key (the last entry is the integer) after the first `writes` writes.
std::vector<int> afterWrites(std::vector<int> state, int fromRound, size_t writes) {
    // Writes go round the keys in order, so write i lands in slot i % 6 with round fromRound + i /
    // 6. From all 3s with fromRound 4, eight writes give 5 5 4 4 4 4.
    for (size_t i = 0; i < writes; ++i)
        state[i % kWritesPerRound] = fromRound + static_cast<int>(i / kWritesPerRound);
    return state;
}

// An absent key reads as an empty string, which durableRound rejects, so a missing key and a
// garbled one both make the result empty.
std::optional<std::vector<int>> readDurableState(const eng::PreferenceStore& store) {
    std::vector<int> state;
    for (int j = 0; j < kDurableKeys; ++j) {
        std::optional<int> round = durableRound(j, store.getString(durableKey(j)));
        if (!round) return std::nullopt;
        state.push_back(*round);
    }
    state.push_back(store.getInt("round", -1));
    return state;
}

std::string describe(const std::vector<int>& state) {
    std::string text;
    for (int round : state) text += std::to_string(round) + " ";
    return text;
}

} // namespace

TEST(PrefsDurability, KilledWriterLeavesOldOrNewValues) {
    TempDir dir;
    std::vector<int> state(kWritesPerRound, 0);
    {
        auto store = openSqlite(dir.path());
        // Round 0 is written for each key so that the stored values agree with the zeros in state
        // before the first trial.
        for (int j = 0; j < kDurableKeys; ++j) store->setString(durableKey(j), durableValue(j, 0));
        store->setInt("round", 0);
    }
    eng::Log::setQuiet(true);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> delayMicros(0, 12000);
    size_t acknowledged = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Key 0 is written first in a round, so its round is the highest of all. Starting one
        // above it makes each new write differ from what is stored: after 5 5 4 4 4 4 the next
        // writer starts at 6.
        int fromRound = state[0] + 1;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            runDurableWriter(dir.path(), fromRound, fds[1]);
        }
        ::close(fds[1]);
        // Kill only once the writer is writing, so a slow machine still kills mid-write.
        char first = 0;
        // Blocks until the first write is acknowledged. If the child ends without writing, the
        // read returns 0 instead of hanging, because the parent has closed its own write end.
        ASSERT_EQ(::read(fds[0], &first, 1), 1) << "the writer never wrote";
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // The 1 is the acknowledgement already taken from the pipe by the read above.
        size_t acks = 1 + countAcks(fds[0]);
        ::close(fds[0]);
        acknowledged += acks;

        // Opens only after waitpid, when the child no longer holds the folder. It closes at the
        // end of the iteration, before the next fork, so the next writer can get the folder in its
        // turn.
        auto store = openSqlite(dir.path());
        auto found = readDurableState(*store);
        ASSERT_TRUE(found.has_value()) << "a key is missing or garbled";
        auto landed = afterWrites(state, fromRound, acks);
        // The kill can fall after a write reached the file but before its byte was sent, so one
        // write more than was acknowledged is also a correct outcome.
        auto inFlight = afterWrites(state, fromRound, acks + 1);
        ASSERT_TRUE(*found == landed || *found == inFlight)
            << "found " << describe(*found) << "after " << acks << " acknowledged writes; expected "
            << describe(landed) << "or " << describe(inFlight);
        // Continues from what was really found, which may include that unacknowledged write.
        state = *found;
    }
    eng::Log::setQuiet(false);
    std::cout << acknowledged << " acknowledged writes over 200 kills\n";
}
