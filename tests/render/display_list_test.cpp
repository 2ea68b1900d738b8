// What the view paints for small bodies, compared as the recording
// canvas's display list. Metrics are the recording canvas's: at 11 px an
// advance of 6 (7 bold), ascent 9, descent 2.
#include <gtest/gtest.h>

#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

// Feeds HTML and a style sheet to a ViewFixture and compares the text that Paint returns, so the
// order of items, their coordinates, fonts and colours all count. The table of cases gives each
// body a fresh view, while one test keeps a single view across several bodies and compares it with
// fresh ones. The remaining tests look at scrolling and at the screen's scale. Show supplies body
// and sheet and so comes before Paint, which reflects the scroll position of that moment.
struct Case {
    const char* name;
    const char* body;
    const char* sheet;  // null: no sheet file at all
    // The width decides the wrapping, so changing it moves the expected runs. In the bold and
    // italic case "plain " takes 36 px, "bold" 28 and " and" 24, which ends at 88; " italic" would
    // need 42 more and pass 100, so it starts the next line, 11 px further down.
    int width, height;
    // Compared as one whole string, so painting order matters too. In the cell border case the
    // background comes first, then the four edges, then the text. The cell is 7 + 2 = 9 px wide
    // and 11 + 2 = 13 high, and its side edges run 11 px from y = 1, leaving the corners to the
    // top and bottom edges.
    const char* expected;
};

