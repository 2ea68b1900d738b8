// Numeric rules shared by every routine: narrowing a floating-point value
// rounds to the nearest integer, ties to even, and raises the overflow
// error (6) outside the target range; integer arithmetic that the routines
// do in 16 or 32 bits is checked the same way.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/error.h"

namespace ql {

// COM booleans.
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;

std::int32_t RoundToInt32(double value);   // ties to even; error 6 outside 32 bits (or NaN)
std::int16_t RoundToInt16(double value);   // ties to even; error 6 outside 16 bits
std::uint8_t NarrowToByte(std::int64_t value);  // 0..255 or error 6
std::int16_t NarrowToInt16(std::int64_t value); // error 6 outside 16 bits
std::int32_t NarrowToInt32(std::int64_t value); // error 6 outside 32 bits
std::int32_t CheckedAdd32(std::int32_t a, std::int32_t b);
std::int32_t CheckedSub32(std::int32_t a, std::int32_t b);
std::int32_t CheckedMul32(std::int32_t a, std::int32_t b);
std::int16_t CheckedAdd16(std::int16_t a, std::int16_t b);
std::int16_t CheckedSub16(std::int16_t a, std::int16_t b);

// The nearest integer, ties to even, still as a double (no range check).
double RoundHalfEven(double value);

// Single-precision twips arithmetic, as the forms layer keeps geometry:
// every intermediate result is rounded to single precision.
inline float PixelsToTwips(float pixels, float twipsPerPixel) { return pixels * twipsPerPixel; }
inline float SingleSub(float a, float b) { return a - b; }

// Reads a decimal number the way a text is coerced to a number: optional
// surrounding spaces, a sign, digits with an optional fraction and
// exponent. Error 13 when the text is no number.
double ParseNumber(std::u16string_view text);

}  // namespace ql
