// List markers: each counter style within its range, decimal outside it,
// and the numbering that start and value feed them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "htmlview/layout/list_marker.h"
#include "tests/render/layout_fixture.h"

namespace ql::testing {
namespace {

using css::ListStyle;

// Calls MarkerText directly, with ordinals on both sides of each range's edge. Letters have no
// zero digit: 26 single letters and 26 * 26 = 676 pairs end at 702, "zz", so 703 is the first with
// three letters, "aaa".
TEST(ListMarkers, CounterStylesFallBackToDecimalOutsideTheirRange) {
    struct Case {
        ListStyle style;
        int ordinal;
        // Numbers and letters carry their closing period here; the glyphs have none, and None
        // gives an empty string.
        const char16_t* marker;
    } cases[] = {
        {ListStyle::Decimal, 1, u"1."},
        {ListStyle::Decimal, 0, u"0."},
        {ListStyle::Decimal, -3, u"-3."},
        {ListStyle::Decimal, 1000000000, u"1000000000."},
        {ListStyle::Decimal, -1000000000, u"-1000000000."},
        // Roman numerals: 1 to 3999.
        {ListStyle::UpperRoman, 1, u"I."},
        {ListStyle::UpperRoman, 4, u"IV."},
        {ListStyle::UpperRoman, 1994, u"MCMXCIV."},
        {ListStyle::UpperRoman, 3999, u"MMMCMXCIX."},
        {ListStyle::UpperRoman, 4000, u"4000."},
        {ListStyle::UpperRoman, 0, u"0."},
        {ListStyle::UpperRoman, -3, u"-3."},
        {ListStyle::LowerRoman, 49, u"xlix."},
        {ListStyle::LowerRoman, 4001, u"4001."},
        {ListStyle::LowerRoman, -1, u"-1."},
        // Alphabetic: 1 and up, with no zero.
        {ListStyle::LowerAlpha, 1, u"a."},
        {ListStyle::LowerAlpha, 26, u"z."},
        {ListStyle::LowerAlpha, 27, u"aa."},
        {ListStyle::LowerAlpha, 702, u"zz."},
        {ListStyle::LowerAlpha, 703, u"aaa."},
        {ListStyle::UpperAlpha, 28, u"AB."},
        {ListStyle::UpperAlpha, 0, u"0."},
        {ListStyle::UpperAlpha, -27, u"-27."},
        // Glyphs carry no number.
        {ListStyle::Disc, -5, u"\u2022"},
        {ListStyle::Circle, 0, u"\u25E6"},
        {ListStyle::Square, 4000, u"\u25AA"},
        {ListStyle::None, 1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::MarkerText(c.style, c.ordinal), c.marker)
            << "style " << static_cast<int>(c.style) << " ordinal " << c.ordinal;
}

// The markers of the list items of a body, in order.
std::vector<std::u16string> Markers(std::string_view body) {
    LaidOut l(body);
    std::vector<std::u16string> out;
    // Walks the tree with an explicit stack. The pointers are into boxes owned by l, so they hold
    // only inside this function; the marker texts are copied out. Only children are followed, not
    // the atomic boxes of inline items.
    std::vector<const layout::Box*> stack{l.layout->Root()};
    while (!stack.empty()) {
        const layout::Box* b = stack.back();
        stack.pop_back();
        if (b->marker) out.push_back(b->marker->text);
        // Pushed last to first, so that the first child is popped next and the markers come out in
        // document order.
        for (auto c = b->children.rbegin(); c != b->children.rend(); ++c) stack.push_back(*c);
    }
    return out;
}

// Runs parsing, style and layout together. The fallback is chosen for each item, not for the list:
// start=-1 with type=a gives "-1.", "0.", then "a.". A value also renumbers what follows it, so 27
// is "AA." and the next item "AB.".
TEST(ListMarkers, NumberingFromTheMarkup) {
    struct Case {
        const char* body;
        // Compared as a whole, so a missing or extra marker fails too.
        std::vector<std::u16string> markers;
    } cases[] = {
        {"<ol start=4000 type=I><li>a<li>b</ol>", {u"4000.", u"4001."}},
        {"<ol start=3998 type=i><li>a<li>b<li>c</ol>", {u"mmmcmxcviii.", u"mmmcmxcix.", u"4000."}},
        {"<ol start=-3><li>a<li>b</ol>", {u"-3.", u"-2."}},
        {"<ol start=-1 type=a><li>a<li>b<li>c</ol>", {u"-1.", u"0.", u"a."}},
        {"<ol type=A><li>a<li value=27>b<li>c</ol>", {u"A.", u"AA.", u"AB."}},
        {"<ol><li value=-7>a<li>b</ol>", {u"-7.", u"-6."}},
        {"<ol start=junk><li>a</ol>", {u"1."}},
        {"<ul><li>a<li>b</ul>", {u"\u2022", u"\u2022"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Markers(c.body), c.markers) << c.body;
}

}  // namespace
}  // namespace ql::testing
