// Bodies built to hurt: deep nesting, one enormous word, many cells, huge
// and negative lengths. Each must lay out and paint without a crash and
// keep its content reachable.
#include <gtest/gtest.h>

#include <string>

#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

// Generated bodies go through ViewFixture's layout, painting and input, and two smaller tests
// check the plain text that comes out. Repeat needs n to be zero or more, because the cast would
// turn a negative count into a huge reserve.
std::string Repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(HostileBodies, LayOutAndPaint) {
    struct Case {
        const char* name;
        std::string body;
        // Null puts no sheet file in the fake Os, so the view's read of it fails.
        const char* sheet;
    } cases[] = {
        {"10 000 nested inline elements", Repeat("<b>", 10000) + "deep", nullptr},
        {"10 000 nested blocks", Repeat("<div>", 10000) + "deep", nullptr},
        {"a word of a million letters", std::string(1 << 20, 'w'), nullptr},
        {"100 000 table cells", "<table>" + Repeat("<tr>" + Repeat("<td>c</td>", 100), 1000) + "</table>", nullptr},
        {"100 000 cells in one row", "<table><tr>" + Repeat("<td>c", 100000) + "</table>", nullptr},
        {"huge fonts and negative margins", "<p>big</p><div>neg</div>",
         "p { font-size: 100000px; margin: -50000px } div { margin-left: -1000000px; width: 99999999px }"},
        {"nested lists", Repeat("<ul><li>", 3000) + "x", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh view for each case keeps scroll position and sheet from carrying over.
        ViewFixture v(273, 37);
        v.Show(c.body, c.sheet ? std::optional<std::string_view>(c.sheet) : std::nullopt);
        std::string painted = v.Paint();
        // Even an empty body paints this clip line, so it shows that painting ran, not that
        // content appeared.
        EXPECT_NE(painted.find("clip 0,0"), std::string::npos) << c.name;
        // Fifty notches of 120 make -6000, so the mouse events and second paint meet a scrolled
        // view wherever the content overflows.
        v.core.OnMouseWheel(-120 * 50);
        v.core.OnMouseMove(10, 10);
        v.Click(10, 10);
        v.Paint();
    }
}

TEST(HostileBodies, DeepNestingKeepsItsText) {
    ViewFixture v(273, 37);
    v.Show(Repeat("<i>", 10000) + "deep");
    EXPECT_NE(v.Paint().find("\"deep\""), std::string::npos);
    EXPECT_EQ(v.core.CurrentLayout().PlainText(), u"deep");
}

TEST(HostileBodies, BreaksAreKeptInTheCopiedText) {
    ViewFixture v(273, 37);
    v.Show("a<br><br>b<p>c</p>");
    // Each br gives one line feed, and the start of the paragraph adds a single one after b; its
    // end adds none.
    EXPECT_EQ(v.core.CurrentLayout().PlainText(), u"a\n\nb\nc");
}

}  // namespace
}  // namespace ql::testing
