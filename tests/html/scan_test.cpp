// The block scans the tokenizer and the serialiser step over text with:
// both ways (words of four units, and SSE2 blocks of eight where the
// target has them) must stop exactly at the first special unit, wherever
// it lies against the block edges, and never at a unit that only shares
// a byte with one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/parser/scan.h"

namespace {

using ql::html::scan::FindAnyByWords;
#if QL_SCAN_SSE2
using ql::html::scan::FindAnyByVectors;
#endif

// Units that are not '<', '&' or NUL but share a byte or a lane pattern
// with them.
constexpr char16_t kDecoys[] = {u'a', 0x3C00, 0x263C, 0x0126, 0x2600, 0x0100, 0x3D3C, 0xFFFF, 0x8000};

std::vector<std::size_t> BothWays(const std::u16string& s, std::size_t from) {
    std::vector<std::size_t> r;
    r.push_back(FindAnyByWords(s.data(), from, s.size(), u'<', u'&', u'\0'));
#if QL_SCAN_SSE2
    r.push_back(FindAnyByVectors(s.data(), from, s.size(), u'<', u'&', u'\0'));
#endif
    return r;
}

TEST(Scan, StopsAtTheFirstSpecialUnitAtEveryPositionAndStart) {
    const char16_t specials[] = {u'<', u'&', u'\0'};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t at = 0; at <= length; ++at) {  // at == length: none
            for (char16_t special : specials) {
                std::u16string s;
                for (std::size_t k = 0; k < length; ++k) s.push_back(kDecoys[(k + at) % std::size(kDecoys)]);
                if (at < length) s[at] = special;
                // A second special after the first must not be the answer.
                if (at + 3 < length) s[at + 3] = u'&';
                for (std::size_t from = 0; from <= at && from <= length; ++from) {
                    for (std::size_t found : BothWays(s, from))
                        ASSERT_EQ(found, at) << "length " << length << " from " << from;
                }
            }
        }
    }
}

TEST(Scan, StartPastTheEndIsReturnedAsIs) {
    const std::u16string s = u"ab<";
    for (std::size_t found : BothWays(s, 5)) EXPECT_EQ(found, 5u);
    for (std::size_t found : BothWays(s, 3)) EXPECT_EQ(found, 3u);
}

TEST(Scan, EscapeSetFindsEachUnitInALongRun) {
    // The serialiser's set for attribute values, one special at a time at
    // the end of a run longer than any block.
    const char16_t specials[] = {u'&', u'<', u'>', 0xA0, u'"'};
    for (char16_t special : specials) {
        std::u16string s(37, u'x');
        s.push_back(0x00A1);  // next to no-break space, not it
        s.push_back(special);
        const std::size_t want = s.size() - 1;
        EXPECT_EQ(FindAnyByWords(s.data(), 0, s.size(), u'&', u'<', u'>', u'\u00A0', u'"'), want);
#if QL_SCAN_SSE2
        EXPECT_EQ(FindAnyByVectors(s.data(), 0, s.size(), u'&', u'<', u'>', u'\u00A0', u'"'), want);
#endif
    }
}

}  // namespace
