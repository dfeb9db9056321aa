/*
 * Pins down how the eng::json helpers parse, convert and print values, mostly through tables of
 * input and expected result. Unreadable text becomes null, conversions give an empty optional when
 * the value has no number to offer, and printing must reproduce save documents byte for byte.
 * Numbers get the closest look: narrowing to 32 bits, seven-digit output, and independence from
 * the process locale, which one test switches and then restores.
 */
#include "engine/json/Json.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <optional>

using eng::json::Value;

TEST(Json, UnreadableTextParsesAsNull) {
    // Covers empty and cut-off text, trailing characters, a trailing comma, a missing colon, a
    // number beyond double range and bytes that are not UTF-8. A valid "null" parses to the same
    // value, so the result alone does not tell the two apart.
    const char* texts[] = {
        "", "   ", "{", "nul", "{\"a\":1}x", "[1,]", "{\"a\" 1}", "1e400", "\xff\xfe", "{\"GameCoin\":",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        Value value = eng::json::parse(text);
        EXPECT_TRUE(value.is_null());
    }
}

TEST(Json, MemberLookupOnlyOnObjects) {
    Value object = eng::json::parse(R"({"a":1,"b":null})");
    ASSERT_NE(eng::json::member(object, "a"), nullptr);
    // A key that holds null is still found: the pointer is valid and the value behind it is null.
    // Only an absent key gives nullptr.
    ASSERT_NE(eng::json::member(object, "b"), nullptr);
    EXPECT_TRUE(eng::json::member(object, "b")->is_null());
    EXPECT_EQ(eng::json::member(object, "c"), nullptr);
    EXPECT_EQ(eng::json::member(eng::json::parse("5"), "a"), nullptr);
    // The array contains the string "a", but an element is not a key.
    EXPECT_EQ(eng::json::member(eng::json::parse(R"(["a"])"), "a"), nullptr);
}

