// The persistent preference store of the web build: the page's localStorage, one
// item per key under a prefix ("padride:" unless given), compiled only there
// (LocalStoragePreferenceStoreWeb.cpp).
//
// Each value keeps its type in its first character ("s" text, "i" integer, "f" float,
// then the value), so reads tell a type mismatch as the SQLite store does. Keys and
// text values are stored byte for byte (each byte one character), so any bytes come
// back unchanged. localStorage writes are synchronous: a write has reached the
// browser's store when the call returns, and a reload or a closed tab keeps it. An
// item that does not parse reads as absent (the default) and is left alone until a
// write replaces it; a write the browser refuses (storage full or switched off) is
// logged and the value is kept in memory for the rest of the run.
#pragma once

#include "engine/prefs/PreferenceStore.h"

#include <map>
#include <memory>
#include <string>

namespace eng {

class LocalStoragePreferenceStore : public PreferenceStore {
public:
    static constexpr const char* kPrefix = "padride:";

    // Never fails: without a usable localStorage (a private window may refuse it) it
    // gives a memory store and logs a warning.
    static std::shared_ptr<PreferenceStore> open(const std::string& prefix = kPrefix);

    std::string getString(std::string_view key) const override;
    void setString(std::string_view key, std::string_view value) override;
    int getInt(std::string_view key, int def = 0) const override;
    void setInt(std::string_view key, int value) override;
    float getFloat(std::string_view key, float def = 0) const override;
    void setFloat(std::string_view key, float value) override;
    bool hasKey(std::string_view key) const override;
    void deleteKey(std::string_view key) override;

private:
    explicit LocalStoragePreferenceStore(std::string prefix);
    // The item of `key` with its type character; false when absent or unreadable.
    bool read(std::string_view key, std::string& item) const;
    void write(std::string_view key, const std::string& item);

    std::string mPrefix;
    // Items the browser refused to store: this run still reads them.
    std::map<std::string, std::string, std::less<>> mRefused;
};

} // namespace eng
