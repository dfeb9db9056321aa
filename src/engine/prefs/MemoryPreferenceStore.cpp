/*
 * Keeps typed values in a map behind one mutex; the typed getters and setters all go through get
 * and set, which take the non-recursive lock themselves and so must not be called with it held.
 */
#include "engine/prefs/MemoryPreferenceStore.h"

namespace eng {

template <typename T>
T MemoryPreferenceStore::get(std::string_view key, T def) const {
    std::lock_guard lock(mMutex);
    auto it = mEntries.find(key);
    if (it == mEntries.end()) return def;
    // get_if gives null when the entry holds another type, with no conversion: after setInt("a",
    // 3), getFloat("a", 1) returns 1.
    const T* value = std::get_if<T>(&it->second);
    return value ? *value : def;
}

void MemoryPreferenceStore::set(std::string_view key, Entry entry) {
    std::lock_guard lock(mMutex);
    // The map's std::less<> lets find take the view directly, so a std::string key is built only
    // for a new entry.
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        mEntries.emplace(std::string(key), std::move(entry));
    else
        it->second = std::move(entry);
}

std::string MemoryPreferenceStore::getString(std::string_view key) const { return get<std::string>(key, {}); }
// The copy is owned by the entry, so the caller's buffer may go once this returns.
void MemoryPreferenceStore::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }
int MemoryPreferenceStore::getInt(std::string_view key, int def) const { return get<int>(key, def); }
void MemoryPreferenceStore::setInt(std::string_view key, int value) { set(key, value); }
float MemoryPreferenceStore::getFloat(std::string_view key, float def) const { return get<float>(key, def); }
void MemoryPreferenceStore::setFloat(std::string_view key, float value) { set(key, value); }

bool MemoryPreferenceStore::hasKey(std::string_view key) const {
    std::lock_guard lock(mMutex);
    return mEntries.find(key) != mEntries.end();
}

void MemoryPreferenceStore::deleteKey(std::string_view key) {
    std::lock_guard lock(mMutex);
    auto it = mEntries.find(key);
    if (it != mEntries.end()) mEntries.erase(it);
}

size_t MemoryPreferenceStore::size() const {
    std::lock_guard lock(mMutex);
    return mEntries.size();
}

} // namespace eng
