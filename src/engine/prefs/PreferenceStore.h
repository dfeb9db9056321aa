// Engine preference store: strings, integers and floats by key, for settings and the
// saved progress.
//
// Contract: a key holds one value of one type. Reading an absent key, or a key that
// holds another type, gives the default ("" for strings). A write replaces the value
// whatever its type. Stores that persist make every write durable when the call
// returns (SqlitePreferenceStore). Main thread by convention; calls are serialised
// anyway. Engine style: camelCase functions, m-prefixed members.
// Depends on engine_core (log); SQLite stays inside SqlitePreferenceStore.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace eng {

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::string getString(std::string_view key) const = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual int getInt(std::string_view key, int def = 0) const = 0;
    virtual void setInt(std::string_view key, int value) = 0;
    virtual float getFloat(std::string_view key, float def = 0) const = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual bool hasKey(std::string_view key) const = 0;
    virtual void deleteKey(std::string_view key) = 0;
};

// The store game code reads and writes. The program installs its persistent store at
// start-up; until then (and in tests that install none) it is an empty memory store.
class Prefs {
public:
    // Valid until the next setCurrent.
    static PreferenceStore& current();
    // Installs `store` (null installs a fresh memory store) and returns the previous one.
    static std::shared_ptr<PreferenceStore> setCurrent(std::shared_ptr<PreferenceStore> store);
};

} // namespace eng