// Blank lines in expected strings are not allowed; every line ends in "\n".
const Case kCases[] = {
    {"header paragraph", "<h3>Backup</h3><p>Done.</p>",
     "body { margin: 2px; color: #333333 } h3 { margin: 0; font-size: 12px } p { margin: 1px 0 }", 120, 40,
     "fill 0,0 120x40 #ffffff\n"
     "clip 0,0 120x40\n"
     "text 2,12 \"Backup\" Tahoma 12px 700 #333333\n"
     "text 2,24 \"Done.\" Tahoma 11px 400 #333333\n"
     "unclip\n"},
    {"bold and italic runs wrap at word boundaries", "plain <b>bold</b> and <i>italic</i> text", nullptr, 100, 40,
     "fill 0,0 100x40 #ffffff\n"
     "clip 0,0 100x40\n"
     "text 0,9 \"plain \" Tahoma 11px 400 #000000\n"
     "text 36,9 \"bold\" Tahoma 11px 700 #000000\n"
     "text 64,9 \" and\" Tahoma 11px 400 #000000\n"
     "text 0,20 \"italic\" Tahoma 11px 400 #000000 italic\n"
     "text 36,20 \" text\" Tahoma 11px 400 #000000\n"
     "unclip\n"},
    {"lists with markers", "<ul><li>one</li></ul><ol><li>a</li><li>b</li></ol>",
     "ul, ol { margin: 0; padding-left: 20px }", 100, 40,
     "fill 0,0 100x40 #ffffff\n"
     "clip 0,0 100x40\n"
     "text 8,9 \"\\u2022\" Tahoma 11px 400 #000000\n"
     "text 20,9 \"one\" Tahoma 11px 400 #000000\n"
     "text 2,20 \"1.\" Tahoma 11px 400 #000000\n"
     "text 20,20 \"a\" Tahoma 11px 400 #000000\n"
     "text 2,31 \"2.\" Tahoma 11px 400 #000000\n"
     "text 20,31 \"b\" Tahoma 11px 400 #000000\n"
     "unclip\n"},
    {"a link styled by the sheet", "Go <a href='x.ini'>there</a>",
     "a { color: red; text-decoration: none } a:hover { text-decoration: underline }", 100, 20,
     "fill 0,0 100x20 #ffffff\n"
     "clip 0,0 100x20\n"
     "text 0,9 \"Go \" Tahoma 11px 400 #000000\n"
     "text 18,9 \"there\" Tahoma 11px 400 #ff0000\n"
     "unclip\n"},
    {"a table with automatic columns", "<table><tr><td>a</td><td>bb</td></tr><tr><td>ccc</td><td>d</td></tr></table>",
     "", 100, 40,
     "fill 0,0 100x40 #ffffff\n"
     "clip 0,0 100x40\n"
     "text 3,12 \"a\" Tahoma 11px 400 #000000\n"
     "text 25,12 \"bb\" Tahoma 11px 400 #000000\n"
     "text 3,27 \"ccc\" Tahoma 11px 400 #000000\n"
     "text 25,27 \"d\" Tahoma 11px 400 #000000\n"
     "unclip\n"},
    {"cell borders and backgrounds", "<table><tr><th>h</th></tr></table>",
     "table { border-spacing: 0 } th { border: 1px solid #ff0000; background-color: #00ff00; padding: 0 }", 50, 20,
     "fill 0,0 50x20 #ffffff\n"
     "clip 0,0 50x20\n"
     "fill 0,0 9x13 #00ff00\n"
     "fill 0,0 9x1 #ff0000\n"
     "fill 8,1 1x11 #ff0000\n"
     "fill 0,12 9x1 #ff0000\n"
     "fill 0,1 1x11 #ff0000\n"
     "text 1,10 \"h\" Tahoma 11px 700 #000000\n"
     "unclip\n"},
    {"an overflowing body gets a scroll bar and narrower lines",
     "aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnn", nullptr, 100, 40,
     "fill 0,0 95x40 #ffffff\n"
     "clip 0,0 95x40\n"
     "text 0,9 \"aaa bbb ccc ddd\" Tahoma 11px 400 #000000\n"
     "text 0,20 \"eee fff ggg hhh\" Tahoma 11px 400 #000000\n"
     "text 0,31 \"iii jjj kkk lll\" Tahoma 11px 400 #000000\n"
     "text 0,42 \"mmm nnn\" Tahoma 11px 400 #000000\n"
     "unclip\n"
     "fill 95,0 5x40 #f0f0f0\n"
     "fill 95,0 5x36 #b4b4b4\n"},
    {"a missing sheet leaves the user agent's style", "<p>Hi <a href=x>there</a></p>", nullptr, 100, 40,
     "fill 0,0 100x40 #ffffff\n"
     "clip 0,0 100x40\n"
     "text 0,20 \"Hi \" Tahoma 11px 400 #000000\n"
     "text 18,20 \"there\" Tahoma 11px 400 #0000ff underline\n"
     "unclip\n"},
    {"an !important rule beats a more specific one", "<p id=m class=c style='color:#00ff00'>x</p>",
     "p { color: #ff0000 !important; margin: 0 } #m.c { color: #0000ff }", 50, 20,
     "fill 0,0 50x20 #ffffff\n"
     "clip 0,0 50x20\n"
     "text 0,9 \"x\" Tahoma 11px 400 #ff0000\n"
     "unclip\n"},
    {"the body's own style element joins the cascade", "<style>b { color: #0000ff }</style><b>x</b>",
     "b { color: #ff0000 }", 50, 20,
     "fill 0,0 50x20 #ffffff\n"
     "clip 0,0 50x20\n"
     "text 0,9 \"x\" Tahoma 11px 700 #0000ff\n"
     "unclip\n"},
    {"pre keeps spaces and line ends", "<pre>a  b\n  c</pre>", "pre { margin: 0 }", 100, 40,
     "fill 0,0 100x40 #ffffff\n"
     "clip 0,0 100x40\n"
     "text 0,9 \"a  b\" Courier New 11px 400 #000000\n"
     "text 0,20 \"  c\" Courier New 11px 400 #000000\n"
     "unclip\n"},
    {"br and hr", "x<br>y<hr>z", "hr { margin: 2px 0; border: 0; height: 1px; background-color: #dde1e6 }", 100, 40,
     "fill 0,0 100x40 #ffffff\n"
     "clip 0,0 100x40\n"
     "text 0,9 \"x\" Tahoma 11px 400 #000000\n"
     "text 0,20 \"y\" Tahoma 11px 400 #000000\n"
     "fill 0,24 100x1 #dde1e6\n"
     "text 0,36 \"z\" Tahoma 11px 400 #000000\n"
     "unclip\n"},
    {"a missing image shows its alt text", "<img src=missing.bmp alt='no pic'> after", nullptr, 100, 20,
     "fill 0,0 100x20 #ffffff\n"
     "clip 0,0 100x20\n"
     "text 0,9 \"no pic\" Tahoma 11px 400 #000000\n"
     "text 36,9 \" after\" Tahoma 11px 400 #000000\n"
     "unclip\n"},
    {"the body's background fills the view", "x", "body { background-color: #102030; color: white }", 30, 20,
     "fill 0,0 30x20 #102030\n"
     "clip 0,0 30x20\n"
     "text 0,9 \"x\" Tahoma 11px 400 #ffffff\n"
     "unclip\n"},
};

TEST(DisplayList, SmallBodies) {
    for (const Case& c : kCases) {
        // A view for each case, so that no sheet, body or scroll position is left over from the
        // one before.
        ViewFixture v(c.width, c.height);
        // The null check has to come first, since a string_view must not be built from a null
        // pointer. nullopt means no sheet file, which differs from a file with nothing in it.
        v.Show(c.body, c.sheet ? std::optional<std::string_view>(c.sheet) : std::nullopt);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the name
        // tells which one failed.
        EXPECT_EQ(v.Paint(), c.expected) << c.name;
    }
}

