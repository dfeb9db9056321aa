// The page's localStorage as bytes, for the web build's stores (the preference store,
// the analytics outbox); compiled only there (LocalStorageWeb.cpp). Keys and values
// cross byte for byte, one character per byte, so any bytes come back unchanged.
// Writes are synchronous: the item is in the browser's store when set() returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class LocalStorage {
public:
    // False where the browser keeps none for this page (or refuses writes to it).
    static bool usable();
    // Null when absent, or when it holds characters beyond one byte (not written by us).
    static std::optional<std::string> get(std::string_view key);
    // False when the browser refused it (storage full or switched off).
    static bool set(std::string_view key, std::string_view value);
    static void remove(std::string_view key);
    // Every key that starts with `prefix`, in no particular order.
    static std::vector<std::string> keys(std::string_view prefix);
};

} // namespace eng
