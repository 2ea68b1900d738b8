// UTF-8 decoding: sequences of every length at every offset around the
// sixteen-byte blocks that ASCII, two- and three-byte text are decoded in,
// among ASCII, Cyrillic and CJK text; and what the Encoding standard's
// decoder makes of bytes that are not well formed, at every such offset.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "htmlview/utf8.h"

namespace ql::html {
namespace {

// Text around the case under test: one character repeated, as bytes and
// as the units they stand for.
struct Filler {
    const char* name;
    const char* bytes;
    std::u16string units;
};
const Filler kFillers[] = {
    {"ascii", "a", u"a"},
    {"cyrillic", "\xD0\xB4", u"\u0434"},
    {"cjk", "\xE6\x96\x87", u"\u6587"},
    {"no-break space", "\xC2\xA0", u"\u00A0"},
};

std::string RepeatBytes(const char* s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}
std::u16string RepeatUnits(const std::u16string& s, std::size_t n) {
    std::u16string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct Case {
    std::string bytes;
    std::u16string units;
};

// What each decoder this processor runs makes of in, in one go.
std::vector<std::pair<const char*, std::u16string>> EveryDecoder(const std::string& in) {
    std::vector<std::pair<const char*, std::u16string>> out;
    for (const auto& [name, d] : {std::pair{"sse2", Utf8Decoder::Plain}, std::pair{"ssse3", Utf8Decoder::Shuffle}}) {
        if (!Utf8DecoderRuns(d)) continue;
        std::u16string units(in.size(), u'\0');
        std::size_t pos = 0;
        units.resize(DecodeUtf8Using(d, in, pos, units.data(), units.size()));
        out.emplace_back(name, units);
    }
    out.emplace_back("FromUtf8", FromUtf8(in));
    return out;
}

// Each case with every filler before it (0 to 40 characters, so that it
// falls on every offset of a block) and after it.
void ExpectAtEveryOffset(const Case& c) {
    for (const Filler& before : kFillers) {
        for (const Filler& after : kFillers) {
            for (std::size_t nBefore = 0; nBefore < 40; ++nBefore) {
                for (const std::size_t nAfter : {0u, 1u, 15u, 16u, 17u, 33u}) {
                    const std::string in = RepeatBytes(before.bytes, nBefore) + c.bytes + RepeatBytes(after.bytes, nAfter);
                    const std::u16string want =
                        RepeatUnits(before.units, nBefore) + c.units + RepeatUnits(after.units, nAfter);
                    for (const auto& [decoder, got] : EveryDecoder(in))
                        ASSERT_EQ(got, want) << decoder << ": " << before.name << " x" << nBefore << " before, "
                                             << after.name << " x" << nAfter << " after";
                }
            }
        }
    }
}

TEST(FromUtf8, WellFormedSequencesAtEveryOffsetAmongOtherText) {
    const Case kSequences[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x80\x94", u"\u2014"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\x7F", u"\u007F"},
        {"\xC2\x80", u"\u0080"},
        {"\xDF\xBF", u"\u07FF"},
        {"\xE0\xA0\x80", u"\u0800"},
        {"\xED\x9F\xBF", u"\uD7FF"},
        {"\xEE\x80\x80", u"\uE000"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xF0\x90\x80\x80", u"\U00010000"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"", u""},
    };
    for (const Case& c : kSequences) ExpectAtEveryOffset(c);
}

// https://encoding.spec.whatwg.org/#utf-8-decoder: a byte that cannot
// start a sequence is one U+FFFD; a sequence cut short is one U+FFFD, and
// the byte that cut it starts what follows; overlong forms, surrogates and
// values past U+10FFFF are refused at their second byte.
TEST(FromUtf8, BytesThatAreNotWellFormedGiveReplacementsAsTheEncodingStandardDoes) {
    const Case kInvalid[] = {
        {"\x80", u"\uFFFD"},
        {"\xBF\xBF", u"\uFFFD\uFFFD"},
        {"\xC0\x80", u"\uFFFD\uFFFD"},          // overlong NUL
        {"\xC0\xBC", u"\uFFFD\uFFFD"},          // overlong "<"
        {"\xC1\xBF", u"\uFFFD\uFFFD"},
        {"\xC2", u"\uFFFD"},                    // cut short
        {"\xC2z", u"\uFFFDz"},
        {"\xC3\xA9\xA9", u"\u00E9\uFFFD"},
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
        {"\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xE0\xA0", u"\uFFFD"},
        {"\xE2\x80z", u"\uFFFDz"},
        {"\xE2\x28\xA1", u"\uFFFD(\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xE6\x96\xD0\xB4", u"\uFFFD\u0434"},    // cut by the lead of the next
        {"\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xF0\x9F\x98z", u"\uFFFDz"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xFE\xFF", u"\uFFFD\uFFFD"},
    };
    for (const Case& c : kInvalid) ExpectAtEveryOffset(c);
}

// The tokenizer's window: a piece at a time, never half a sequence, the
// same units as in one go.
TEST(DecodeUtf8, PiecesOfAnySizeGiveTheUnitsOfTheWhole) {
    std::string in;
    for (int i = 0; i < 40; ++i) in += "ab \xD0\xB4\xD0\xB0 \xE6\x96\x87\xC2\xA0\xF0\x9F\x98\x80\xED\xA0\x80 x";
    const std::u16string whole = FromUtf8(in);
    for (std::size_t room = 2; room < 40; ++room) {
        std::u16string pieces;
        std::size_t pos = 0;
        char16_t buffer[40];
        while (pos < in.size()) {
            const std::size_t got = DecodeUtf8(in, pos, buffer, room);
            ASSERT_GT(got, 0u) << "room " << room;
            pieces.append(buffer, got);
        }
        ASSERT_EQ(pieces, whole) << "room " << room;
    }
}

}  // namespace
}  // namespace ql::html
