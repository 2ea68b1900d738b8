// UTF-8 decoding: sequences of every length at every offset around the
// blocks the ASCII runs are widened in, and the lenient reading of
// truncated sequences.
#include <string>

#include <gtest/gtest.h>

#include "htmlview/utf8.h"

namespace ql::html {
namespace {

TEST(FromUtf8, SequencesAtEveryOffsetAroundTheAsciiBlocks) {
    const struct {
        const char* bytes;
        std::u16string units;
    } kSequences[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x80\x94", u"\u2014"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\x7F", u"\u007F"},
    };
    for (const auto& seq : kSequences) {
        for (std::size_t before = 0; before < 40; ++before) {
            for (const std::size_t after : {0u, 1u, 15u, 16u, 17u, 33u}) {
                const std::string in = std::string(before, 'a') + seq.bytes + std::string(after, 'b');
                const std::u16string want = std::u16string(before, u'a') + seq.units + std::u16string(after, u'b');
                ASSERT_EQ(FromUtf8(in), want) << "before " << before << " after " << after;
            }
        }
    }
}

TEST(FromUtf8, TruncatedSequencesTakeTheBitsTheyHave) {
    const struct {
        std::string bytes;
        std::u16string units;
    } kCases[] = {
        {"", u""},
        {std::string(20, 'x') + "\xC3", std::u16string(20, u'x') + u"\u0003"},
        {"\xE2\x80", u"\u0080"},
        {"ab\xF0\x9F\x98", u"ab\u07D8"},
        // A continuation byte alone is read as its own value.
        {"\x80z", u"\u0080z"},
    };
    for (const auto& c : kCases) EXPECT_EQ(FromUtf8(c.bytes), c.units);
}

}  // namespace
}  // namespace ql::html
