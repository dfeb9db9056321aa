// Engine JSON: values for save documents and content files (nlohmann::ordered_json
// underneath, so objects keep their members in insertion order).
//
// Contract: nothing here throws. Parsing an empty or unreadable text gives null.
// Integer reads are 64-bit and toInt32 keeps the low 32 bits. Numbers print in
// general notation with at most 7 significant digits and a point, whatever the
// process locale. Engine style: camelCase functions in namespace eng::json.
// Depends on nlohmann-json only.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace eng::json {

using Value = nlohmann::ordered_json;

// Null for an empty text, a syntax error, trailing garbage or a number out of range.
Value parse(std::string_view text) noexcept;

// Where parsing `text` stops: the JSON path of the value being read ("$.objects[2].position[0]",
// "$" at the top) and the reader's message. Empty path when the text parses. Tracks the
// path with a stack, so nesting of any depth costs no recursion.
struct ParseFailure {
    std::string path;
    std::string message;
};
ParseFailure parseFailure(std::string_view text) noexcept;

// The member `name` of an object; nullptr when absent or when `object` is not an object.
const Value* member(const Value& object, std::string_view name) noexcept;

// Any number as a 64-bit integer: floats truncate toward zero, unsigned values beyond
// int64 wrap. Empty for non-numbers and for floats outside the int64 range.
std::optional<std::int64_t> toInt64(const Value& value) noexcept;

// toInt64 kept in its low 32 bits (4294967297 reads as 1).
std::optional<std::int32_t> toInt32(const Value& value) noexcept;

// Any number as a single-precision float; beyond float range gives an infinity.
std::optional<float> toFloat(const Value& value) noexcept;

// The whole text as a float, as std::from_chars reads it: no blanks, no "+", no hex;
// empty for anything else and for values out of float range.
std::optional<float> parseFloat(std::string_view text) noexcept;

// "%.7g" with a point: 0.5 -> "0.5", 0.6667f -> "0.6667", 1e-5 -> "1e-05".
// NaN and infinities have no JSON form and print as "null".
std::string formatNumber(double value);

// Compact text: no spaces or line breaks, members in insertion order, floats through
// formatNumber. Invalid UTF-8 in strings is replaced rather than thrown on.
std::string print(const Value& value);

} // namespace eng::json
