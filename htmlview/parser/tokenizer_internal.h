// What the files of the tokenizer's state groups share: the code-point
// classes the standard's states test, and the replacement character.
#pragma once

#include "htmlview/ascii.h"

namespace ql::html::tokenizer {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsAlpha(int c) { return IsAsciiAlpha(static_cast<char32_t>(c)); }
inline bool IsUpper(int c) { return IsAsciiUpper(static_cast<char32_t>(c)); }
inline bool IsDigit(int c) { return IsAsciiDigit(static_cast<char32_t>(c)); }
inline bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
inline bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Carriage returns never reach the states (the input stream turns them
// into line feeds), so this is ASCII whitespace.
inline bool IsSpace(int c) { return IsAsciiWhitespace(static_cast<char32_t>(c)); }
inline char16_t Lower(int c) { return static_cast<char16_t>(IsUpper(c) ? c + 32 : c); }

}  // namespace ql::html::tokenizer
