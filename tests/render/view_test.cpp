// The live view's behaviour: links, activation, hover, the cursor, the
// style-sheet address, selection and copying, images, the document.
#include <gtest/gtest.h>
#include <malloc.h>

#include "htmlview/dom.h"
#include "tests/render/view_fixture.h"

namespace ql::testing {
namespace {

// The link sits at the start of the first line: x 0..29, y 0..10.
TEST(ViewLinks, AClickReportsTheHrefTrimmed) {
    struct Case {
        const char* href;
        const char16_t* address;
    } cases[] = {
        {" x.ini ", u"x.ini"},
        {"C:\\Notes\\a b.ini", u"C:\\Notes\\a b.ini"},
        {"\n\thttp://example.com/p?q=1 ", u"http://example.com/p?q=1"},
        // Script links are the handler's business: the view reports them too.
        {"javascript:void(0)", u"javascript:void(0)"},
        {"JavaScript:VOID(0);", u"JavaScript:VOID(0);"},
        {"relative/page.html", u"relative/page.html"},
    };
    for (const Case& c : cases) {
        ViewFixture v(200, 40);
        v.Show(std::string("<a href=\"") + c.href + "\">linky</a> after");
        v.Click(5, 5);
        ASSERT_EQ(v.clicks.size(), 1u) << c.href;
        EXPECT_EQ(v.clicks[0], c.address) << c.href;
    }
}

TEST(ViewLinks, OnlyAPressAndReleaseOnTheSameLinkIsAClick) {
    ViewFixture v(200, 40);
    v.Show("<a href=one>first</a> <a href=two><b>second</b></a> plain <a name=x>anchor</a>");
    v.Click(40, 5);  // inside the bold text of the second link
    ASSERT_EQ(v.clicks.size(), 1u);
    EXPECT_EQ(v.clicks[0], u"two");
    v.clicks.clear();
    v.Click(110, 5);  // plain text
    v.Click(150, 5);  // an anchor without href
    v.Click(150, 30);  // below everything
    EXPECT_TRUE(v.clicks.empty());
    // Pressed on one link, released on the other.
    v.core.OnMouseDown(MouseButton::Left, 5, 5);
    v.core.OnMouseUp(MouseButton::Left, 40, 5);
    // A drag that selects text, ending on the same link.
    v.core.OnMouseDown(MouseButton::Left, 1, 5);
    v.core.OnMouseMove(25, 5);
    v.core.OnMouseUp(MouseButton::Left, 25, 5);
    // The right button does not follow links.
    v.core.OnMouseDown(MouseButton::Right, 5, 5);
    v.core.OnMouseUp(MouseButton::Right, 5, 5);
    EXPECT_TRUE(v.clicks.empty());
}

// A press and its release: a link click, a body click or neither. The body
// is "first" (x 0..29), "second" (30..65), then plain text (66..95), all on
// the first line (y 0..9); a click at rest on each is the control case.
TEST(ViewLinks, ThePressAndReleaseDecideBetweenLinkClickBodyClickAndNeither) {
    struct Case {
        Point down, up;
        const char* heard;  // "link <href>", "body" or "" for nothing
    } cases[] = {
        {{5, 5}, {5, 5}, "link one"},
        {{40, 5}, {40, 5}, "link two"},
        {{80, 5}, {80, 5}, "body"},
        {{5, 30}, {5, 30}, "body"},  // below everything
        // Within the slop of three pixels, either way.
        {{5, 5}, {8, 5}, "link one"},
        {{5, 5}, {2, 2}, "link one"},
        {{40, 5}, {37, 8}, "link two"},
        {{80, 5}, {83, 2}, "body"},
        // One pixel more is a drag, even on the same link or on the body.
        {{5, 5}, {9, 5}, ""},
        {{5, 5}, {5, 1}, ""},
        {{80, 5}, {76, 5}, ""},
        {{80, 5}, {80, 9}, ""},
        // Within the slop, but released on another link, or off the link
        // onto the text beside it, or from the text onto a link.
        {{28, 5}, {31, 5}, ""},
        {{31, 5}, {28, 5}, ""},
        {{64, 5}, {67, 5}, ""},
        {{67, 5}, {64, 5}, ""},
    };
    for (const Case& c : cases) {
        ViewFixture v(200, 40);
        v.Show("<a href=one>first</a><a href=two>second</a>plain");
        std::string heard;
        v.core.linkClicked = [&](const std::u16string& a) { heard += "link " + std::string(a.begin(), a.end()); };
        v.core.clicked = [&] { heard += "body"; };
        v.core.OnMouseDown(MouseButton::Left, c.down.x, c.down.y);
        v.core.OnMouseUp(MouseButton::Left, c.up.x, c.up.y);
        EXPECT_EQ(heard, c.heard) << c.down.x << "," << c.down.y << " -> " << c.up.x << "," << c.up.y;
    }
}

TEST(ViewLinks, ClicksLandOnLinksScrolledIntoView) {
    ViewFixture v(100, 22);
    v.Show("<p style='margin:0'>one</p><p style='margin:0'>two</p><a href=low>low</a>");
    v.Click(5, 5);
    EXPECT_TRUE(v.clicks.empty());
    v.core.ScrollTo(11);
    v.Click(5, 13);  // third line, now the second row of the view
    ASSERT_EQ(v.clicks.size(), 1u);
    EXPECT_EQ(v.clicks[0], u"low");
}

TEST(ViewActivation, AskedOnEveryPressAndRefusalKeepsTheBodyActive) {
    ViewFixture v(200, 40);
    v.Show("<a href=x onclick='a()'>link</a> text <span onmouseover='b()'>s</span>");
    auto doc = v.core.Document();
    int asked = 0;
    doc->onbeforeactivate = [&] {
        ++asked;
        // What the form does: blank the handlers in the live document.
        for (html::Element* e : doc->body()->all()) {
            e->set_onclick(u"");
            e->set_onmouseover(u"");
        }
        return false;
    };
    v.Click(5, 5);
    v.Click(60, 5);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(doc->activeElement(), doc->body());
    // The handler changed the document between press and release: the
    // click still counts.
    ASSERT_EQ(v.clicks.size(), 1u);
    EXPECT_EQ(v.clicks[0], u"x");
    EXPECT_EQ(doc->body()->innerHTML(),
              u"<a href=\"x\" onclick=\"\" onmouseover=\"\">link</a> text <span onmouseover=\"\" onclick=\"\">s</span>");
    // Keyboard focus asks too.
    v.core.OnKeyDown(0x09, 0);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(doc->activeElement(), doc->body());
    v.core.OnKeyDown(0x0D, 0);  // Enter with nothing focused follows nothing
    EXPECT_EQ(v.clicks.size(), 1u);
}

TEST(ViewActivation, WithoutARefusalTheElementBecomesActive) {
    ViewFixture v(200, 40);
    v.Show("<a href=x>link</a> <a href=y>next</a>");
    auto doc = v.core.Document();
    v.Click(5, 5);
    ASSERT_NE(doc->activeElement(), nullptr);
    EXPECT_EQ(doc->activeElement()->getAttribute(u"href"), u"x");
    // Tab moves focus to the links in turn; Enter follows the focused one.
    v.core.OnKeyDown(0x09, 0);
    v.core.OnKeyDown(0x09, 0);
    EXPECT_EQ(doc->activeElement()->getAttribute(u"href"), u"y");
    v.core.OnKeyDown(0x0D, 0);
    ASSERT_EQ(v.clicks.size(), 2u);
    EXPECT_EQ(v.clicks[1], u"y");
}

TEST(ViewHover, TheHandOverLinksAndARepaintOfTheLinkAlone) {
    ViewFixture v(200, 40);
    v.Show("<p style='margin:0'>Some words first</p><a href=x>link</a> tail",
           "a { color: #0000ff; text-decoration: none } a:hover { color: #ff0000 }");
    v.Paint();
    v.invalidated.clear();
    v.core.OnMouseMove(100, 5);  // plain text
    EXPECT_TRUE(v.invalidated.empty());
    EXPECT_TRUE(v.os.cursorsSet.empty());
    v.core.OnMouseMove(5, 15);  // the link on the second line
    ASSERT_EQ(v.os.cursorsSet.size(), 1u);
    EXPECT_EQ(v.os.cursorsSet[0], v.os.LoadCursorA(kIdcHand));
    // Only the link's run changes colour.
    ASSERT_EQ(v.invalidated.size(), 1u);
    ASSERT_TRUE(v.invalidated[0].has_value());
    EXPECT_EQ(*v.invalidated[0], (Rect{0, 11, 24, 23}));
    EXPECT_NE(v.Paint().find("text 0,20 \"link\" Tahoma 11px 400 #ff0000"), std::string::npos);
    v.invalidated.clear();
    v.core.OnMouseMove(8, 16);  // still on it: nothing to repaint
    EXPECT_TRUE(v.invalidated.empty());
    v.core.OnMouseLeave();
    ASSERT_EQ(v.invalidated.size(), 1u);
    EXPECT_NE(v.Paint().find("text 0,20 \"link\" Tahoma 11px 400 #0000ff"), std::string::npos);
}

TEST(ViewHover, NoHoverRulesMeansNoRepaint) {
    ViewFixture v(200, 40);
    v.Show("<a href=x>link</a>", "a { color: green }");
    v.Paint();
    v.invalidated.clear();
    v.core.OnMouseMove(5, 5);
    v.core.OnMouseMove(150, 30);
    EXPECT_TRUE(v.invalidated.empty());
    EXPECT_EQ(v.os.cursorsSet.size(), 1u);
}

TEST(ViewStyleSheet, TheAddressAsTheComponentWritesIt) {
    struct Case {
        const char16_t* url;
        const char16_t* path;  // null: nothing may be read
    } cases[] = {
        {u"file:///C:/Program Files/Notify/Pelmark.css", u"C:\\Program Files\\Notify\\Pelmark.css"},
        {u"file://///server/share/Notify/Pelmark.css", u"\\\\server\\share\\Notify\\Pelmark.css"},
        {u"file:///C:/100%20sure/Pelmark.css", u"C:\\100%20sure\\Pelmark.css"},  // nothing decoded
        {u"http://example.com/Pelmark.css", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        ViewFixture v(100, 20);
        if (c.path) v.os.files[c.path] = "b { color: #ff0000 }";
        v.core.SetStyleSheetUrl(c.url);
        v.core.SetBodyHtml(u"<b>x</b>");
        std::string painted = v.Paint();
        if (c.path) {
            ASSERT_EQ(v.os.reads.size(), 1u);
            EXPECT_EQ(v.os.reads[0], c.path);
            EXPECT_NE(painted.find("#ff0000"), std::string::npos);
        } else {
            EXPECT_TRUE(v.os.reads.empty());
            EXPECT_NE(painted.find("text 0,9 \"x\" Tahoma 11px 700 #000000"), std::string::npos);
        }
    }
}

TEST(ViewStyleSheet, AMissingOrOddSheetIsNoError) {
    {
        ViewFixture v(100, 20);
        v.Show("<b>x</b>");  // no file
        EXPECT_EQ(v.os.reads.size(), 1u);
        EXPECT_TRUE(v.core.LinkedSheet().rules.empty());
        EXPECT_NE(v.Paint().find("#000000"), std::string::npos);
    }
    {
        // Not UTF-8: read in the ANSI code page (é as Latin-1 here).
        ViewFixture v(100, 20);
        v.Show("<b class='\xC3\xA9'>x</b>", "b.\xE9 { color: #ff0000 }");
        // The body arrives as UTF-16: U+00C3 U+00A9 is not U+00E9.
        EXPECT_EQ(v.core.LinkedSheet().rules.size(), 1u);
        EXPECT_EQ(v.Paint().find("#ff0000"), std::string::npos);
        v.core.SetBodyHtml(u"<b class='\u00E9'>x</b>");
        EXPECT_NE(v.Paint().find("#ff0000"), std::string::npos);
    }
    {
        ViewFixture v(100, 20);
        v.Show("<b class='\xC3\xA9'>x</b>", "\xEF\xBB\xBF" "b.\xC3\xA9 { color: #ff0000 }");  // UTF-8 with BOM
        v.core.SetBodyHtml(u"<b class='\u00E9'>x</b>");
        EXPECT_NE(v.Paint().find("#ff0000"), std::string::npos);
    }
}

TEST(ViewSelection, DragSelectsAndControlCCopies) {
    ViewFixture v(200, 40);
    v.Show("<p style='margin:0'>hello world</p><p style='margin:0'>second</p>");
    v.core.OnMouseDown(MouseButton::Left, 0, 5);
    v.core.OnMouseMove(30, 5);  // after "hello"
    v.core.OnMouseUp(MouseButton::Left, 30, 5);
    EXPECT_EQ(v.core.SelectedText(), u"hello");
    std::string painted = v.Paint();
    EXPECT_NE(painted.find("fill 0,0 30x11 #0078d7"), std::string::npos) << painted;
    EXPECT_NE(painted.find("text 0,9 \"hello\" Tahoma 11px 400 #ffffff"), std::string::npos) << painted;
    v.core.OnKeyDown(0x43, kKeyControl);
    EXPECT_EQ(v.os.clipboard, u"hello");
    v.core.OnKeyDown(0x41, kKeyControl);  // Ctrl+A
    v.core.OnKeyDown(0x2D, kKeyControl);  // Ctrl+Insert
    EXPECT_EQ(v.os.clipboard, u"hello world\nsecond");
    // A plain click clears the selection; copying nothing leaves the clipboard.
    v.Click(100, 30);
    EXPECT_EQ(v.core.SelectedText(), u"");
    v.os.clipboard = u"kept";
    v.core.OnKeyDown(0x43, kKeyControl);
    EXPECT_EQ(v.os.clipboard, u"kept");
}

TEST(ViewDocument, OneLiveDocumentWhoseBodyIsTheFragment) {
    ViewFixture v(100, 20);
    auto before = v.core.Document();
    ASSERT_NE(before, nullptr);
    ASSERT_NE(before->body(), nullptr);
    v.Show("<p>One<b>two</p>");
    EXPECT_EQ(v.core.Document(), before);
    EXPECT_EQ(before->body()->innerHTML(), u"<p>One<b>two</b></p>");
    v.core.SetBodyHtml(u"");
    EXPECT_EQ(v.core.Document(), before);
    EXPECT_EQ(before->body()->innerHTML(), u"");
    EXPECT_EQ(v.Paint(), "fill 0,0 100x20 #ffffff\nclip 0,0 100x20\nunclip\n");
}

TEST(ViewDocument, ChangesToTheDocumentShowOnTheNextPaint) {
    ViewFixture v(100, 20);
    v.Show("<b id=b>x</b>");
    v.Paint();
    v.core.Document()->body()->all()[0]->setAttribute(u"style", u"color: #00ff00");
    EXPECT_NE(v.Paint().find("#00ff00"), std::string::npos);
}

// A view shown body after body (a host that reuses one, a rebuild after a
// hover) holds what one showing holds: nothing of the earlier builds
// stays behind.
TEST(ViewLayout, BodyAfterBodyHoldsNoMoreThanOne) {
    ViewFixture v(273, 37);
    const std::string body = "<p>Backup <b>finished</b> at <i>12:04</i>: <a href='C:\\a.ini'>the log</a></p>";
    v.Show(body, "b { font-family: Arial } a { color: blue }");
    v.Paint();
    const auto inUse = [] { return static_cast<long long>(mallinfo2().uordblks); };
    const long long one = inUse();
    for (int i = 0; i < 500; ++i) {
        v.core.SetBodyHtml(U(body));
        v.Paint();
    }
    EXPECT_LT(inUse() - one, 16 * 1024) << "bytes held beyond one showing after 500 more";
}

TEST(ViewLayout, ResizingRewrapsTheText) {
    ViewFixture v(200, 40);
    v.Show("aaa bbb ccc");
    EXPECT_NE(v.Paint().find("text 0,9 \"aaa bbb ccc\""), std::string::npos);
    v.invalidated.clear();
    v.core.Resize(50, 40);
    EXPECT_FALSE(v.invalidated.empty());
    std::string painted = v.Paint();
    EXPECT_NE(painted.find("text 0,9 \"aaa bbb\""), std::string::npos) << painted;
    EXPECT_NE(painted.find("text 0,20 \"ccc\""), std::string::npos) << painted;
}

// A 2 x 1 BMP, 24 bits: a red and a blue pixel.
std::string TinyBmp() {
    std::string b = "BM";
    auto u32 = [&b](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&b](std::uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<char>(v >> (8 * i))); };
    u32(14 + 40 + 8);
    u32(0);
    u32(14 + 40);
    u32(40);
    u32(2);
    u32(1);
    u16(1);
    u16(24);
    u32(0);
    u32(8);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    b += std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8);
    return b;
}

TEST(ViewLayout, ImagesFromLocalFiles) {
    ViewFixture v(100, 20);
    v.os.files[u"C:\\Program Files\\Notify\\dot.bmp"] = TinyBmp();
    v.os.files[u"D:\\pics\\dot.bmp"] = TinyBmp();
    v.Show("<img src=dot.bmp><img src='file:///D:/pics/dot.bmp'><img src='D:\\pics\\dot.bmp' width=4 height=3>"
           "<img src='http://x/dot.bmp' alt=web>");
    std::string painted = v.Paint();
    EXPECT_NE(painted.find("bitmap 0,"), std::string::npos) << painted;
    EXPECT_NE(painted.find("bitmap 2,"), std::string::npos) << painted;
    EXPECT_NE(painted.find("bitmap 4,"), std::string::npos) << painted;
    EXPECT_NE(painted.find(" 4x3"), std::string::npos) << painted;  // drawn at its given size
    EXPECT_NE(painted.find("\"web\""), std::string::npos) << painted;
    // Each file read once although the same picture shows twice.
    int reads = 0;
    for (const auto& r : v.os.reads) reads += r == u"D:\\pics\\dot.bmp";
    EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace ql::testing
