// A hover change restyles what it changes: the elements entering or
// leaving the hover chain and what inherits from them. When only colours
// and decorations change, nothing is built or laid out again; whatever
// the path, the picture is the one a view without hover, styled as the
// hovered state is, would paint.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "htmlview/dom.h"
#include "htmlview/view/view_core.h"
#include "platform/sim/recording_canvas.h"
#include "testkit/fake_os.h"

namespace ql::testing {
namespace {

std::u16string U(std::string_view s) { return std::u16string(s.begin(), s.end()); }

struct View {
    View(std::string_view body, std::string_view sheet) : core(os, measurer, 1.0f) {
        core.invalidate = [this](const Rect* r) { invalidated.push_back(r ? std::optional<Rect>(*r) : std::nullopt); };
        core.Resize(240, 80);
        os.files[u"C:\\Notify\\Pelmark.css"] = std::string(sheet);
        core.SetStyleSheetUrl(u"file:///C:/Notify/Pelmark.css");
        core.SetBodyHtml(U(body));
    }
    std::string Paint() {
        sim::RecordingCanvas canvas;
        core.OnPaint(canvas, Rect{0, 0, core.Width(), core.Height()});
        return canvas.Text();
    }
    // A point over the element with this id, found by sweeping the view.
    std::optional<Point> Over(std::u16string_view id) {
        for (int y = 0; y < core.Height(); ++y)
            for (int x = 0; x < core.Width(); ++x) {
                core.OnMouseMove(x, y);
                if (core.Hovered() && core.Hovered()->id() == id) return Point{x, y};
            }
        return std::nullopt;
    }

    FakeOs os;
    sim::RecordingCanvas measurer;
    paint::ViewCore core;
    std::vector<std::optional<Rect>> invalidated;
};

struct Case {
    const char* name;
    const char* body;    // the element with id "h" is hovered
    const char* sheet;   // with :hover rules
    const char* as;      // the same look, the hovered state written out
    bool relayout;       // whether the change needs layout
};

const Case kCases[] = {
    {"colour and underline of a link", "<p>Some words <a id=h href=x>link</a> tail</p><p>more</p>",
     "a { color: #1a5fb4; text-decoration: none } a:hover { color: #0f4788; text-decoration: underline }",
     "a { color: #1a5fb4; text-decoration: none } #h { color: #0f4788; text-decoration: underline }", false},
    // Equal styles are stored once: the twin, styled as the hovered one
    // was, keeps its look.
    {"a link's twin stays as it was", "<p><a id=h href=x>link</a> and <a href=x>link</a></p><p><a href=y>more</a></p>",
     "a { color: #1a5fb4; text-decoration: none } a:hover { color: #0f4788; text-decoration: underline }",
     "a { color: #1a5fb4; text-decoration: none } #h { color: #0f4788; text-decoration: underline }", false},
    {"a block's twin and its anonymous boxes stay as they were",
     "<div id=h>loose <p>para</p>tail</div><div>loose <p>para</p>tail</div>",
     "div:hover { color: #ff0000 } p { color: inherit }", "#h { color: #ff0000 } p { color: inherit }", false},
    {"inherited colour reaches the children and the anonymous boxes",
     "<div id=h>loose <b>bold <i>deep</i></b><p>para</p>tail</div><p>after</p>",
     "div:hover { color: #ff0000 } p { color: inherit }", "#h { color: #ff0000 } p { color: inherit }", false},
    {"a block's background and border colour", "<p>a</p><div id=h style='border: 2px solid'>box</div>",
     "div { background-color: #eeeeee } div:hover { background-color: #ccddee; border-color: #00ff00 }",
     "div { background-color: #eeeeee } #h { background-color: #ccddee; border-color: #00ff00 }", false},
    {"bold text is wider: laid out again", "<p>x <a id=h href=x>link</a> y</p>",
     "a:hover { font-weight: bold }", "#h { font-weight: bold }", true},
    {"an inline background gives the run a box of its own", "<p>x <span id=h>span</span> y</p>",
     "span:hover { background-color: #ffff00 }", "#h { background-color: #ffff00 }", true},
    // (No list items where measurements are counted: the painter measures
    // their markers at every paint.)
    {"hover left of a combinator: the descendants' matching changes",
     "<div id=h>item <a href=x>a</a> <span><b>b</b></span></div><p>after</p>",
     "div:hover a, div:hover > span b { color: #ff0000 }", "#h a, #h > span b { color: #ff0000 }", false},
    {"hover left of a sibling combinator: built again", "<p id=h>one</p><p>two</p>",
     "p:hover + p { color: #ff0000 }", "#h + p { color: #ff0000 }", true},
};

// Around every case's body: somewhere else to hover (#o), and enough
// elements that building everything again shows in the count of styles.
std::string WithTail(const char* body) {
    std::string out = "<div><span id=o>o</span></div>" + std::string(body);
    for (int i = 0; i < 60; ++i) out += "<p>x</p>";
    return out;
}

TEST(HoverRestyle, PaintsWhatTheHoveredStateLooksLikeAndLaysOutOnlyWhenItMust) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string body = WithTail(c.body);
        View hovered(body, c.sheet);
        const std::string plain = hovered.Paint();
        std::optional<Point> at = hovered.Over(u"h");
        std::optional<Point> other = hovered.Over(u"o");
        ASSERT_TRUE(at.has_value());
        ASSERT_TRUE(other.has_value());
        hovered.core.OnMouseLeave();
        ASSERT_EQ(hovered.Paint(), plain);

