// The ASCII helpers of the HTML layer: whitespace, digits, lower-casing
// and case-insensitive comparison, and the integers attributes carry. The
// standards this code follows define them over ASCII only, whatever the
// rest of the text holds.
#pragma once

#include <string>
#include <string_view>

namespace ql::html {

// ASCII whitespace: tab, line feed, form feed, carriage return, space.
constexpr bool IsAsciiWhitespace(char32_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

constexpr bool IsAsciiDigit(char32_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool IsAsciiUpper(char32_t c) { return c >= u'A' && c <= u'Z'; }
constexpr bool IsAsciiAlpha(char32_t c) { return IsAsciiUpper(c) || (c >= u'a' && c <= u'z'); }

constexpr char16_t AsciiLowerChar(char16_t c) {
    return IsAsciiUpper(c) ? static_cast<char16_t>(c + 32) : c;
}

// Length of the leading run of ASCII whitespace of s.
inline std::size_t AsciiWhitespacePrefix(std::u16string_view s) {
    std::size_t n = 0;
    while (n < s.size() && IsAsciiWhitespace(s[n])) ++n;
    return n;
}

inline std::u16string AsciiLower(std::u16string_view s) {
    std::u16string r(s);
    for (auto& c : r) c = AsciiLowerChar(c);
    return r;
}

inline bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
    return true;
}

inline bool StartsWithIgnoreAsciiCase(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoreAsciiCase(s.substr(0, prefix.size()), prefix);
}

// The HTML rules for parsing integers: leading whitespace, an optional
// sign, then digits; what follows the digits is ignored. Values beyond
// limit (in magnitude) are clamped to it. False when there is no digit.
inline bool ParseAsciiInteger(std::u16string_view s, int* out, long long limit = 1000000000) {
    std::size_t i = AsciiWhitespacePrefix(s);
    bool neg = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) neg = s[i++] == u'-';
    long long v = 0;
    bool digits = false;
    for (; i < s.size() && IsAsciiDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - u'0');
        if (v > limit) v = limit;
        digits = true;
    }
    if (!digits) return false;
    *out = static_cast<int>(neg ? -v : v);
    return true;
}

// n in decimal digits, with a leading "-" when negative.
inline std::u16string AsciiDecimal(long long n) {
    const bool neg = n < 0;
    unsigned long long u = neg ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    char16_t buf[24];
    std::size_t i = sizeof buf / sizeof buf[0];
    do {
        buf[--i] = static_cast<char16_t>(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (neg) buf[--i] = u'-';
    return std::u16string(buf + i, sizeof buf / sizeof buf[0] - i);
}

}  // namespace ql::html
