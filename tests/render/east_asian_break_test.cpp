// The body's lines break in East Asian text between characters, also where
// the characters belong to different elements, and a box that shrinks to
// fit counts those breaks. Metrics are the recording canvas's: 6 px a
// UTF-16 unit, 7 bold.
#include <gtest/gtest.h>

#include "tests/render/body_lines.h"

namespace ql::testing {
namespace {

TEST(EastAsianBreaks, BetweenElementsAsWithinOne) {
    struct Case {
        const char* name;
        std::u16string body;
        int width;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"an ideograph in bold after two", u"漢字<b>仮</b>", 18, {u"漢字", u"仮"}},
        {"no break before a full stop in its own element", u"漢字<b>。</b>", 18, {u"漢字。"}},
        {"no break after an opening bracket before an element", u"<i>「</i>漢字", 12, {u"「漢", u"字"}},
        {"Latin beside an element stays whole", u"ab<b>cd</b>", 20, {u"abcd"}},
        {"a link in Japanese text", u"詳細は<a href='x.ini'>ログ</a>を見て", 30, {u"詳細はログ", u"を見て"}},
    };
    for (const Case& c : cases) EXPECT_EQ(BodyLines(c.body, c.width), c.lines) << c.name;
}

// A table squeezed to nothing is as wide as its longest unbreakable piece:
// one ideograph of Japanese text, a whole word of Latin.
TEST(EastAsianBreaks, AShrunkTableCellBreaksBetweenIdeographs) {
    EXPECT_EQ(BodyLines(u"<table style='width:1px' cellspacing=0 cellpadding=0><tr><td>漢字<b>仮名</b></td></tr></table>", 200),
              (std::vector<std::u16string>{u"漢", u"字", u"仮", u"名"}));
    EXPECT_EQ(BodyLines(u"<table style='width:1px' cellspacing=0 cellpadding=0><tr><td>Latin words</td></tr></table>", 200),
              (std::vector<std::u16string>{u"Latin", u"words"}));
}

}  // namespace
}  // namespace ql::testing
