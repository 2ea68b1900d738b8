/*
 * Pins down the numeric rules that conversions rely on: rounding with ties to even, narrowing to a
 * fixed width, checked arithmetic and parsing of number texts. Results that do not fit must raise
 * AutomationError 6, and texts that are not numbers must raise 13. The two Expect helpers hold the
 * try and catch pattern, so the tests themselves are mostly tables of values on either side of a
 * limit.
 */
#include "desktop/numeric.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace ql {
namespace {

// An expected value, or nullopt for the overflow error.
struct RoundCase {
    double value;
    std::optional<std::int32_t> expected;
};

// Takes the rounding function as a parameter so that one helper serves both widths; the expected
// value is 32 bits wide and can hold either result.
template <typename F>
void ExpectRounding(F round, const RoundCase& c) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    if (c.expected) {
        EXPECT_EQ(round(c.value), *c.expected);
    } else {
        try {
            round(c.value);
            ADD_FAILURE() << "no overflow";
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.Number(), 6);
            EXPECT_EQ(e.Description(), u"Overflow");
        }
    }
}

TEST(Numeric, RoundToInt16TiesToEvenAndRange) {
    // The range applies to the rounded value, which makes the limits uneven. 32767.5 goes to the
    // even 32768 and overflows, while -32768.5 goes to the even -32768 and fits; -32768.51 is past
    // the tie and becomes -32769. NaN and the infinities count as overflow too.
    const RoundCase cases[] = {
        {0.0, 0},           {0.5, 0},          {1.5, 2},           {2.5, 2},
        {-0.5, 0},          {-1.5, -2},        {-2.5, -2},         {2.4999, 2},
        {2.5001, 3},        {127.5, 128},      {76.5, 76},         {32767.0, 32767},
        {32767.4, 32767},   {32767.5, std::nullopt},               {32768.0, std::nullopt},
        {-32768.0, -32768}, {-32768.5, -32768}, {-32768.51, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {-std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const RoundCase& c : cases) ExpectRounding(RoundToInt16, c);
}

TEST(Numeric, RoundToInt32TiesToEvenAndRange) {
    // The same uneven limits at 32 bits: 2147483647.5 rounds up out of range, -2147483648.5 rounds
    // back into it. A double holds these halves exactly, so they are true ties. For 1e300 and NaN
    // a plain cast to an integer would be undefined behaviour.
    const RoundCase cases[] = {
        {3.5, 4},
        {-3.5, -4},
        {4.5, 4},
        {2147483647.0, 2147483647},
        {2147483647.4, 2147483647},
        {2147483647.5, std::nullopt},
        {-2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {-2147483648.5, std::numeric_limits<std::int32_t>::min()},
        {-2147483649.0, std::nullopt},
        {1e300, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const RoundCase& c : cases) ExpectRounding(RoundToInt32, c);
}

// A value tiny next to its integer part still rounds the right way.
TEST(Numeric, RoundHalfEvenKeepsLargeIntegersAndNearTies) {
    // Adding 0.5 and taking the floor would fail here: at this size doubles are 1 apart, so the
    // sum would itself round to 4503599627370498.
    EXPECT_EQ(RoundHalfEven(4503599627370497.0), 4503599627370497.0);  // 2^52 + 1
    EXPECT_EQ(RoundHalfEven(std::nextafter(0.5, 1.0)), 1.0);
    // The largest double below 0.5 is another trap for that shortcut, because adding 0.5 to it
    // yields exactly 1.0.
    EXPECT_EQ(RoundHalfEven(std::nextafter(0.5, 0.0)), 0.0);
    EXPECT_EQ(RoundHalfEven(-7.5), -8.0);
}

template <typename F>
void ExpectOverflow(F call) {
    try {
        call();
        ADD_FAILURE() << "no overflow";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Number(), 6);
    }
}

TEST(Numeric, NarrowingChecksEachWidth) {
    EXPECT_EQ(NarrowToByte(0), 0);
    EXPECT_EQ(NarrowToByte(255), 255);
    ExpectOverflow([] { NarrowToByte(256); });
    ExpectOverflow([] { NarrowToByte(-1); });
    EXPECT_EQ(NarrowToInt16(-32768), -32768);
    EXPECT_EQ(NarrowToInt16(32767), 32767);
    ExpectOverflow([] { NarrowToInt16(32768); });
    ExpectOverflow([] { NarrowToInt16(-32769); });
    EXPECT_EQ(NarrowToInt32(2147483647LL), 2147483647);
    ExpectOverflow([] { NarrowToInt32(2147483648LL); });
    ExpectOverflow([] { NarrowToInt32(-2147483649LL); });
}

TEST(Numeric, CheckedArithmeticRaisesOverflowAtTheLimits) {
    // The lambdas below capture nothing and can name these limits only because they are
    // compile-time constants.
    constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(CheckedAdd32(max32 - 1, 1), max32);
    ExpectOverflow([] { CheckedAdd32(max32, 1); });
    EXPECT_EQ(CheckedSub32(min32 + 1, 1), min32);
    ExpectOverflow([] { CheckedSub32(min32, 1); });
    // Negating the minimum has no 32-bit result: 0 - min32 is 2147483648.
    ExpectOverflow([] { CheckedSub32(0, min32); });
    EXPECT_EQ(CheckedMul32(65536, 32767), 2147418112);
    ExpectOverflow([] { CheckedMul32(65536, 32768); });
    // The product -2147483648 just fits, although its positive counterpart on the line above does
    // not.
    EXPECT_EQ(CheckedMul32(-65536, 32768), min32);
    EXPECT_EQ(CheckedAdd16(32766, 1), 32767);
    // C++ adds 16-bit operands as int, so 32768 arises without any overflow in the addition; it
    // has to be caught when the sum is brought back to 16 bits.
    ExpectOverflow([] { CheckedAdd16(32767, 1); });
    EXPECT_EQ(CheckedSub16(-32767, 1), -32768);
    ExpectOverflow([] { CheckedSub16(-32768, 1); });
}

TEST(Numeric, ParseNumberReadsDecimalTextsAndRejectsOthers) {
    struct Case {
        std::u16string text;
        std::optional<double> expected;  // nullopt: type mismatch
    };
    // Spaces around a number are accepted but not inside it, and a sign, a point or an exponent
    // mark without digits is refused. Hexadecimal and "inf" are refused as well, although the C
    // library's strtod would read both.
    const Case cases[] = {
        {u"1000", 1000.0},      {u"-2147483648", -2147483648.0}, {u"  42 ", 42.0},
        {u"+7", 7.0},           {u"2.5", 2.5},                   {u".5", 0.5},
        {u"1e3", 1000.0},       {u"-1.5E-1", -0.15},             {u"", std::nullopt},
        {u"   ", std::nullopt}, {u"abc", std::nullopt},          {u"12x", std::nullopt},
        {u"1 2", std::nullopt}, {u"-", std::nullopt},            {u".", std::nullopt},
        {u"1e", std::nullopt},  {u"0x10", std::nullopt},         {u"inf", std::nullopt},
        {u"\uFF11", std::nullopt},  // a full-width digit is no digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        if (c.expected) {
            EXPECT_DOUBLE_EQ(ParseNumber(c.text), *c.expected);
        } else {
            try {
                ParseNumber(c.text);
                ADD_FAILURE() << "accepted";
            } catch (const AutomationError& e) {
                EXPECT_EQ(e.Number(), 13);
            }
        }
    }
    // Well formed but too large for a double, so it is an overflow and not a type mismatch.
    ExpectOverflow([] { ParseNumber(u"1e999"); });
}

}  // namespace
}  // namespace ql
