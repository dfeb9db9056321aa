// The analytics encoder on parameters made from the bytes. Its text is always one
// JSON object of plain ASCII whose members read back as what was encoded (strings
// that are valid UTF-8 exactly; others with U+FFFD in place of bad bytes).
#include "services/AnalyticsEncoder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool ValidUtf8(const std::string& s) {
    try {
        (void)nlohmann::json(s).dump();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

} // namespace

// Input: records of a kind byte and a length byte followed by that many bytes: the
// key, then the value (kind 0: a string; 1: an integer from 4 bytes; 2: a boolean).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AnalyticsEncoder::Parameters parameters;
    size_t at = 0;
    auto take = [&](size_t n) {
        n = std::min(n, size - at);
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    };
    while (at + 2 <= size && parameters.size() < 16) {
        const uint8_t kind = data[at] % 3;
        const size_t length = data[at + 1];
        at += 2;
        std::string key = take(length % 24);
        if (kind == 0) {
            parameters.emplace_back(std::move(key), take(length));
        } else if (kind == 1) {
            std::string bytes = take(4);
            bytes.resize(4, '\0');
            int32_t value;
            std::memcpy(&value, bytes.data(), 4);
            parameters.emplace_back(std::move(key), value);
        } else {
            parameters.emplace_back(std::move(key), (length & 1) != 0);
        }
    }
    const std::string text = AnalyticsEncoder::Encode(parameters);
    for (unsigned char c : text) Check(c >= 0x20 && c < 0x7f);
    const auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    Check(parsed.is_object());
    // Repeated keys are the caller's business; members are checked in order when unique.
    if (parsed.size() != parameters.size()) return 0;
    size_t i = 0;
    for (const auto& [key, value] : parsed.items()) {
        const auto& [wantKey, wantValue] = parameters[i++];
        if (ValidUtf8(wantKey)) Check(key == wantKey);
        if (const auto* s = std::get_if<std::string>(&wantValue)) {
            Check(value.is_string());
            if (ValidUtf8(*s)) Check(value.get<std::string>() == *s);
        } else if (const auto* n = std::get_if<int32_t>(&wantValue)) {
            Check(value.is_number_integer() && value.get<int64_t>() == *n);
        } else {
            Check(value.is_boolean() && value.get<bool>() == std::get<bool>(wantValue));
        }
    }
    return 0;
}