TEST(Json, IntegersKeepTheirLow32Bits) {
    struct Case {
        const char* text;
        std::int64_t wide;
        // The low 32 bits of the wide value, read as signed. 4294967297 is 2^32 + 1 and leaves 1;
        // 2147483648 sets only the top bit and becomes the smallest int32.
        std::int32_t narrow;
    } cases[] = {
        {"0", 0, 0},
        {"-1", -1, -1},
        {"2147483647", 2147483647, 2147483647},
        {"2147483648", 2147483648LL, std::numeric_limits<std::int32_t>::min()},
        {"4294967297", 4294967297LL, 1},
        {"-4294967295", -4294967295LL, 1},
        {"18446744073709551615", -1, -1}, // beyond int64: read unsigned, wraps
        {"7.9", 7, 7},                    // floats truncate toward zero
        {"-7.9", -7, -7},
        {"1e3", 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Value value = eng::json::parse(c.text);
        // Checked with ASSERT because the next line dereferences the optional.
        ASSERT_TRUE(eng::json::toInt64(value).has_value());
        EXPECT_EQ(*eng::json::toInt64(value), c.wide);
        EXPECT_EQ(*eng::json::toInt32(value), c.narrow);
    }
}

TEST(Json, NonNumbersAndHugeFloatsHaveNoInteger) {
    // Digits inside a string are not converted, and true does not count as 1. The two floats lie
    // outside the int64 range of about 9.22e18 either way, and unlike the large unsigned integer
    // above they do not wrap.
    for (const char* text : {"null", "\"12\"", "true", "[1]", "{}", "1e300", "-1e19"}) {
        SCOPED_TRACE(text);
        Value value = eng::json::parse(text);
        EXPECT_FALSE(eng::json::toInt64(value).has_value());
        EXPECT_FALSE(eng::json::toInt32(value).has_value());
    }
}

TEST(Json, FloatsReadAsSinglePrecision) {
    EXPECT_EQ(eng::json::toFloat(eng::json::parse("0.6667")), 0.6667f);
    EXPECT_EQ(eng::json::toFloat(eng::json::parse("3")), 3.0f);
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so it reads as infinity and
    // not as a missing value.
    EXPECT_EQ(eng::json::toFloat(eng::json::parse("1e39")), std::numeric_limits<float>::infinity());
    EXPECT_EQ(eng::json::toFloat(eng::json::parse("-1e39")), -std::numeric_limits<float>::infinity());
    EXPECT_FALSE(eng::json::toFloat(eng::json::parse("\"0.5\"")).has_value());
}

TEST(Json, NumbersPrintWithSevenSignificantDigits) {
    struct Case {
        // Floats widen to double here, and 0.6667f then carries a tail of extra digits. Rounding
        // to seven significant digits removes it, which keeps saved values short. NaN and infinity
        // print as null because JSON has no number for them.
        double value;
        const char* text;
    } cases[] = {
        {0.5f, "0.5"},
        {0.5f + 0.1667f, "0.6667"},
        {0.5f + 0.1667f + 0.1667f + 0.1667f, "1.0001"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {100.0, "100"},
        {1.0f / 3.0f, "0.3333333"},
        {1.00000012f, "1"}, // the shortest round trip would need 8 digits
        {12345678.0, "1.234568e+07"},
        {1e-5f, "1e-05"},
        {-2.5f, "-2.5"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(eng::json::formatNumber(c.value), c.text);
    }
}

TEST(Json, ParseFloatReadsTheWholeTextOnly) {
    struct Case {
        const char* text;
        // An empty optional means the text was refused, which keeps bad input distinct from a real
        // zero.
        std::optional<float> value;
    } cases[] = {
        {"0.5", 0.5f},
        {"-2.25", -2.25f},
        {"9000", 9000.0f},
        {"1e3", 1000.0f},
        {".5", 0.5f},
        {"3.", 3.0f},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+1", std::nullopt},   // no sign but minus
        {" 1", std::nullopt},   // no blanks either side
        {"1 ", std::nullopt},
        {"1.5s", std::nullopt}, // trailing garbage
        {"0x10", std::nullopt}, // hex is not a decimal number
        {"1e60", std::nullopt}, // beyond float range
        {"1e-50", std::nullopt}, // below it: would read as 0
        {"1e-45", std::numeric_limits<float>::denorm_min()}, // the smallest subnormal still reads
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares the optionals themselves, so both the presence of a value and the value must
        // match.
        EXPECT_EQ(eng::json::parseFloat(c.text), c.value);
    }
}

namespace {
// Changes only the decimal point; grouping and the rest keep the classic behaviour.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

// Switches both the C locale (printf, strtod) and the C++ global locale (streams) to a
// comma decimal separator for the test's lifetime.
class CommaLocale {
public:
    CommaLocale() : mPrevious(std::locale()) {
        // With a null name setlocale only reports the current setting. The text is copied because
        // a later setlocale call may overwrite it.
        const char* c = std::setlocale(LC_NUMERIC, nullptr);
        mPreviousC = c ? c : "C";
        // Systems differ in which locales they install and how they spell them, so the first name
        // that is accepted wins.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
            if (std::setlocale(LC_NUMERIC, name)) {
                mHasCLocale = true;
                break;
            }
        // The new locale takes ownership of the facet and deletes it with its last copy. Having no
        // name, this locale leaves the C locale chosen above untouched.
        std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    }
    ~CommaLocale() {
        // Goes first because installing a named locale also sets the C locale as a whole; the
        // saved LC_NUMERIC is put back after it.
        std::locale::global(mPrevious);
        std::setlocale(LC_NUMERIC, mPreviousC.c_str());
    }
    bool hasCLocale() const { return mHasCLocale; }

private:
    std::locale mPrevious;
    std::string mPreviousC;
    bool mHasCLocale = false;
};
} // namespace

TEST(Json, NumbersIgnoreTheProcessLocale) {
    CommaLocale comma;
    // Without such a locale the test still runs, as the C++ global locale has switched to commas
    // in any case.
    if (!comma.hasCLocale()) std::cout << "no comma C locale installed; checking the C++ locale only\n";
    EXPECT_EQ(eng::json::formatNumber(0.6667f), "0.6667");
    // A comma in the output, as in 0,25, would no longer be valid JSON.
    EXPECT_EQ(eng::json::print(eng::json::parse(R"({"p":0.25})")), R"({"p":0.25})");
    EXPECT_EQ(eng::json::toFloat(eng::json::parse("0.5")), 0.5f);
    EXPECT_EQ(eng::json::parseFloat("0.5"), 0.5f);
}

TEST(Json, PrintIsCompactInInsertionOrder) {
    Value object = Value::object();
    // Set before "alpha" so that sorted keys would show up as a difference in the printed text.
    object["zeta"] = 1;
    object["alpha"] = Value::array({2, -3});
    object["none"] = nullptr;
    object["half"] = 0.5f;
    object["text"] = "say \"hi\"\n";
    object["flag"] = true;
    object["empty"] = Value::object();
    object["list"] = Value::array();
    // The largest unsigned 64-bit value has to print in full, neither as -1 nor in the seven-digit
    // float form.
    object["big"] = std::uint64_t{18446744073709551615ULL};
    EXPECT_EQ(eng::json::print(object),
              R"({"zeta":1,"alpha":[2,-3],"none":null,"half":0.5,"text":"say \"hi\"\n","flag":true,)"
              R"("empty":{},"list":[],"big":18446744073709551615})");
}

TEST(Json, ArrayStaysNullUntilAppendedTo) {
    Value array;
    // A default value is null, not an empty list; the first push_back turns it into an array. A
    // list that should print as [] has to start from Value::array().
    EXPECT_EQ(eng::json::print(array), "null");
    array.push_back(4);
    EXPECT_EQ(eng::json::print(array), "[4]");
}

TEST(Json, SaveDocumentRoundTripsByteExact) {
    // Between them the documents hold a negative count, a fraction of five significant digits, a
    // list that is null and lists with entries. Key order has to survive as well.
    const char* documents[] = {
        R"({"GameCoin":0,"GameLevel":0,"GameAttempt":0,"GameMotor":1,"PrizeProgress":0.5,"SkinMotorReveal":0,"SkinMotorRevealed":null,"SkinMotorUnlocked":[1]})",
        R"({"GameCoin":-25,"GameLevel":41,"GameAttempt":97,"GameMotor":7,"PrizeProgress":1.0001,"SkinMotorReveal":4,"SkinMotorRevealed":[3,7],"SkinMotorUnlocked":[1,7,9]})",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        EXPECT_EQ(eng::json::print(eng::json::parse(text)), text);
    }
}

TEST(Json, InvalidUtf8InStringsDoesNotThrow) {
    Value object = Value::object();
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // \xff escape.
    object["s"] = std::string("a\xff" "b");
    std::string text;
    EXPECT_NO_THROW(text = eng::json::print(object));
    // The printed text must still be a readable document, so one bad byte does not cost the other
    // fields.
    EXPECT_FALSE(eng::json::parse(text).is_null());
}
