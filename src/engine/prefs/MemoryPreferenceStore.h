// A preference store that lives in memory only: tests, and the fallback when the
// player's data folder cannot hold a database.
#pragma once

#include "engine/prefs/PreferenceStore.h"

#include <map>
#include <mutex>
#include <variant>

namespace eng {

class MemoryPreferenceStore : public PreferenceStore {
public:
    using Entry = std::variant<std::string, int, float>;

    std::string getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    int getInt(std::string_view key, int def = 0) const override;
    void setInt(std::string_view key, int value) override;
    float getFloat(std::string_view key, float def = 0) const override;
    void setFloat(std::string_view key, float value) override;
    bool hasKey(std::string_view key) const override;
    void deleteKey(std::string_view key) override;

    size_t size() const;

private:
    template <typename T>
    T get(std::string_view key, T def) const;
    void set(std::string_view key, Entry entry);

    mutable std::mutex mMutex;
    std::map<std::string, Entry, std::less<>> mEntries;
};

} // namespace eng
