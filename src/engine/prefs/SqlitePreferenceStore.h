// The persistent preference store: one SQLite database in the player's data folder,
// in WAL mode with synchronous=FULL. Each write is its own transaction and its commit
// has reached the disk when the call returns, so a process killed at any moment leaves
// every key with either its old or its new value.
#pragma once

#include "engine/prefs/PreferenceStore.h"

#include <filesystem>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class SqlitePreferenceStore : public PreferenceStore {
public:
    static constexpr const char* kFileName = "preferences.db";

    // $XDG_DATA_HOME/padride when that variable is an absolute path, else
    // ~/.local/share/padride; empty when no home folder is known.
    static std::filesystem::path defaultDataDir();

    // Opens or creates the store in `dataDir` (defaultDataDir() when empty), creating
    // missing folders with mode 0700. Never fails: a file that is not a usable database
    // is renamed aside and a fresh one started with the entries that still read from it;
    // a folder that cannot hold a database, or one that another running copy of the game
    // holds, gives a memory store holding whatever could still be read. All log a warning.
    static std::shared_ptr<PreferenceStore> open(const std::filesystem::path& dataDir = {});

    ~SqlitePreferenceStore() override;
    SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
    SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

    std::string getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    int getInt(std::string_view key, int def = 0) const override;
    void setInt(std::string_view key, int value) override;
    float getFloat(std::string_view key, float def = 0) const override;
    void setFloat(std::string_view key, float value) override;
    bool hasKey(std::string_view key) const override;
    void deleteKey(std::string_view key) override;

    const std::filesystem::path& path() const { return mPath; }

private:
    struct Statements {
        sqlite3_stmt* select = nullptr;
        sqlite3_stmt* upsert = nullptr;
        sqlite3_stmt* remove = nullptr;
    };
    class Reader;

    SqlitePreferenceStore(sqlite3* db, Statements statements, std::filesystem::path path);

    template <typename Bind>
    void write(std::string_view key, Bind bindValue);
    void finishWrite(sqlite3_stmt* statement, std::string_view key);

    mutable std::mutex mMutex;
    sqlite3* mDb;
    Statements mStatements;
    std::filesystem::path mPath;
    int mLockFd = -1; // held for the store's life: one game per data folder
};

} // namespace eng
