// What the files of the tokenizer's state groups share: the code-point
// classes the standard's states test, and the replacement character.
#pragma once

namespace ql::html::tokenizer {

constexpr char16_t kReplacement = 0xFFFD;

inline bool IsAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsAlnum(int c) { return IsAlpha(c) || IsDigit(c); }
inline bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsSpace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == ' '; }
inline char16_t Lower(int c) { return static_cast<char16_t>(IsUpper(c) ? c + 32 : c); }

}  // namespace ql::html::tokenizer