// One view given body after body paints each as a view of its own would:
// no style of one body, nor of its <style> element, reaches the next.
TEST(DisplayList, ABodyAfterAnotherPaintsAsItWouldAlone) {
    // The class rule outranks the p rule by specificity, wherever the two stand. A body's own
    // style for p can therefore recolour "two" but not the green "one".
    const char* const sheet = "p { margin: 0 } .c { color: #00ff00 }";
    // The order is what makes leftovers visible. The second body turns p blue and the third has
    // the same paragraphs without that style, so a surviving rule would paint "two" blue. The
    // fourth makes .c bold, and the fifth, equal to the first, would show "one" in bold if that
    // stayed.
    const char* const bodies[] = {
        "<p class=c>one</p><p>two</p>",
        "<style>p { color: #0000ff }</style><p class=c>one</p><p>two</p>",
        "<p>two</p><p class=c>one</p>",
        "<style>.c { font-weight: bold }</style><p class=c>one</p>",
        "<p class=c>one</p><p>two</p>",
        "<ul><li>a<li>b</ul><p class=c>one</p>",
    };
    ViewFixture kept(80, 40);
    // Installs the sheet once, with an empty body; the loop then changes only the body.
    kept.Show("", sheet);
    for (const char* body : bodies) {
        // Goes to the core directly instead of through Show, so the view carries on with the sheet
        // it has, and whatever it keeps between bodies is put to the test.
        kept.core.SetBodyHtml(U(body));
        ViewFixture alone(80, 40);
        alone.Show(body, sheet);
        EXPECT_EQ(kept.Paint(), alone.Paint()) << body;
    }
}

TEST(DisplayList, ScrollingMovesTheContentAndTheThumb) {
    ViewFixture v(100, 40);
    v.Show("aaa bbb ccc ddd eee fff ggg hhh iii jjj kkk lll mmm nnn");
    // The numbers below depend on the bar: it takes 5 of the 100 px, and the text wraps in the
    // remaining 95.
    ASSERT_TRUE(v.core.HasScrollBar());
    // Four lines of 11 px. At 6 px a character, 15 characters fill 90 of the 95 px, so each line
    // but the last holds four words.
    EXPECT_EQ(v.core.ContentHeight(), 44);
    // Content height less view height: 44 - 40 = 4.
    EXPECT_EQ(v.core.MaxScroll(), 4);
    // Forgets what was recorded up to here, so that the check after the wheel turn can be met only
    // by the scrolling itself.
    v.invalidated.clear();
    v.core.OnMouseWheel(-120);  // towards the user: down
    EXPECT_EQ(v.core.ScrollY(), 4);
    ASSERT_FALSE(v.invalidated.empty());
    // Scrolled by 4, the first baseline moves from 9 to 5 while the clip and the track stay put.
    // The thumb is 36 px high, about 40 * 40 / 44, which leaves 4 px of travel, so at the end of
    // the scroll range its top is at 4.
    EXPECT_EQ(v.Paint(),
              "fill 0,0 95x40 #ffffff\n"
              "clip 0,0 95x40\n"
              "text 0,5 \"aaa bbb ccc ddd\" Tahoma 11px 400 #000000\n"
              "text 0,16 \"eee fff ggg hhh\" Tahoma 11px 400 #000000\n"
              "text 0,27 \"iii jjj kkk lll\" Tahoma 11px 400 #000000\n"
              "text 0,38 \"mmm nnn\" Tahoma 11px 400 #000000\n"
              "unclip\n"
              "fill 95,0 5x40 #f0f0f0\n"
              "fill 95,4 5x36 #b4b4b4\n");
    v.core.OnMouseWheel(-120);  // at the end: stays
    EXPECT_EQ(v.core.ScrollY(), 4);
    // Turning the other way goes back to the top and stops at 0, not at a negative position.
    v.core.OnMouseWheel(120);
    EXPECT_EQ(v.core.ScrollY(), 0);
}

TEST(DisplayList, ShortContentHasNoScrollBarAndDoesNotScroll) {
    ViewFixture v(100, 40);
    // One line of 11 px in a view of 40 leaves nothing to scroll, so the wheel must not move the
    // position.
    v.Show("short");
    EXPECT_FALSE(v.core.HasScrollBar());
    v.core.OnMouseWheel(-120);
    EXPECT_EQ(v.core.ScrollY(), 0);
}

TEST(DisplayList, LengthsScaleWithTheScreen) {
    // The scale applies to lengths in the style sheet, not to the view's own size: the background
    // painted below is still 200x60.
    ViewFixture v(200, 60, 1.5f);
    v.Show("<p>x</p>", "p { margin: 4px 0 0 10px; font-size: 10px }");
    // 10 px at 150 % is 15 px: ascent 12; the margins 6 and 15.
    EXPECT_EQ(v.Paint(),
              "fill 0,0 200x60 #ffffff\n"
              "clip 0,0 200x60\n"
              "text 15,18 \"x\" Tahoma 15px 400 #000000\n"
              "unclip\n");
}

}  // namespace
}  // namespace ql::testing
