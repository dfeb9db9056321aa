/*
 * Builds JSON text by hand, so that the same parameters give the same bytes. Encode writes the
 * object and passes keys and string values to EncodeString, which reads non-ASCII text through
 * NextCodePoint and writes it with AppendUnit. No state is kept between calls.
 */
#include "services/AnalyticsEncoder.h"

#include <cmath>
#include <limits>

namespace {

void AppendUnit(std::string& out, uint32_t unit) {
    static const char HEX[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xF];
}

// The code point starting at text[i] (advancing i), or U+FFFD for a byte that does
// not start a well-formed sequence (then only that byte is consumed).
uint32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t length = 0;
    uint32_t cp = 0, minimum = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 lie beyond U+10FFFF, so they
    // keep length 0. For E2 82 AC the lead gives 2, then 0x82, then 0x20AC.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, cp = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, cp = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, cp = lead & 0x07, minimum = 0x10000;
    // Also catches a sequence cut off by the end of the text, before the loop could read past it.
    if (length == 0 || i + length > text.size()) {
        i += 1;
        return 0xFFFD;
    }
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) {
            i += 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, such as E0 80 80 (value 0, below 0x800), and encoded surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        i += 1;
        return 0xFFFD;
    }
    i += length;
    return cp;
}

} // namespace

std::string AnalyticsEncoder::EncodeString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\f': out += "\\f"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            default: break;
            }
            // DEL (0x7F) is escaped like the control characters.
            if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
            else AppendUnit(out, c);
            continue;
        }
        const uint32_t cp = NextCodePoint(text, i);
        if (cp < 0x10000) {
            AppendUnit(out, cp);
        } else {
            // U+1F600 leaves 0xF600: the upper bits give D83D, the lower ten DE00.
            const uint32_t v = cp - 0x10000;
            AppendUnit(out, 0xD800 + (v >> 10));
            AppendUnit(out, 0xDC00 + (v & 0x3FF));
        }
    }
    out += '"';
    return out;
}

// Keys are not checked for duplicates; a repeated one is written twice. An empty list gives {}.
std::string AnalyticsEncoder::Encode(const Parameters& parameters) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) out += ',';
        first = false;
        out += EncodeString(key);
        out += ':';
        if (const auto* i = std::get_if<int32_t>(&value)) out += std::to_string(*i);
        else if (const auto* s = std::get_if<std::string>(&value)) out += EncodeString(*s);
        else out += std::get<bool>(value) ? "true" : "false";
    }
    out += '}';
    return out;
}

int32_t AnalyticsEncoder::RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    const double r = std::nearbyint(value); // the default rounding mode: half to even
    // Limits are tested before the cast, because converting an out-of-range double to int32_t is
    // undefined.
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}
