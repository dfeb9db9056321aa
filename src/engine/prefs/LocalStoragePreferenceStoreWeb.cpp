/*
 * Keeps typed preferences in the page's localStorage, with a map in memory for what the browser
 * refuses. The setters build a string with a type character and hand it to write(); the getters go
 * through read() and then check that character. read() looks in mRefused first, so a refused write
 * hides the older item in the browser until a write succeeds or the key is deleted.
 */
#include "engine/prefs/LocalStoragePreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/prefs/LocalStorage.h"
#include "engine/prefs/MemoryPreferenceStore.h"

#include <charconv>
#include <cstdio>

namespace eng {
namespace {

constexpr const char* kTag = "prefs";

std::string floatText(float value) {
    char buffer[32];
    // The longest finite results, such as -1.17549435e-38, take 15 characters, well within the
    // buffer.
    int n = std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value)); // round-trips
    return std::string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

} // namespace

std::shared_ptr<PreferenceStore> LocalStoragePreferenceStore::open(const std::string& prefix) {
    if (!LocalStorage::usable()) {
        Log::warning(kTag, "the browser keeps no local storage for this page; settings and progress are kept for "
                           "this run only");
        return std::make_shared<MemoryPreferenceStore>();
    }
    // The constructor is private, so make_shared could not call it.
    return std::shared_ptr<PreferenceStore>(new LocalStoragePreferenceStore(prefix));
}

LocalStoragePreferenceStore::LocalStoragePreferenceStore(std::string prefix) : mPrefix(std::move(prefix)) {}

bool LocalStoragePreferenceStore::read(std::string_view key, std::string& item) const {
    if (auto it = mRefused.find(key); it != mRefused.end()) {
        item = it->second;
        return true;
    }
    std::optional<std::string> value = LocalStorage::get(mPrefix + std::string(key));
    if (!value) return false;
    item = std::move(*value);
    // True promises at least the type character, so callers may look at item[0] once this has
    // succeeded.
    return !item.empty() && (item[0] == 's' || item[0] == 'i' || item[0] == 'f');
}

void LocalStoragePreferenceStore::write(std::string_view key, const std::string& item) {
    if (LocalStorage::set(mPrefix + std::string(key), item)) {
        // Left there, the refused value would go on hiding the one just stored.
        if (auto it = mRefused.find(key); it != mRefused.end()) mRefused.erase(it);
        return;
    }
    Log::warning(kTag, "cannot write \"" + std::string(key) + "\": the browser refused it (storage full?); kept "
                       "for this run only");
    mRefused.insert_or_assign(std::string(key), item);
}

std::string LocalStoragePreferenceStore::getString(std::string_view key) const {
    std::string item;
    if (!read(key, item) || item[0] != 's') return {};
    return item.substr(1);
}

int LocalStoragePreferenceStore::getInt(std::string_view key, int def) const {
    std::string item;
    if (!read(key, item) || item[0] != 'i') return def;
    int value = 0;
    auto [end, error] = std::from_chars(item.data() + 1, item.data() + item.size(), value);
    // The whole rest must be a number: "i42" gives 42, while "i", "i42x" and a value too large for
    // int give `def`.
    if (error != std::errc() || end != item.data() + item.size()) return def;
    return value;
}

float LocalStoragePreferenceStore::getFloat(std::string_view key, float def) const {
    std::string item;
    if (!read(key, item) || item[0] != 'f') return def;
    auto value = json::parseFloat(std::string_view(item).substr(1));
    return value ? *value : def;
}

bool LocalStoragePreferenceStore::hasKey(std::string_view key) const {
    std::string item;
    return read(key, item);
}

void LocalStoragePreferenceStore::setString(std::string_view key, std::string_view value) {
    write(key, "s" + std::string(value));
}

void LocalStoragePreferenceStore::setInt(std::string_view key, int value) { write(key, "i" + std::to_string(value)); }

void LocalStoragePreferenceStore::setFloat(std::string_view key, float value) { write(key, "f" + floatText(value)); }

void LocalStoragePreferenceStore::deleteKey(std::string_view key) {
    // Both places are cleared; otherwise the copy left in one of them would still be read.
    if (auto it = mRefused.find(key); it != mRefused.end()) mRefused.erase(it);
    LocalStorage::remove(mPrefix + std::string(key));
}

} // namespace eng
