/*
 * Reaches the page's localStorage through small JavaScript functions. Each public method calls
 * ready() first, which puts the byte-string helpers on Module, and then passes pointers with
 * lengths. Strings come back in malloc'd buffers, their size through an int, and the C++ side
 * copies and frees them. What the storage calls throw is caught in JavaScript and never reaches
 * C++.
 */
#include "engine/prefs/LocalStorage.h"

#include <emscripten.h>

#include <cstdlib>

namespace eng {
namespace {

// Bytes cross as strings of char codes 0-255, so nothing is lost to UTF-8 decoding.
EM_JS(void, defineByteStrings, (), {
    if (Module.padrideBytes) return;
    Module.padrideBytes = {
        toString : function(p, n) {
            var s = "";
            // apply() passes each byte as an argument, and engines limit how many a call takes.
            // 10000 bytes go as 4096, 4096 and 1808.
            for (var i = 0; i < n; i += 4096)
                s += String.fromCharCode.apply(null, HEAPU8.subarray(p + i, p + Math.min(n, i + 4096)));
            return s;
        },
        // A malloc'd copy of `s`, its length in *size; null when a character is beyond one byte.
        toBytes : function(s, size) {
            // The extra byte keeps the request above zero: malloc(0) may give null, and an empty
            // value would then read as absent.
            var p = _malloc(s.length + 1);
            for (var i = 0; i < s.length; ++i) {
                var c = s.charCodeAt(i);
                if (c > 255) {
                    _free(p);
                    return 0;
                }
                HEAPU8[p + i] = c;
            }
            // `size` is a byte address and HEAP32 counts in 4-byte steps: address 1024 is index
            // 256.
            HEAP32[size >> 2] = s.length;
            return p;
        }
    };
});

EM_JS(int, storageUsable, (), {
    try {
        var probe = 'padride-probe';
        // Writes for real, because a browser can offer the object and still throw on setItem().
        localStorage.setItem(probe, '1');
        localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(char*, storageGet, (const char* key, int keySize, int* size), {
    var value;
    try {
        value = localStorage.getItem(Module.padrideBytes.toString(key, keySize));
    } catch (e) {
        value = null;
    }
    return value === null ? 0 : Module.padrideBytes.toBytes(value, size);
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

// The matching keys joined by NULs in a malloc'd buffer, its length in *size.
EM_JS(char*, storageKeys, (const char* prefix, int prefixSize, int* size), {
    var b = Module.padrideBytes;
    var start = b.toString(prefix, prefixSize);
    var found = [];
    try {
        for (var i = 0; i < localStorage.length; ++i) {
            var k = localStorage.key(i);
            if (k !== null && k.startsWith(start)) found.push(k);
        }
    } catch (e) {
    }
    // A key with a NUL or a character beyond one byte is not ours: left out.
    var ours = function(k) {
        for (var i = 0; i < k.length; ++i) {
            var c = k.charCodeAt(i);
            // Keys are joined by NULs, so one holding a NUL would come apart as two.
            if (c < 1 || c > 255) return false;
        }
        return true;
    };
    var joined = found.filter(ours).join(String.fromCharCode(0));
    return b.toBytes(joined, size);
});

void ready() {
    // The static runs the definition on the first call only.
    static const bool defined = (defineByteStrings(), true);
    (void)defined;
}

int sizeOf(std::string_view s) { return static_cast<int>(s.size()); }

} // namespace

bool LocalStorage::usable() {
    ready();
    return storageUsable() != 0;
}

std::optional<std::string> LocalStorage::get(std::string_view key) {
    ready();
    int size = 0;
    char* bytes = storageGet(key.data(), sizeOf(key), &size);
    if (!bytes) return std::nullopt;
    // Built with its length, so NUL bytes inside a value survive.
    std::string value(bytes, static_cast<size_t>(size));
    std::free(bytes);
    return value;
}

bool LocalStorage::set(std::string_view key, std::string_view value) {
    ready();
    return storageSet(key.data(), sizeOf(key), value.data(), sizeOf(value)) != 0;
}

void LocalStorage::remove(std::string_view key) {
    ready();
    storageRemove(key.data(), sizeOf(key));
}

std::vector<std::string> LocalStorage::keys(std::string_view prefix) {
    ready();
    int size = 0;
    char* bytes = storageKeys(prefix.data(), sizeOf(prefix), &size);
    std::vector<std::string> out;
    if (!bytes) return out;
    std::string_view all(bytes, static_cast<size_t>(size));
    // "a", NUL, "b" gives "a" and then "b", where no NUL follows and the loop ends; an empty
    // buffer gives no keys. Names are copied out, since `all` only points into `bytes`, which is
    // freed afterwards.
    while (!all.empty()) {
        const size_t end = all.find('\0');
        out.emplace_back(all.substr(0, end));
        if (end == std::string_view::npos) break;
        all.remove_prefix(end + 1);
    }
    std::free(bytes);
    return out;
}

} // namespace eng
