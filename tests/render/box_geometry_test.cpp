// Box geometry for the rules layout implements, on the recording canvas's
// metrics (11 px text: an advance of 6, 7 bold; ascent 9, descent 2; a
// normal line 11 high). The user-agent sheet gives cells 1px of padding
// and tables 2px of border-spacing; the body has no margin here.
#include <gtest/gtest.h>

#include <vector>

#include "tests/render/layout_fixture.h"

namespace ql::testing {
namespace {

struct Case {
    const char* rule;
    const char* body;
    int width;
    const char* id;
    Rect box;  // border box, document coordinates
};

const Case kCases[] = {
    // 8.3.1 collapsing margins.
    {"adjoining margins collapse to the larger",
     "<div style='margin-bottom:10px;height:5px'></div><div id=b style='margin-top:6px;height:5px'></div>", 200, "b",
     {0, 15, 200, 20}},
    {"a negative margin is subtracted from a positive one",
     "<div style='margin-bottom:10px;height:5px'></div><div id=b style='margin-top:-4px;height:5px'></div>", 200, "b",
     {0, 11, 200, 16}},
    {"of two negative margins the more negative wins",
     "<div style='margin-bottom:-10px;height:5px'></div><div id=b style='margin-top:-4px;height:5px'></div>", 200, "b",
     {0, -5, 200, 0}},
    {"an empty block's margins collapse through it",
     "<div style='height:5px;margin-bottom:4px'></div><div style='margin:8px 0 2px'></div>"
     "<div id=b style='margin-top:3px;height:5px'></div>",
     200, "b", {0, 13, 200, 18}},
    // 10.3.3 block widths.
    {"auto side margins centre a block", "<div id=c style='width:50px;margin:0 auto;height:1px'></div>", 200, "c",
     {75, 0, 125, 1}},
    {"an auto left margin pushes a block right", "<div id=c style='width:50px;margin-left:auto;height:1px'></div>",
     200, "c", {150, 0, 200, 1}},
    {"width counts the content box; borders and padding add to it",
     "<div id=d style='padding:3px;border:2px solid;width:20px'></div>", 200, "d", {0, 0, 30, 10}},
    {"max-width caps the width", "<div id=d style='max-width:40px;height:1px'></div>", 200, "d", {0, 0, 40, 1}},
    // 9.4.2 and 16.6 line breaking.
    {"lines break at spaces", "<p id=p style='margin:0'>aaa bbb ccc</p>", 50, "p", {0, 0, 50, 22}},
    {"a word wider than the line stays whole", "<p id=p style='margin:0'>wwwwwwwwww x</p>", 20, "p",
     {0, 0, 20, 22}},
    {"nowrap keeps one line", "<p id=p style='margin:0;white-space:nowrap'>aaa bbb ccc</p>", 20, "p",
     {0, 0, 20, 11}},
    {"a line is as tall as its line-height", "<p id=p style='margin:0;line-height:20px'>a<br>b</p>", 200, "p",
     {0, 0, 200, 40}},
    // 10.3.9 inline-blocks and 10.8.1 their baseline.
    {"an empty inline-block sits on the baseline by its bottom",
     "x<span id=i style='display:inline-block;width:30px;height:20px'></span>y", 200, "i", {6, 0, 36, 20}},
    {"an inline-block shrinks to fit its content", "<span id=i style='display:inline-block'>ab cd</span>", 200, "i",
     {0, 0, 30, 11}},
    {"an inline-block narrower than its content wraps it", "<span id=i style='display:inline-block'>ab cd</span>", 20,
     "i", {0, 0, 20, 22}},
    // 17.5.2.2 automatic table layout.
    {"columns are as wide as their widest cell", "<table><tr><td id=c>a</td><td>bbbb</td></tr></table>", 200, "c",
     {2, 2, 10, 15}},
    {"the next column starts after the spacing", "<table><tr><td>a</td><td id=c>bbbb</td></tr></table>", 200, "c",
     {12, 2, 38, 15}},
    {"a spanning cell spreads what it needs over its columns",
     "<table><tr><td colspan=2 id=w>wide wide</td></tr><tr><td>a</td><td id=c>b</td></tr></table>", 200, "c",
     {31, 17, 58, 30}},
    {"a spanning cell covers its columns and the spacing between",
     "<table><tr><td colspan=2 id=w>wide wide</td></tr><tr><td>a</td><td>b</td></tr></table>", 200, "w",
     {2, 2, 58, 15}},
    {"a row is as tall as its tallest cell", "<table><tr><td id=m>a</td><td>1<br>2<br>3</td></tr></table>", 200, "m",
     {2, 2, 10, 37}},
    {"auto side margins centre a table", "<table id=t style='margin:0 auto'><tr><td>a</td></tr></table>", 100, "t",
     {44, 0, 56, 17}},
    // 12.5.1 a list item's box: the list's padding holds the marker.
    {"a list item sits inside the list's padding",
     "<ul style='margin:0;padding-left:20px'><li id=li>x</li></ul>", 200, "li", {20, 0, 200, 11}},
};

TEST(BoxGeometry, BoxesFollowTheRulesTheyImplement) {
    for (const Case& c : kCases) {
        LaidOut l(c.body, "body { margin: 0 }", c.width);
        const layout::Box* b = l.BoxOf(c.id);
        ASSERT_NE(b, nullptr) << c.rule;
        Rect got = l.Place(*b);
        EXPECT_EQ(got, c.box) << c.rule << "\n  got " << got.left << "," << got.top << " " << got.Width() << "x"
                              << got.Height();
    }
}

// The pieces of a line: where each run starts and how wide it is.
TEST(BoxGeometry, RunsOfALineFollowOneAnother) {
    LaidOut l("<p id=p style='margin:0'>aaa <b>bb</b> c <span style='padding:0 4px;background:#eee'>d</span></p>",
              "body { margin: 0 }", 200);
    const layout::Box* p = l.BoxOf("p");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->lines.size(), 1u);
    struct Piece {
        layout::Fragment::Kind kind;
        int x, width;
        bool operator==(const Piece&) const = default;
    };
    std::vector<Piece> got;
    for (const layout::Fragment& f : p->lines[0].fragments) got.push_back(Piece{f.kind, f.x, f.width});
    using K = layout::Fragment::Kind;
    // "aaa " 24, bold "bb" 14, " c " 18, then the padded box: 4 + "d" 6 + 4.
    std::vector<Piece> want = {{K::Text, 0, 24}, {K::Text, 24, 14}, {K::Text, 38, 18}, {K::Text, 60, 6},
                               {K::InlineBox, 56, 14}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(p->lines[0].baseline, 9);
    EXPECT_EQ(p->lines[0].height, 11);
}

// An outside marker: left of the content box by its width and half an em,
// on the first line's baseline, however deep that line is.
TEST(BoxGeometry, MarkersSitOnTheFirstLineLeftOfTheContent) {
    LaidOut l("<ul style='margin:0;padding-left:20px'><li id=a>x</li>"
              "<li id=b><div style='margin-top:7px'><p style='margin:0;line-height:20px'>y</p></div></li></ul>"
              "<ol style='margin:0;padding-left:30px' start=10><li id=c>z</li></ol>",
              "body { margin: 0 }", 200);
    struct Want {
        const char* id;
        int markerX, markerBaseline, markerWidth;
    } wants[] = {
        {"a", -12, 9, 6},           // "\u2022" 6 wide, a gap of 6
        {"b", -12, 7 + 4 + 9, 6},   // the div's offset, the line's half-leading, the ascent
        {"c", -24, 9, 18},          // "10." 18 wide
    };
    for (const Want& w : wants) {
        const layout::Box* b = l.BoxOf(w.id);
        ASSERT_NE(b, nullptr) << w.id;
        ASSERT_NE(b->marker, nullptr) << w.id;
        EXPECT_EQ(b->marker->x, w.markerX) << w.id;
        EXPECT_EQ(b->marker->baseline, w.markerBaseline) << w.id;
        EXPECT_EQ(b->marker->width, w.markerWidth) << w.id;
    }
}

}  // namespace
}  // namespace ql::testing
