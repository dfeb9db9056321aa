/*
 * Reads, converts and prints JSON on top of the nlohmann library. The reading functions do not
 * throw: parse turns a broken text into null, and parseFailure reads a text again to tell where
 * and why it fails. The number conversions check ranges before casting and answer with an empty
 * optional where they have no value to give. Printing recurses through printTo and yields text
 * without spaces between tokens, with floats shortened by formatNumber.
 */
#include "engine/json/Json.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace eng::json {
namespace {

constexpr double kInt64Bound = 9223372036854775808.0; // 2^63, exact in a double

// Declared ahead because the object and array printers call back into it for their items.
void printTo(const Value& value, std::string& out);

void printString(const Value& value, std::string& out) {
    // The library does the quoting and escaping. The replace handler puts U+FFFD in place of
    // invalid UTF-8, where the default one would throw.
    out += value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

void printObject(const Value& value, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        // The key is wrapped in a Value so that it gets the same escaping as any string.
        printString(Value(key), out);
        out += ':';
        printTo(item, out);
    }
    out += '}';
}

void printArray(const Value& value, std::string& out) {
    out += '[';
    bool first = true;
    for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        printTo(item, out);
    }
    out += ']';
}

void printTo(const Value& value, std::string& out) {
    switch (value.type()) {
    case Value::value_t::object: printObject(value, out); break;
    case Value::value_t::array: printArray(value, out); break;
    case Value::value_t::string: printString(value, out); break;
    // Floats avoid the library's own printing, which would show the noise of a widened float: 0.1f
    // held as a double would come out as 0.10000000149011612 rather than 0.1.
    case Value::value_t::number_float: out += formatNumber(value.get<double>()); break;
    case Value::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Value::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Value::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Value::value_t::null:
    case Value::value_t::discarded: out += "null"; break;
    case Value::value_t::binary: out += value.dump(); break;
    }
}

// Follows the path of the value being read, for messages about where a text fails.
class PathTracker : public nlohmann::json_sax<Value> {
public:
    std::string failure;

    std::string path() const {
        std::string out = "$";
        // One frame per container still open. In {"a":[1,{"b":?}]} the bad character is met with
        // key a, index 1 and key b on the stack, giving $.a[1].b.
        for (const Frame& f : mFrames) {
            if (f.array) out += "[" + std::to_string(f.index) + "]";
            else if (f.hasKey) out += "." + f.key;
        }
        return out;
    }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        mFrames.back().key = k;
        mFrames.back().hasKey = true;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Returning false stops the parser with the frames as they were at the error, which is
        // what path then reports.
        failure = e.what();
        return false;
    }

private:
    struct Frame {
        bool array = false;
        bool hasKey = false;
        std::size_t index = 0;
        std::string key;
    };

    // A finished value moves its array on to the next element.
    bool value() {
        // Counts finished elements, which equals the index of the one being read.
        if (!mFrames.empty() && mFrames.back().array) ++mFrames.back().index;
        return true;
    }
    bool open(bool array) {
        mFrames.push_back({array, false, 0, {}});
        return true;
    }
    bool close() {
        mFrames.pop_back();
        // The closed container is itself a finished value of the one around it, so the pop must
        // come first.
        return value();
    }

    std::vector<Frame> mFrames;
};

} // namespace

ParseFailure parseFailure(std::string_view text) noexcept {
    try {
        PathTracker tracker;
        if (Value::sax_parse(text.begin(), text.end(), &tracker)) return {};
        return {tracker.path(), tracker.failure.empty() ? "not valid JSON" : tracker.failure};
    } catch (const std::exception& e) {
        return {"$", e.what()};
    } catch (...) {
        return {"$", "not valid JSON"};
    }
}

Value parse(std::string_view text) noexcept {
    try {
        // No callback, and exceptions off: a syntax error gives a discarded value instead. Callers
        // see null both for that and for the valid text null; parseFailure tells them apart.
        Value value = Value::parse(text.begin(), text.end(), nullptr, false);
        if (value.is_discarded()) return nullptr;
        return value;
    } catch (...) {
        return nullptr;
    }
}

const Value* member(const Value& object, std::string_view name) noexcept {
    if (!object.is_object()) return nullptr;
    // The result points into the object, so it lasts only while the object lives and the member
    // stays in place. A member that holds JSON null still gives a pointer, unlike a missing one.
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> toInt64(const Value& value) noexcept {
    switch (value.type()) {
    case Value::value_t::number_integer: return value.get<std::int64_t>();
    // Values from 2^63 up wrap to negative ones: 18446744073709551615 becomes -1.
    case Value::value_t::number_unsigned: return static_cast<std::int64_t>(value.get<std::uint64_t>());
    case Value::value_t::number_float: {
        double d = value.get<double>();
        // The upper bound is excluded because 2^63 itself does not fit. Written as a negated range
        // so that NaN, which fails every comparison, is refused. What passes is cut toward zero:
        // -2.7 gives -2.
        if (!(d >= -kInt64Bound && d < kInt64Bound)) return std::nullopt; // NaN too
        return static_cast<std::int64_t>(d);
    }
    default: return std::nullopt;
    }
}

std::optional<std::int32_t> toInt32(const Value& value) noexcept {
    auto wide = toInt64(value);
    if (!wide) return std::nullopt;
    // Keeps the low 32 bits instead of refusing large values: 4294967297 becomes 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*wide));
}

std::optional<float> toFloat(const Value& value) noexcept {
    if (!value.is_number()) return std::nullopt;
    double d = value.get<double>();
    // A double beyond float range has no float value; converting it would be undefined.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

std::string formatNumber(double value) {
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(value)) return "null";
    char buffer[32];
#if defined(__cpp_lib_to_chars)
    // to_chars ignores the locale, unlike printf.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    // to_chars writes no terminator, so the end pointer sets the length. Seven significant digits
    // turn 12345678 into 1.234568e+07, and 2.0 comes out as 2.
    return std::string(buffer, result.ptr);
#else
    // No floating-point to_chars in this library (emscripten's libc++); its C library
    // has no locales, so printf prints the same text.
    int n = std::snprintf(buffer, sizeof buffer, "%.7g", value);
    return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
#endif
}

std::optional<float> parseFloat(std::string_view text) noexcept {
    float value = 0;
#if defined(__cpp_lib_to_chars)
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so both "1.5x" and an empty text are refused.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
#else
    // strtof takes more than from_chars does: refuse what from_chars would not read.
    if (text.empty() || text.size() >= 64) return std::nullopt;
    size_t digits = text[0] == '-' ? 1 : 0;
    // strtof would skip leading spaces and accept a plus sign.
    if (digits >= text.size() || std::isspace(static_cast<unsigned char>(text[digits])) || text[digits] == '+')
        return std::nullopt;
    // strtof would also read hexadecimal, taking 0x10 as 16.
    if (text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X'))
        return std::nullopt;
    char buffer[64];
    // A string_view need not end in a zero, which strtof relies on. The size check above leaves
    // room for it.
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old ERANGE would
    // be mistaken for a new one.
    errno = 0;
    value = std::strtof(buffer, &end);
    if (end != buffer + text.size()) return std::nullopt;
    // strtof flags subnormals too; from_chars refuses only what overflows or underflows to 0.
    if (errno == ERANGE && (value == 0 || std::isinf(value))) return std::nullopt;
    return value;
#endif
}

std::string print(const Value& value) {
    std::string out;
    printTo(value, out);
    return out;
}

} // namespace eng::json
