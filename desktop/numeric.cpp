/*
 * Converts floating-point values, wide integers and text to narrower numbers, raising an exception
 * when a result does not fit. Floating-point input goes through RoundInto, which rounds first and
 * checks the range second. Integers go through NarrowInto, and the Checked functions hand it a
 * sum, difference or product computed in 64 bits. ParseNumber filters the text into an ASCII
 * buffer and leaves the conversion to from_chars. No state is kept between calls.
 */
#include "desktop/numeric.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ql {

double RoundHalfEven(double value) {
    // Infinity and NaN come back unchanged; RoundInto turns them into the overflow error.
    if (!std::isfinite(value)) return value;
    const double floor = std::floor(value);
    const double fraction = value - floor;  // exact for every finite double
    if (fraction > 0.5) return floor + 1.0;
    if (fraction < 0.5) return floor;
    // A tie goes to the even neighbour: 2.5 stays at its floor 2, 3.5 goes up to 4, and -2.5 has
    // the odd floor -3 and becomes -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

namespace {

template <typename T>
T RoundInto(double value) {
    // The limits apply to the rounded value: for 16 bits, 32767.4 passes as 32767, 32767.5 becomes
    // 32768 and throws, and -32768.5 passes as -32768.
    const double rounded = RoundHalfEven(value);
    // NaN fails both comparisons and so lands here too.
    if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<T>::max()))) {
        throw OverflowError();
    }
    return static_cast<T>(rounded);
}

template <typename T>
T NarrowInto(std::int64_t value) {
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) {
        throw OverflowError();
    }
    return static_cast<T>(value);
}

}  // namespace

std::int32_t RoundToInt32(double value) { return RoundInto<std::int32_t>(value); }
std::int16_t RoundToInt16(double value) { return RoundInto<std::int16_t>(value); }

std::uint8_t NarrowToByte(std::int64_t value) { return NarrowInto<std::uint8_t>(value); }
std::int16_t NarrowToInt16(std::int64_t value) { return NarrowInto<std::int16_t>(value); }
std::int32_t NarrowToInt32(std::int64_t value) { return NarrowInto<std::int32_t>(value); }

// The operand is widened before the addition, so 2147483647 + 1 reaches the check as 2147483648
// instead of overflowing.
std::int32_t CheckedAdd32(std::int32_t a, std::int32_t b) {
    return NarrowToInt32(static_cast<std::int64_t>(a) + b);
}
std::int32_t CheckedSub32(std::int32_t a, std::int32_t b) {
    return NarrowToInt32(static_cast<std::int64_t>(a) - b);
}
std::int32_t CheckedMul32(std::int32_t a, std::int32_t b) {
    return NarrowToInt32(static_cast<std::int64_t>(a) * b);
}
std::int16_t CheckedAdd16(std::int16_t a, std::int16_t b) {
    return NarrowToInt16(static_cast<std::int64_t>(a) + b);
}
std::int16_t CheckedSub16(std::int16_t a, std::int16_t b) {
    return NarrowToInt16(static_cast<std::int64_t>(a) - b);
}

double ParseNumber(std::u16string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == u' ') ++begin;
    while (end > begin && text[end - 1] == u' ') --end;

    // Only the characters of a plain decimal number are passed on, so no
    // hexadecimal or "inf" spelling is accepted; from_chars ignores the
    // locale.
    std::string ascii;
    std::size_t i = begin;
    // Copies the run of accepted characters at i and returns its length, so an empty run can be
    // told apart.
    auto take = [&](auto accept) {
        std::size_t n = 0;
        while (i < end && accept(text[i])) {
            ascii.push_back(static_cast<char>(text[i]));
            ++i;
            ++n;
        }
        return n;
    };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    auto isSign = [](char16_t c) { return c == u'+' || c == u'-'; };

    if (i < end && isSign(text[i])) ascii.push_back(static_cast<char>(text[i++]));
    std::size_t digits = take(isDigit);
    if (i < end && text[i] == u'.') {
        ascii.push_back('.');
        ++i;
        digits += take(isDigit);
    }
    // Digits on one side of the point are enough: ".5" and "5." pass, a lone sign or point does
    // not.
    if (digits == 0) throw TypeMismatchError();
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ascii.push_back('e');
        ++i;
        if (i < end && isSign(text[i])) ascii.push_back(static_cast<char>(text[i++]));
        if (take(isDigit) == 0) throw TypeMismatchError();
    }
    // Anything left over, as in "12x" or "1 2", rejects the whole text instead of yielding a
    // prefix.
    if (i != end) throw TypeMismatchError();
    // from_chars wants no leading plus.
    const char* first = ascii.data();
    if (*first == '+') ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range || !std::isfinite(value)) throw OverflowError();
    if (result.ec != std::errc()) throw TypeMismatchError();
    return value;
}

}  // namespace ql
