// UTF-8 to and from UTF-16, for tree dumps, test data and messages.
#pragma once

#include <string>
#include <string_view>

namespace ql::html {

// What becomes of a surrogate without its partner: kept as its own
// three-byte sequence (round trips, as dumps need), or written as U+FFFD
// (valid UTF-8, as messages need).
enum class LoneSurrogate { Keep, Replace };

void AppendUtf8(std::string& out, std::u16string_view s, LoneSurrogate lone = LoneSurrogate::Keep);
std::string ToUtf8(std::u16string_view s, LoneSurrogate lone = LoneSurrogate::Keep);
// Lenient: a truncated sequence takes the bits it has.
std::u16string FromUtf8(std::string_view s);

}  // namespace ql::html
