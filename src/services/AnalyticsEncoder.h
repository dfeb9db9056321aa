// AnalyticsEncoder: the event parameters as the analytics SDK receives them: one JSON
// object text, members in insertion order, no whitespace. Strings keep printable
// ASCII as it is, use the usual JSON escapes, and write every other character as
// \uXXXX with uppercase hexadecimal digits (UTF-16 units; a surrogate pair above
// U+FFFF; a byte that is not valid UTF-8 as U+FFFD). Pure functions, plain text in
// and out, so they can be fuzzed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class AnalyticsEncoder {
public:
    using Value = std::variant<int32_t, std::string, bool>;
    using Parameters = std::vector<std::pair<std::string, Value>>;

    static std::string Encode(const Parameters& parameters);
    // `text` as a JSON string, quotes included.
    static std::string EncodeString(std::string_view text);
    // Nearest integer, a half to the even neighbour (2.5 -> 2, 3.5 -> 4); out of the
    // 32-bit range it saturates, NaN gives 0.
    static int32_t RoundHalfEven(double value);
};