        // From one element to the other: a build of everything styles all
        // of the 60-odd elements again, a restyle the few concerned.
        hovered.core.OnMouseMove(other->x, other->y);
        hovered.invalidated.clear();
        const std::uint64_t styled = hovered.core.StylesComputed();
        hovered.core.OnMouseMove(at->x, at->y);
        ASSERT_NE(hovered.core.Hovered(), nullptr);
        const std::string painted = hovered.Paint();
        View expected(body, c.as);
        EXPECT_EQ(painted, expected.Paint());
        const std::uint64_t restyled = hovered.core.StylesComputed() - styled;
        if (c.relayout) EXPECT_GE(restyled, 60u);
        else EXPECT_LT(restyled, 20u);
        // Only what changed is asked to be repainted, never the whole view.
        ASSERT_FALSE(hovered.invalidated.empty());
        for (const auto& r : hovered.invalidated) EXPECT_TRUE(r.has_value());

        hovered.core.OnMouseLeave();
        EXPECT_EQ(hovered.Paint(), plain);
    }
}

TEST(HoverRestyle, ALinkAloneIsRepaintedAndNothingElseIsInvalidated) {
    View v("<p style='margin:0'>Some words first</p><a id=h href=x>link</a> tail",
           "a { color: #0000ff; text-decoration: none } a:hover { color: #ff0000; text-decoration: underline }");
    v.Paint();
    std::optional<Point> at = v.Over(u"h");
    ASSERT_TRUE(at.has_value());
    v.core.OnMouseLeave();
    v.invalidated.clear();
    v.core.OnMouseMove(at->x, at->y);
    ASSERT_EQ(v.invalidated.size(), 1u);
    ASSERT_TRUE(v.invalidated[0].has_value());
    // The link's run on the second line, 4 letters of 6 px.
    EXPECT_EQ(*v.invalidated[0], (Rect{0, 11, 24, 23}));
    EXPECT_NE(v.Paint().find("\"link\" Tahoma 11px 400 #ff0000 underline"), std::string::npos);
}

TEST(HoverRestyle, OnlyTheElementsWhoseStateFlippedAreStyledAgain) {
    std::string body = "<p><a id=h href=x>link</a> <b>text</b></p>";
    for (int i = 0; i < 2000; ++i) body += "<p>para <i>graph</i></p>";
    View v(body, "a { color: #1a5fb4 } a:hover { color: #0f4788; text-decoration: underline }");
    v.Paint();
    std::optional<Point> at = v.Over(u"h");
    ASSERT_TRUE(at.has_value());
    v.core.OnMouseLeave();
    const std::uint64_t before = v.core.StylesComputed();
    v.core.OnMouseMove(at->x, at->y);
    v.core.OnMouseLeave();
    // Entering: the link (and p, body, html, which restyle to the same);
    // leaving: the same chain again. Nothing of the 2,000 paragraphs.
    EXPECT_LE(v.core.StylesComputed() - before, 8u);
    EXPECT_GT(v.core.StylesComputed() - before, 0u);
}

}  // namespace
}  // namespace ql::testing
