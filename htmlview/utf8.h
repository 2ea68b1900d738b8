// UTF-8 to and from UTF-16, for tree dumps, test data and messages.
#pragma once

#include <string>
#include <string_view>

namespace ql::html {

// What becomes of a surrogate without its partner: kept as its own
// three-byte sequence (round trips, as dumps need), or written as U+FFFD
// (valid UTF-8, as messages need).
enum class LoneSurrogate { Keep, Replace };

// A code point as one UTF-16 unit or a surrogate pair.
inline void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// One code point (a scalar value, or a lone surrogate as it stands) in
// UTF-8.
void AppendUtf8CodePoint(std::string& out, char32_t c);
void AppendUtf8(std::string& out, std::u16string_view s, LoneSurrogate lone = LoneSurrogate::Keep);
std::string ToUtf8(std::u16string_view s, LoneSurrogate lone = LoneSurrogate::Keep);
// As the Encoding standard's UTF-8 decoder reads bytes: what is not well
// formed becomes U+FFFD, one for each maximal part of a sequence.
std::u16string FromUtf8(std::string_view s);
// The same a piece at a time: decodes s from pos into out, at most room
// units and never half a sequence, and advances pos. Returns the units
// written; fewer than room only at the end of s or when the next sequence
// needs two units and one is left.
std::size_t DecodeUtf8(std::string_view s, std::size_t& pos, char16_t* out, std::size_t room);

// The decoders a build has: blocks of sixteen bytes with SSE2 alone (or
// eight ASCII bytes without it), or with SSSE3's shuffle. DecodeUtf8 takes
// the best the processor runs; tests try each that it runs.
enum class Utf8Decoder { Plain, Shuffle };
bool Utf8DecoderRuns(Utf8Decoder d);
std::size_t DecodeUtf8Using(Utf8Decoder d, std::string_view s, std::size_t& pos, char16_t* out, std::size_t room);

}  // namespace ql::html
