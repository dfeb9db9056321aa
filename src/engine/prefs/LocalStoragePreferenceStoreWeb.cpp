#include "engine/prefs/LocalStoragePreferenceStore.h"

#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/prefs/MemoryPreferenceStore.h"

#include <emscripten.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace eng {
namespace {

constexpr const char* kTag = "prefs";

// Bytes cross as strings of char codes 0-255, so nothing is lost to UTF-8 decoding.
EM_JS(int, storageUsable, (), {
    try {
        var probe = 'padride-probe';
        localStorage.setItem(probe, '1');
        localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, defineByteStrings, (), {
    if (Module.padrideBytes) return;
    Module.padrideBytes = {
        toString : function(p, n) {
            var s = "";
            for (var i = 0; i < n; i += 4096)
                s += String.fromCharCode.apply(null, HEAPU8.subarray(p + i, p + Math.min(n, i + 4096)));
            return s;
        }
    };
});

// The item's bytes in a malloc'd buffer with its length in *size; null when absent,
// or when it holds characters beyond one byte (not written by us).
EM_JS(char*, storageGet, (const char* key, int keySize, int* size), {
    var value;
    try {
        value = localStorage.getItem(Module.padrideBytes.toString(key, keySize));
    } catch (e) {
        value = null;
    }
    if (value === null) return 0;
    var text = _malloc(value.length + 1);
    for (var i = 0; i < value.length; ++i) {
        var c = value.charCodeAt(i);
        if (c > 255) {
            _free(text);
            return 0;
        }
        HEAPU8[text + i] = c;
    }
    HEAP32[size >> 2] = value.length;
    return text;
});

EM_JS(int, storageSet, (const char* key, int keySize, const char* value, int valueSize), {
    try {
        var b = Module.padrideBytes;
        localStorage.setItem(b.toString(key, keySize), b.toString(value, valueSize));
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, storageRemove, (const char* key, int keySize), {
    try {
        localStorage.removeItem(Module.padrideBytes.toString(key, keySize));
    } catch (e) {
    }
});

std::string floatText(float value) {
    char buffer[32];
    int n = std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(value)); // round-trips
    return std::string(buffer, static_cast<size_t>(n > 0 ? n : 0));
}

} // namespace

std::shared_ptr<PreferenceStore> LocalStoragePreferenceStore::open(const std::string& prefix) {
    if (!storageUsable()) {
        Log::warning(kTag, "the browser keeps no local storage for this page; settings and progress are kept for "
                           "this run only");
        return std::make_shared<MemoryPreferenceStore>();
    }
    defineByteStrings();
    return std::shared_ptr<PreferenceStore>(new LocalStoragePreferenceStore(prefix));
}

LocalStoragePreferenceStore::LocalStoragePreferenceStore(std::string prefix) : mPrefix(std::move(prefix)) {}

bool LocalStoragePreferenceStore::read(std::string_view key, std::string& item) const {
    if (auto it = mRefused.find(key); it != mRefused.end()) {
        item = it->second;
        return true;
    }
    std::string name = mPrefix + std::string(key);
    int size = 0;
    char* bytes = storageGet(name.data(), static_cast<int>(name.size()), &size);
    if (!bytes) return false;
    item.assign(bytes, static_cast<size_t>(size));
    std::free(bytes);
    return !item.empty() && (item[0] == 's' || item[0] == 'i' || item[0] == 'f');
}

void LocalStoragePreferenceStore::write(std::string_view key, const std::string& item) {
    std::string name = mPrefix + std::string(key);
    if (storageSet(name.data(), static_cast<int>(name.size()), item.data(), static_cast<int>(item.size()))) {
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
    if (auto it = mRefused.find(key); it != mRefused.end()) mRefused.erase(it);
    std::string name = mPrefix + std::string(key);
    storageRemove(name.data(), static_cast<int>(name.size()));
}

} // namespace eng
